// The run's page windows as the window and webview commands see them. GTK
// and GDK answer in logical pixels; everything here leaves in physical
// pixels, scaled by the factor of the window or monitor concerned.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/events.h"
#include "shell/core/labelled_windows.h"
#include "shell/core/windowing.h"
#include "shell/gtk/page_window.h"

namespace wshell::gtk {

// The theme GTK's settings ask for on `widget`'s screen: dark when the
// application prefers a dark theme or the theme's name ends in "-dark" or
// ":dark" (the usual names of dark variants).
Theme themeOf(GtkWidget* widget);

class GtkNativeWindow final : public NativeWindow {
 public:
  explicit GtkNativeWindow(PageWindow& page) : m_page(&page) {}

  double scaleFactor() const override;
  PhysicalPosition innerPosition() const override;
  PhysicalPosition outerPosition() const override;
  PhysicalSize innerSize() const override;
  PhysicalSize outerSize() const override;
  bool flag(WindowFlag flag) const override;
  std::string title() const override;
  Result<void> setTitle(std::string_view title) override { return m_page->setTitle(title); }
  std::optional<Monitor> currentMonitor() const override;
  Theme theme() const override;
  void setMaximized(bool maximized) override;

 private:
  GtkWindow* gtkWindow() const;
  // nullptr until the window is realised.
  GdkWindow* gdkWindow() const;
  int scale() const;

  PageWindow* m_page;
};

class GtkNativeWebview final : public NativeWebview {
 public:
  explicit GtkNativeWebview(PageWindow& page) : m_page(&page) {}

  std::string windowLabel() const override;
  PhysicalPosition position() const override;
  PhysicalSize size() const override;
  void toggleDevtools() override;

 private:
  PageWindow* m_page;
};

class GtkNativeWindows final : public NativeWindows {
 public:
  using PageWindows = WindowList<PageWindow>;

  // `windows` is the run's list of live page windows; it must outlive this.
  explicit GtkNativeWindows(const PageWindows& windows) : m_windows(windows) {}

  std::vector<std::string> windowLabels() const override;
  // The answer stays valid while the window lives; the commands use it at once.
  NativeWindow* window(std::string_view label) override;
  std::vector<std::string> webviewLabels() const override;
  NativeWebview* webview(std::string_view label) override;
  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> primaryMonitor() const override;
  Result<PhysicalPosition> cursorPosition() const override;

 private:
  PageWindow* find(std::string_view label, const std::string& (*labelOf)(const PageWindow&)) const;

  const PageWindows& m_windows;
  // One view per label ever asked for, pointed at the window that bears it
  // now; a handful at most, since labels are few.
  std::map<std::string, GtkNativeWindow, std::less<>> m_windowViews;
  std::map<std::string, GtkNativeWebview, std::less<>> m_webviewViews;
};

}  // namespace wshell::gtk
