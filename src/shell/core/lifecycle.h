// The backend-neutral steps of run(): plug-in initialisation, the ready step,
// the way a window event travels, the page-window lookup and the exit event.
// Every backend drives its run loop through these, so the order of things is
// written once.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/app.h"
#include "shell/core/builder.h"
#include "shell/core/records.h"
#include "shell/core/events.h"
#include "shell/core/json.h"
#include "shell/core/plugin.h"
#include "shell/core/result.h"

namespace wshell {

// Initialises `plugins` in registration order, each with its own entry of
// `settings` (nullptr when it has none). The first failure stops the build
// and is returned unchanged.
Result<void> initializePlugins(std::vector<std::unique_ptr<Plugin>>& plugins,
                               const std::map<std::string, Json>& settings);

// Creates one window from its record; an error is the window's creation error.
using WindowCreator = std::function<Result<void>(const WindowRecord&)>;

// The report of a window that could not be set up: "Failed to setup app: "
// followed by `cause`. Fatal wherever it is raised.
std::string setupFailure(std::string_view cause);

// The ready step: creates every window of `windows` whose `create` flag is on,
// in order, then calls `hook` once. A window that cannot be created stops the
// step before the hook; either failure comes back as setupFailure() of its
// text, which the backend raises as fatal.
Result<void> runReadyStep(const std::vector<WindowRecord>& windows, const WindowCreator& create,
                          const SetupHook& hook, App& app);

// What the shell does with a window after an event has been delivered.
enum class CloseDecision { Keep, Close };

// The user's way past a page's close veto: a close request that comes within
// kInsistence of a vetoed one, for the same window, closes it all the same.
// Without it a page that listens for the close request would keep its window
// open for good, since no page may close a window itself. A request that
// comes later may be vetoed again.
class CloseInsistence {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds kInsistence{3};

  // `now` is monotonic: a change of the wall clock neither opens nor closes
  // the way out.
  explicit CloseInsistence(Clock now = &std::chrono::steady_clock::now) : m_now(std::move(now)) {}

  // The decision on a close request for the window labelled `window` that
  // the pages `vetoed` or not.
  CloseDecision decide(const std::string& window, bool vetoed);

  // The window is gone; a new one of that label starts afresh.
  void forget(const std::string& window) { m_lastVeto.erase(window); }

 private:
  Clock m_now;
  // The time of the latest request each window's pages vetoed, as long as it
  // has not been overridden.
  std::map<std::string, std::chrono::steady_clock::time_point> m_lastVeto;
};

// Carries each window event through the shell's own handling and then to the
// listeners, in registration order.
class EventRouter {
 public:
  // The shell's own handling: forwards the event to the pages of the window.
  // For a close request it answers whether a page vetoes the close (a page
  // vetoes only when it has registered its own close listener).
  using PageForwarder = std::function<bool(Window&, const WindowEvent&)>;

  EventRouter(std::vector<WindowEventListener> listeners, PageForwarder pages,
              CloseInsistence::Clock now = &std::chrono::steady_clock::now);

  // Close for a close request that no page vetoed, or that insists on a
  // vetoed one (CloseInsistence); listeners are called either way.
  CloseDecision deliver(Window& window, const WindowEvent& event);

 private:
  std::vector<WindowEventListener> m_listeners;
  PageForwarder m_pages;
  CloseInsistence m_insistence;
};

// One web view of a window, for the lookup below.
struct WebviewEntry {
  std::string_view label;
  Window* window = nullptr;
};

// The page window labelled `label`: the window holding the web view of that
// label, accepted only when every web view in that window bears the window's
// own label; nullptr otherwise.
Window* findPageWindow(std::span<const WebviewEntry> webviews, std::string_view label);

// The application is exiting: tells every plug-in, in registration order.
void deliverExit(std::vector<std::unique_ptr<Plugin>>& plugins);

}  // namespace wshell
