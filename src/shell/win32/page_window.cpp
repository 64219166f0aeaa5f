#include "shell/win32/page_window.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "shell/core/placement.h"
#include "shell/win32/icon_image.h"
#include "shell/win32/win32_text.h"
#include "shell/win32/windowing.h"

namespace wshell::win32 {
namespace {

constexpr wchar_t kPageWindowClass[] = L"wshell.page";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExtendedStyle = WS_EX_APPWINDOW;

int physical(double logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

std::uint32_t extent(LONG from, LONG to) { return static_cast<std::uint32_t>(std::max<LONG>(to - from, 0)); }

double scaleOf(UINT dpi) { return static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI; }

bool registerClass(WNDPROC procedure) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kPageWindowClass;
  return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

PhysicalSize clientSize(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return PhysicalSize{static_cast<std::uint32_t>(std::max<LONG>(client.right - client.left, 0)),
                      static_cast<std::uint32_t>(std::max<LONG>(client.bottom - client.top, 0))};
}

PhysicalPosition clientOrigin(HWND window) {
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  return PhysicalPosition{origin.x, origin.y};
}

}  // namespace

PageWindow::PageWindow(const WindowRecord& record, EventSink sink)
    : m_label(record.label),
      m_sink(std::move(sink)),
      m_minWidth(record.minWidth),
      m_minHeight(record.minHeight),
      m_maxWidth(record.maxWidth),
      m_maxHeight(record.maxHeight) {}

Result<std::unique_ptr<PageWindow>> PageWindow::create(const WindowRecord& record, const Url& page,
                                                      const IconImage& icon, WebEngine& engine, EventSink sink) {
  if (!registerClass(&procedure)) return osError(GetLastError());
  const std::optional<std::wstring> title = toWide(record.title);
  if (!title) return fail("the window's title is not valid UTF-8 text");

  std::unique_ptr<PageWindow> self(new PageWindow(record, std::move(sink)));
  // Hidden until it has its size, place and web view.
  HWND window = CreateWindowExW(kExtendedStyle, kPageWindowClass, title->c_str(), kStyle, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                GetModuleHandleW(nullptr), self.get());
  if (window == nullptr) return osError(GetLastError());
  if (!icon.rgba.empty()) {
    self->m_icon = TRY(iconFromRgba(icon.rgba, icon.width, icon.height));
    // The system scales the one image for the title bar and the task bar.
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(self->m_icon.get()));
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(self->m_icon.get()));
  }
  self->placeInitially(record);

  // On failure the window goes with `self`, unseen and unreported.
  self->m_webview = TRY(engine.createWebView(window, record.label, page, [raw = self.get()](const WindowEvent& event) {
    raw->emit(event);
  }));
  RECT client{};
  GetClientRect(window, &client);
  self->m_webview->setBounds(client);

  self->m_shown = true;
  ShowWindow(window, SW_SHOWNORMAL);
  SetForegroundWindow(window);
  self->reportPlacement();
  return self;
}

PageWindow::~PageWindow() {
  // Nothing reaches the shell from a window that is being released.
  m_webview.reset();
  if (m_window != nullptr) {
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    dropMenuBar(m_window);
    DestroyWindow(std::exchange(m_window, nullptr));
  }
}

PhysicalSize PageWindow::size() const { return m_window == nullptr ? PhysicalSize{} : clientSize(m_window); }

double PageWindow::scaleFactor() const { return m_window == nullptr ? 1.0 : scaleOf(GetDpiForWindow(m_window)); }

SIZE PageWindow::outerSizeFor(double width, double height, UINT dpi) const {
  const double scale = scaleOf(dpi);
  RECT frame{0, 0, physical(width, scale), physical(height, scale)};
  const BOOL hasMenu = m_window != nullptr && GetMenu(m_window) != nullptr;
  AdjustWindowRectExForDpi(&frame, kStyle, hasMenu, kExtendedStyle, dpi);
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

void PageWindow::placeInitially(const WindowRecord& record) {
  // The monitor that holds the new window (where the system would put it),
  // and its scale: the record's sizes are logical pixels of that monitor.
  HMONITOR monitor = MonitorFromWindow(m_window, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(monitor, &info);
  const UINT dpi = GetDpiForWindow(m_window);
  const double scale = scaleOf(dpi);
  const SIZE outer = outerSizeFor(record.width, record.height, dpi);
  if (record.center) {
    // Centred, and wholly on the work area even where the record's size at
    // this scale is larger than the screen.
    const SIZE least = outerSizeFor(record.minWidth.value_or(0), record.minHeight.value_or(0), dpi);
    const RECT& work = info.rcWork;
    const PhysicalRect placed = centredPlacement(
        {{work.left, work.top}, {extent(work.left, work.right), extent(work.top, work.bottom)}},
        {extent(0, outer.cx), extent(0, outer.cy)},
        {record.minWidth ? extent(0, least.cx) : 0U, record.minHeight ? extent(0, least.cy) : 0U});
    SetWindowPos(m_window, nullptr, placed.position.x, placed.position.y, static_cast<int>(placed.size.width),
                 static_cast<int>(placed.size.height), SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  int x = 0;
  int y = 0;
  if (record.x && record.y) {
    x = physical(*record.x, scale);
    y = physical(*record.y, scale);
  } else {
    RECT current{};
    GetWindowRect(m_window, &current);
    x = current.left;
    y = current.top;
  }
  SetWindowPos(m_window, nullptr, x, y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string PageWindow::title() const {
  if (m_window == nullptr) return {};
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(m_window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(m_window, text.data(), static_cast<int>(text.size()))));
  return toUtf8(text);
}

Result<void> PageWindow::setTitle(std::string_view title) {
  if (m_window == nullptr) return fail("the window has been destroyed");
  const std::optional<std::wstring> text = toWide(title);
  if (!text) return fail("the title is not valid UTF-8 text");
  if (!SetWindowTextW(m_window, text->c_str())) return osError(GetLastError());
  return {};
}

void PageWindow::present() {
  if (m_window == nullptr) return;
  if (IsIconic(m_window)) ShowWindow(m_window, SW_RESTORE);
  SetForegroundWindow(m_window);
}

void PageWindow::close() {
  if (m_window != nullptr) DestroyWindow(m_window);
}

void PageWindow::setMenuBar(std::unique_ptr<MenuBar> bar) {
  if (m_window == nullptr) return;
  // The system moves the client area's top below the bar (a frame change),
  // and the web view follows it (reportPlacement).
  SetMenu(m_window, bar ? bar->handle() : nullptr);
  m_menuBar = std::move(bar);  // the old bar goes once the window has let go of it
  DrawMenuBar(m_window);
  reportPlacement();
}

void PageWindow::dropMenuBar(HWND window) {
  if (!m_menuBar) return;
  SetMenu(window, nullptr);
  m_menuBar.reset();
}

void PageWindow::reportPlacement() {
  if (!m_shown || m_window == nullptr || IsIconic(m_window)) return;
  const PhysicalSize size = clientSize(m_window);
  if (m_webview && size != m_bounds) {
    m_bounds = size;
    RECT client{};
    GetClientRect(m_window, &client);
    m_webview->setBounds(client);
  }
  emit(event::Resized{size});
  emit(event::Moved{clientOrigin(m_window)});
}

LRESULT CALLBACK PageWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<PageWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->m_window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<PageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->handle(message, wParam, lParam);
}

LRESULT PageWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // The owner closes the window itself when nothing vetoes the request.
      emit(event::CloseRequested{});
      return 0;
    case WM_DESTROY: {
      HWND window = std::exchange(m_window, nullptr);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      dropMenuBar(window);
      m_webview.reset();
      // The owner may release this window while handling its last event.
      emit(event::Destroyed{});
      return 0;
    }
    case WM_GETMINMAXINFO: {
      // The record's limits are for the client area, in logical pixels.
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      const UINT dpi = GetDpiForWindow(m_window);
      if (m_minWidth || m_minHeight) {
        const SIZE least = outerSizeFor(m_minWidth.value_or(0), m_minHeight.value_or(0), dpi);
        if (m_minWidth) limits->ptMinTrackSize.x = least.cx;
        if (m_minHeight) limits->ptMinTrackSize.y = least.cy;
      }
      if (m_maxWidth || m_maxHeight) {
        const SIZE most = outerSizeFor(m_maxWidth.value_or(0), m_maxHeight.value_or(0), dpi);
        if (m_maxWidth) limits->ptMaxTrackSize.x = most.cx;
        if (m_maxHeight) limits->ptMaxTrackSize.y = most.cy;
      }
      return 0;
    }
    case WM_WINDOWPOSCHANGED:
      if (m_webview) {
        const auto* placement = reinterpret_cast<const WINDOWPOS*>(lParam);
        if ((placement->flags & SWP_NOMOVE) == 0) m_webview->parentMoved();
        m_webview->setVisible(IsWindowVisible(m_window) && !IsIconic(m_window));
      }
      reportPlacement();
      return 0;  // no WM_SIZE and WM_MOVE: this is where both are handled
    case WM_ACTIVATE: {
      // The system gives the window the keyboard focus first; the page takes it.
      const LRESULT result = DefWindowProcW(m_window, message, wParam, lParam);
      const bool active = LOWORD(wParam) != WA_INACTIVE;
      if (active && m_webview) m_webview->focus();
      emit(event::Focused{active});
      return result;
    }
    case WM_DPICHANGED: {
      // The system suggests the rectangle that keeps the window's logical size.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(m_window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      emit(event::ScaleFactorChanged{scaleOf(HIWORD(wParam)), clientSize(m_window)});
      return 0;
    }
    case WM_COMMAND:
      // An item of the menu bar (the window has no controls and no accelerator table).
      if (HIWORD(wParam) == 0 && lParam == 0 && m_menuBar) {
        m_menuBar->command(LOWORD(wParam));
        return 0;
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case kViewKeyMessage:
      // The menu bar's accelerators, from the window's own keys and the web view's.
      if (m_menuBar && m_menuBar->keyDown(static_cast<UINT>(wParam))) return message == kViewKeyMessage ? 1 : 0;
      if (message == kViewKeyMessage) return 0;
      break;
    case WM_SETTINGCHANGE: {
      // The colour setting changed: Windows names it "ImmersiveColorSet".
      const auto* area = reinterpret_cast<const wchar_t*>(lParam);
      if (area != nullptr && std::wstring_view(area) == L"ImmersiveColorSet") emit(event::ThemeChanged{systemTheme()});
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(m_window, message, wParam, lParam);
}

}  // namespace wshell::win32
