// What connects the built-in families to the documents the web views show:
// emitted events go into the page that listens, and a page that goes (its
// web view commits the next document, loses its web process or closes) is
// reported so that its listeners and resources go with it.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/families/event_registry.h"
#include "gobject_ptr.h"
#include "page_window.h"

namespace wshell::gtk {

// Calls each listener's handler in the page's API with
// {"event": name, "id": listener id, "payload": payload}. A page that no
// window shows any more receives nothing.
class PageEventSink final : public EventSink {
 public:
  // `windows` is the run's list of live page windows; it must outlive this.
  explicit PageEventSink(const std::vector<std::unique_ptr<PageWindow>>& windows) : m_windows(windows) {}

  void deliver(PageId page, const EmittedEvent& event, std::span<const ListenerRef> listeners) override;

 private:
  const std::vector<std::unique_ptr<PageWindow>>& m_windows;
};

// Follows the documents of one web view made by an Engine and calls `gone`
// with the page id of each one it leaves behind. Run-loop thread only.
class PageWatch {
 public:
  using Gone = std::function<void(std::uint64_t page)>;

  PageWatch(WebKitWebView* view, Gone gone);
  PageWatch(const PageWatch&) = delete;
  PageWatch& operator=(const PageWatch&) = delete;

  // The view is closing: its current document goes too. Nothing is
  // reported after this.
  void close();

 private:
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self);
  void update(WebKitWebView* view);

  Gone m_gone;
  std::uint64_t m_page = 0;
  SignalConnection m_loadChanged;
  SignalConnection m_terminated;
};

}  // namespace wshell::gtk
