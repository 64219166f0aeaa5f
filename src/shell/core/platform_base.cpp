// The shared half of every backend (platform_base.h).
#include "shell/core/platform_base.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace wshell {

// The run's windows as the window and webview commands see them: a web view
// bears its window's label, so one list answers for both.
class PlatformBase::Windows final : public NativeWindows {
 public:
  explicit Windows(PlatformBase& platform) : m_platform(platform) {}

  std::vector<std::string> windowLabels() const override { return labels(); }
  NativeWindow* window(std::string_view label) override {
    BackendWindow* found = m_platform.findWindow(label);
    return found == nullptr ? nullptr : &found->nativeWindow();
  }
  std::vector<std::string> webviewLabels() const override { return labels(); }
  NativeWebview* webview(std::string_view label) override {
    return m_platform.findWindow(label);
  }
  std::vector<Monitor> monitors() const override { return desktopMonitors(); }
  std::optional<Monitor> primaryMonitor() const override { return primaryDesktopMonitor(); }
  Result<PhysicalPosition> cursorPosition() const override { return pointerPosition(); }

 private:
  std::vector<std::string> labels() const {
    std::vector<std::string> labels;
    for (BackendWindow* window : m_platform.liveWindows()) labels.push_back(window->label());
    return labels;
  }

  PlatformBase& m_platform;
};

PlatformBase::PlatformBase(PlatformHost& host) : m_host(host), m_nativeWindows(std::make_unique<Windows>(*this)) {}

PlatformBase::~PlatformBase() = default;

Result<void> PlatformBase::start(const PlatformSettings& settings) {
  InstanceLock& lock = instanceLockImpl();
  if (lock.isSecond()) {
    lock.activateFirst();
    m_handedOver = true;
    return {};
  }
  if (lock.firstSilent()) {
    // Two clients on one browsing-data folder lose data (single_instance.h
    // of each backend), so this one does not start.
    lock.tellFirstSilent(kFirstSilentText);
    return fail(std::string(kFirstSilentText.english));
  }
  return startImpl(settings);
}

void PlatformBase::releaseWindows() { m_windows.clear(); }

std::vector<BackendWindow*> PlatformBase::liveWindows() const {
  std::vector<BackendWindow*> windows;
  for (const auto& kept : m_windows.all()) windows.push_back(kept->window.get());
  return windows;
}

BackendWindow* PlatformBase::findWindow(std::string_view label) const {
  Kept* kept = m_windows.find(label);
  return kept == nullptr ? nullptr : kept->window.get();
}

Result<void> PlatformBase::createWindow(const WindowRecord& record, const Url& page, const IconImage& icon) {
  // Kept before the window exists: it reports events while it is being made.
  auto kept = std::make_unique<Kept>();
  kept->name = record.label;
  Kept* raw = kept.get();
  kept->window =
      TRY(makeWindowImpl(record, page, icon, [this, raw](const WindowEvent& event) { onWindowEvent(*raw, event); }));
  kept->theme = kept->window->nativeWindow().theme();
  m_windows.add(std::move(kept));
  return {};
}

void PlatformBase::closeWindow(std::string_view label) {
  if (BackendWindow* window = findWindow(label)) window->close();
}

void PlatformBase::presentWindow(std::string_view label) {
  if (BackendWindow* window = findWindow(label)) window->present();
}

NativeWindows& PlatformBase::windows() { return *m_nativeWindows; }

void PlatformBase::evaluate(PageId page, const std::string& script) {
  for (const auto& kept : m_windows.all()) kept->window->evaluate(page, script);
}

void PlatformBase::onWindowEvent(Kept& kept, const WindowEvent& event) {
  // A toolkit reports a window's placement and the desktop's theme far more
  // often than they change; the pages hear of a change, and of the first
  // placement.
  const bool unchanged = std::visit(
      [&](const auto& happened) {
        using Event = std::decay_t<decltype(happened)>;
        if constexpr (std::is_same_v<Event, event::Resized>) {
          return std::exchange(kept.size, happened.size) == happened.size;
        } else if constexpr (std::is_same_v<Event, event::Moved>) {
          return std::exchange(kept.position, happened.position) == happened.position;
        } else if constexpr (std::is_same_v<Event, event::ThemeChanged>) {
          return std::exchange(kept.theme, happened.theme) == happened.theme;
        } else {
          return false;
        }
      },
      event);
  if (unchanged) return;
  m_host.windowEvent(kept.label(), event);
  // The window is still inside its own handler: released at a later turn.
  if (std::holds_alternative<event::Destroyed>(event)) m_windows.retire(kept);
}

}  // namespace wshell
