// A page window: a Win32 top-level window whose client area is one web view
// of the same label. It turns the window's messages into the shell's window
// events and hands them to its owner as they come (the base holds back what
// did not change); whether a close goes ahead is the owner's decision
// (WM_CLOSE only reports the request), never the system's.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/events.h"
#include "shell/core/platform_base.h"
#include "shell/core/records.h"
#include "shell/core/result.h"
#include "shell/core/url.h"
#include "shell/win32/menu_bar.h"
#include "shell/win32/web_engine.h"
#include "shell/win32/win32_handle.h"
#include "shell/win32/windowing.h"

namespace wshell::win32 {

class PageWindow final : public BackendWindow {
 public:
  // Receives every event of the window; `Destroyed` is the last one.
  using EventSink = std::function<void(PageWindow&, const WindowEvent&)>;

  // Builds the window from its record (hidden), makes its web view loading
  // `page`, and then shows it focused. A web view that cannot be made (no
  // runtime) leaves no window behind and sends no event.
  static Result<std::unique_ptr<PageWindow>> create(const WindowRecord& record, const Url& page,
                                                    const IconImage& icon, WebEngine& engine, EventSink sink);
  ~PageWindow() override;

  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  const std::string& label() const override { return m_label; }
  // The web view made with this window carries the window's label.
  const std::string& webviewLabel() const { return m_label; }
  // Null once the window is destroyed.
  HWND handle() const { return m_window; }
  WebView* webview() const { return m_webview.get(); }
  // The system's scale for the window's monitor (1 at 96 DPI).
  double scaleFactor() const;
  std::string title() const;
  Result<void> setTitle(std::string_view title);
  void present() override;
  // Destroys the native window; the `Destroyed` event follows at once.
  void close() override;
  // Shows `bar` above the web view, which shrinks by it; nullptr removes the bar.
  void setMenuBar(std::unique_ptr<MenuBar> bar);

  NativeWindow& nativeWindow() override { return m_nativeWindow; }
  // The web view fills the client area.
  PhysicalPosition position() const override { return {}; }
  PhysicalSize size() const override;
  void toggleDevtools() override {
    if (m_webview) m_webview->toggleDevtools();
  }
  void evaluate(PageId page, const std::string& script) override {
    if (m_webview) m_webview->evaluate(page, script);
  }

 private:
  PageWindow(const WindowRecord& record, EventSink sink);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

  void emit(const WindowEvent& event) { m_sink(*this, event); }
  // The outer size for a client area of logical `width` x `height` at this DPI.
  SIZE outerSizeFor(double width, double height, UINT dpi) const;
  void placeInitially(const WindowRecord& record);
  void reportPlacement();
  // The bar off `window` and released, before the window goes (which would
  // destroy a menu it still shows).
  void dropMenuBar(HWND window);

  std::string m_label;
  EventSink m_sink;
  HWND m_window = nullptr;
  std::unique_ptr<WebView> m_webview;
  std::unique_ptr<MenuBar> m_menuBar;
  IconHandle m_icon;
  // Logical limits of the client area, from the record.
  std::optional<double> m_minWidth, m_minHeight, m_maxWidth, m_maxHeight;
  // The client area the web view was last given.
  std::optional<PhysicalSize> m_bounds;
  bool m_shown = false;
  Win32NativeWindow m_nativeWindow{*this};
};

}  // namespace wshell::win32
