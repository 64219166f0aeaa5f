// The windows a run keeps, each with a label of its own: the shell's own
// record of them and each backend's native windows alike are held as a list
// of owned windows, found by label, and taken out one at a time.
#pragma once

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/core/dispatch.h"

namespace wshell {

template <class Window>
using WindowList = std::vector<std::unique_ptr<Window>>;

// The window labelled `label`; nullptr when there is none.
template <class Window>
Window* labelled(const WindowList<Window>& windows, std::string_view label) {
  const auto found = std::find_if(windows.begin(), windows.end(),
                                  [&](const std::unique_ptr<Window>& window) { return window->label() == label; });
  return found == windows.end() ? nullptr : found->get();
}

// Takes `window` out of `windows` and hands it over; empty when it is not
// there (it was taken already).
template <class Window>
std::unique_ptr<Window> takeOut(WindowList<Window>& windows, const Window& window) {
  const auto held = std::find_if(windows.begin(), windows.end(),
                                 [&](const std::unique_ptr<Window>& entry) { return entry.get() == &window; });
  if (held == windows.end()) return nullptr;
  std::unique_ptr<Window> taken = std::move(*held);
  windows.erase(held);
  return taken;
}

// A backend's page windows, found by label. A destroyed window is still
// inside its own handler when it says so, so it is released on a later turn
// of the loop, not at once.
template <class Window>
class KeptWindows {
 public:
  const WindowList<Window>& all() const { return m_windows; }
  Window* find(std::string_view label) const { return labelled(m_windows, label); }
  void add(std::unique_ptr<Window> window) { m_windows.push_back(std::move(window)); }

  void retire(Window& window) {
    auto held = takeOut(m_windows, window);
    if (!held) return;
    m_retired.push_back(std::move(held));
    dispatchToLoop([this, alive = std::weak_ptr<void>(m_alive)] {
      if (!alive.expired()) m_retired.clear();
    });
  }

  void clear() {
    m_windows.clear();
    m_retired.clear();
  }

 private:
  WindowList<Window> m_windows;
  WindowList<Window> m_retired;
  // Gone with this list, so that a release still pending touches nothing.
  std::shared_ptr<void> m_alive = std::make_shared<char>();
};

}  // namespace wshell
