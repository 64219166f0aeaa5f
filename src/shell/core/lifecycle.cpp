/*
 * Holds the steps a run goes through around its event loop: plug-ins are initialised, windows are
 * created before the set-up hook runs, events are delivered, and plug-ins are told of the exit.
 * Start-up steps stop at their first failure and return it. For window events, the router combines
 * the pages' veto with the remembered time of an earlier one to decide whether a window closes.
 */
#include "shell/core/lifecycle.h"

#include <algorithm>
#include <utility>
#include <variant>

namespace wshell {

Result<void> initializePlugins(std::vector<std::unique_ptr<Plugin>>& plugins,
                               const std::map<std::string, Json>& settings) {
  for (auto& plugin : plugins) {
    const auto entry = settings.find(std::string(plugin->name()));
    // Points into `settings`, so it is valid only while that map keeps the entry.
    const Json* own = entry == settings.end() ? nullptr : &entry->second;
    if (auto initialized = plugin->initialize(own); !initialized) return initialized.error();
  }
  return {};
}

std::string setupFailure(std::string_view cause) { return "Failed to setup app: " + std::string(cause); }

Result<void> runReadyStep(const std::vector<WindowRecord>& windows, const WindowCreator& create,
                          const SetupHook& hook, App& app) {
  for (const auto& record : windows) {
    if (!record.create) continue;
    if (auto created = create(record); !created) return fail(setupFailure(created.error().message));
  }
  if (auto done = hook(app); !done) return fail(setupFailure(done.error().message));
  return {};
}

CloseDecision CloseInsistence::decide(const std::string& window, bool vetoed) {
  const auto now = m_now();
  const auto last = m_lastVeto.find(window);
  // "Within 3 seconds" includes the third second itself.
  const bool insists = last != m_lastVeto.end() && now - last->second <= kInsistence;
  // With a veto at 0 s, a request at 2 s closes the window; one vetoed at 4 s instead keeps it and
  // restarts the three seconds.
  if (!vetoed || insists) {
    m_lastVeto.erase(window);
    return CloseDecision::Close;
  }
  m_lastVeto[window] = now;
  return CloseDecision::Keep;
}

EventRouter::EventRouter(std::vector<WindowEventListener> listeners, PageForwarder pages, CloseInsistence::Clock now)
    : m_listeners(std::move(listeners)), m_pages(std::move(pages)), m_insistence(std::move(now)) {}

CloseDecision EventRouter::deliver(Window& window, const WindowEvent& event) {
  const bool vetoed = m_pages ? m_pages(window, event) : false;
  for (const auto& listener : m_listeners) listener(window, event);
  // Runs after the listeners, and keeps a later window of the same label from inheriting this
  // veto.
  if (std::holds_alternative<event::Destroyed>(event)) m_insistence.forget(window.label());
  if (!std::holds_alternative<event::CloseRequested>(event)) return CloseDecision::Keep;
  return m_insistence.decide(window.label(), vetoed);
}

Window* findPageWindow(std::span<const WebviewEntry> webviews, std::string_view label) {
  const auto found = std::find_if(webviews.begin(), webviews.end(),
                                  [&](const WebviewEntry& entry) { return entry.label == label; });
  if (found == webviews.end() || found->window == nullptr) return nullptr;
  Window* window = found->window;
  // A window labelled `main` that holds web views `main` and `side` is refused even when asked for
  // as `main`.
  const bool allOwnLabel = std::all_of(webviews.begin(), webviews.end(), [&](const WebviewEntry& entry) {
    return entry.window != window || entry.label == window->label();
  });
  return allOwnLabel ? window : nullptr;
}

void deliverExit(std::vector<std::unique_ptr<Plugin>>& plugins) {
  for (auto& plugin : plugins) plugin->onExit();
}

}  // namespace wshell
