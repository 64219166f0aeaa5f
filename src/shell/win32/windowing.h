// A page window as the window commands see it, and the desktop's monitors
// and pointer (desktop.h), answered from Win32. The process is aware of each monitor's scale
// (platform.cpp), so the system's coordinates are physical pixels
// already.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/windowing.h"

namespace wshell::win32 {

class PageWindow;

// The theme the user chose for applications (Settings > Colours).
Theme systemTheme();

class Win32NativeWindow final : public NativeWindow {
 public:
  explicit Win32NativeWindow(PageWindow& page) : m_page(&page) {}

  double scaleFactor() const override;
  PhysicalPosition innerPosition() const override;
  PhysicalPosition outerPosition() const override;
  PhysicalSize innerSize() const override;
  PhysicalSize outerSize() const override;
  bool flag(WindowFlag flag) const override;
  std::string title() const override;
  Result<void> setTitle(std::string_view title) override;
  std::optional<Monitor> currentMonitor() const override;
  Theme theme() const override { return systemTheme(); }
  void setMaximized(bool maximized) override;

 private:
  PageWindow* m_page;
};

}  // namespace wshell::win32
