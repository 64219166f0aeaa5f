/*
 * Links page ids to web views in both directions: events for a page are pushed into the view now
 * showing it, and a page that its view has left is reported once. Both rely on the identity
 * attached to the view, where id 0 stands for no page.
 */
#include "page_events.h"

#include <algorithm>
#include <utility>

#include "core/json.h"
#include "engine.h"
#include "ipc_transport.h"

namespace wshell::gtk {

void PageEventSink::deliver(PageId page, const EmittedEvent& event, std::span<const ListenerRef> listeners) {
  const auto shown = std::find_if(m_windows.begin(), m_windows.end(), [&](const std::unique_ptr<PageWindow>& window) {
    const WebviewIdentity* identity = identityOf(window->webview());
    return identity != nullptr && identity->pageId == page;
  });
  if (shown == m_windows.end()) return;
  for (const ListenerRef& listener : listeners) {
    pushToPage((*shown)->webview(), page, listener.handler,
               Json{{"event", event.name}, {"id", listener.id}, {"payload", event.payload}});
  }
}

// Connected after the engine's own handlers (the view is made by then), so
// the view's identity already names the new document when these run.
PageWatch::PageWatch(WebKitWebView* view, Gone gone)
    : m_gone(std::move(gone)),
      m_loadChanged(view, "load-changed", G_CALLBACK(onLoadChanged), this),
      m_terminated(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this) {
  const WebviewIdentity* identity = identityOf(view);
  m_page = identity == nullptr ? 0 : identity->pageId;
}

void PageWatch::close() {
  m_loadChanged.disconnect();
  m_terminated.disconnect();
  // The id is cleared before the callback runs, so a second close reports nothing.
  if (m_page != 0) m_gone(std::exchange(m_page, 0));
}

void PageWatch::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageWatch*>(self)->update(view);
}

void PageWatch::onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self) {
  static_cast<PageWatch*>(self)->update(view);
}

// Compares the view's present id with the remembered one. Going from 7 to 8 reports 7, going from
// 0 to 8 reports nothing, and an unchanged id is ignored, so repeated signals are harmless.
void PageWatch::update(WebKitWebView* view) {
  const WebviewIdentity* identity = identityOf(view);
  const std::uint64_t current = identity == nullptr ? 0 : identity->pageId;
  if (current == m_page) return;
  const std::uint64_t previous = std::exchange(m_page, current);
  if (previous != 0) m_gone(previous);
}

}  // namespace wshell::gtk
