// A page window: a Win32 top-level window whose client area is one web view
// of the same label. It turns the window's messages into the shell's window
// events and hands them to its owner; whether a close goes ahead is the
// owner's decision (WM_CLOSE only reports the request), never the system's.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/events.h"
#include "shell/core/records.h"
#include "shell/core/result.h"
#include "shell/core/url.h"
#include "shell/win32/web_engine.h"
#include "shell/win32/win32_handle.h"

namespace wshell::win32 {

// The theme the user chose for applications (Settings > Colours).
Theme systemTheme();

class PageWindow final {
 public:
  // Receives every event of the window; `Destroyed` is the last one.
  using EventSink = std::function<void(PageWindow&, const WindowEvent&)>;

  // Builds the window from its record (hidden), makes its web view loading
  // `page`, and then shows it focused. A web view that cannot be made (no
  // runtime) leaves no window behind and sends no event.
  static Result<std::unique_ptr<PageWindow>> create(const WindowRecord& record, const Url& page,
                                                    const IconImage& icon, WebEngine& engine, EventSink sink);
  ~PageWindow();

  PageWindow(const PageWindow&) = delete;
  PageWindow& operator=(const PageWindow&) = delete;

  const std::string& label() const { return m_label; }
  // The web view made with this window carries the window's label.
  const std::string& webviewLabel() const { return m_label; }
  // Null once the window is destroyed.
  HWND handle() const { return m_window; }
  WebView* webview() const { return m_webview.get(); }
  // The system's scale for the window's monitor (1 at 96 DPI).
  double scaleFactor() const;
  std::string title() const;
  Result<void> setTitle(std::string_view title);
  void present();
  // Destroys the native window; the `Destroyed` event follows at once.
  void close();

 private:
  PageWindow(const WindowRecord& record, EventSink sink);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

  void emit(const WindowEvent& event) { m_sink(*this, event); }
  // The outer size for a client area of logical `width` x `height` at this DPI.
  SIZE outerSizeFor(double width, double height, UINT dpi) const;
  void placeInitially(const WindowRecord& record);
  void reportPlacement();

  std::string m_label;
  EventSink m_sink;
  HWND m_window = nullptr;
  std::unique_ptr<WebView> m_webview;
  IconHandle m_icon;
  // Logical limits of the client area, from the record.
  std::optional<double> m_minWidth, m_minHeight, m_maxWidth, m_maxHeight;
  PhysicalSize m_size;
  PhysicalPosition m_position;
  bool m_placed = false;
  bool m_shown = false;
  Theme m_theme = Theme::Light;
};

}  // namespace wshell::win32
