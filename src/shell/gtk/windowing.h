// A page window as the window commands see it, and the desktop's monitors
// and pointer (desktop.h). GTK and GDK answer in logical pixels; everything
// here leaves in physical pixels, scaled by the factor of the window or
// monitor concerned.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/events.h"
#include "shell/core/windowing.h"

namespace wshell::gtk {

class PageWindow;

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
  Result<void> setTitle(std::string_view title) override;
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

}  // namespace wshell::gtk
