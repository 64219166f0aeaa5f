// The run's page windows as the window and webview commands see them,
// answered from Win32. The process is aware of each monitor's scale
// (win32_platform.cpp), so the system's coordinates are physical pixels
// already.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/labelled_windows.h"
#include "shell/core/windowing.h"
#include "shell/win32/page_window.h"

namespace wshell::win32 {

class Win32NativeWindow final : public NativeWindow {
 public:
  explicit Win32NativeWindow(PageWindow& page) : m_page(&page) {}

  double scaleFactor() const override { return m_page->scaleFactor(); }
  PhysicalPosition innerPosition() const override;
  PhysicalPosition outerPosition() const override;
  PhysicalSize innerSize() const override;
  PhysicalSize outerSize() const override;
  bool flag(WindowFlag flag) const override;
  std::string title() const override { return m_page->title(); }
  Result<void> setTitle(std::string_view title) override { return m_page->setTitle(title); }
  std::optional<Monitor> currentMonitor() const override;
  Theme theme() const override { return systemTheme(); }
  void setMaximized(bool maximized) override;

 private:
  PageWindow* m_page;
};

class Win32NativeWebview final : public NativeWebview {
 public:
  explicit Win32NativeWebview(PageWindow& page) : m_page(&page) {}

  std::string windowLabel() const override { return m_page->label(); }
  // The web view fills the client area.
  PhysicalPosition position() const override { return {}; }
  PhysicalSize size() const override;
  void toggleDevtools() override;

 private:
  PageWindow* m_page;
};

class Win32NativeWindows final : public NativeWindows {
 public:
  using PageWindows = WindowList<PageWindow>;

  // `windows` is the run's list of live page windows; it must outlive this.
  explicit Win32NativeWindows(const PageWindows& windows) : m_windows(windows) {}

  std::vector<std::string> windowLabels() const override;
  NativeWindow* window(std::string_view label) override;
  std::vector<std::string> webviewLabels() const override;
  NativeWebview* webview(std::string_view label) override;
  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> primaryMonitor() const override;
  Result<PhysicalPosition> cursorPosition() const override;

 private:
  PageWindow* find(std::string_view label) const;

  const PageWindows& m_windows;
  // One view per label ever asked for, pointed at the window that bears it now.
  std::map<std::string, Win32NativeWindow, std::less<>> m_windowViews;
  std::map<std::string, Win32NativeWebview, std::less<>> m_webviewViews;
};

}  // namespace wshell::win32
