// A page window: a GTK top-level window whose client area is one web view
// of the same label (below the menu bar, when the page sets one). It turns
// the window's GTK signals, and files dragged onto its web view, into the
// shell's window events and hands them to its owner, as GTK reports them
// (the base holds back what did not change); whether a close goes ahead is
// the owner's decision, never GTK's.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/events.h"
#include "shell/core/platform_base.h"
#include "shell/core/records.h"
#include "shell/core/result.h"
#include "shell/core/url.h"
#include "shell/gtk/drop_watch.h"
#include "shell/gtk/engine.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/windowing.h"
#include "shell/gtk/user_services.h"

namespace wshell::gtk {

class PageWindow final : public BackendWindow {
 public:
  // Receives every event of the window; `Destroyed` is the last one.
  using EventSink = std::function<void(PageWindow&, const WindowEvent&)>;

  // Builds the window from its record, loads `page` and shows it focused.
  static Result<std::unique_ptr<PageWindow>> create(const WindowRecord& record, const Url& page,
                                                    const IconImage& icon, const Engine& engine, EventSink sink);
  ~PageWindow() override;

  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  const std::string& label() const override { return m_label; }
  // The web view made with this window carries the window's label.
  const std::string& webviewLabel() const { return m_label; }
  // The window's web view, for what the shell pushes to its pages.
  WebKitWebView* webview() const { return m_webview.get(); }
  std::string title() const;
  Result<void> setTitle(std::string_view title);

  // Shows `bar` above the web view, its accelerators (`accels`) working while
  // the window has focus, in place of the bar shown before; null removes it.
  void setMenuBar(GObjectPtr<GtkWidget> bar, GObjectPtr<GtkAccelGroup> accels) {
    m_services->setMenuBar(std::move(bar), std::move(accels));
  }
  GtkWindow* window() const { return m_window.get(); }
  // Brings the window to the front of the user's desktop.
  void present() override { gtk_window_present(m_window.get()); }

  // Destroys the native window; the `Destroyed` event follows at once.
  void close() override;

  NativeWindow& nativeWindow() override { return m_nativeWindow; }
  PhysicalPosition position() const override;
  PhysicalSize size() const override;
  void toggleDevtools() override;
  void evaluate(PageId page, const std::string& script) override { evaluateInPage(m_webview.get(), page, script); }

 private:
  PageWindow(std::string label, EventSink sink);

  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);
  static gboolean onConfigure(GtkWidget*, GdkEventConfigure* configure, gpointer self);
  static gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer self);
  static void onScaleFactor(GObject*, GParamSpec*, gpointer self);
  static void onThemeSetting(GObject*, GParamSpec*, gpointer self);

  void emit(const WindowEvent& event) { m_sink(*this, event); }
  int scaleFactor() const;
  Theme currentTheme() const;
  void disconnectAll();

  std::string m_label;
  EventSink m_sink;
  GObjectPtr<GtkWindow> m_window;
  GObjectPtr<WebKitWebView> m_webview;
  std::vector<SignalConnection> m_signals;
  std::unique_ptr<DropWatch> m_drops;
  std::unique_ptr<WindowServices> m_services;
  bool m_destroyed = false;
  GtkNativeWindow m_nativeWindow{*this};
};

}  // namespace wshell::gtk
