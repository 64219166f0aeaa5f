// The windows a run keeps, each with a label of its own: the shell's own
// record of them and each backend's native windows alike are held as a list
// of owned windows, found by label, and taken out one at a time.
#pragma once

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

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

}  // namespace wshell
