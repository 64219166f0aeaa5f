// The backend-neutral steps of run(): plug-in initialisation, the ready step,
// the way a window event travels, the page-window lookup and the exit event.
// Every backend drives its run loop through these, so the order of things is
// written once.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app.h"
#include "builder.h"
#include "context.h"
#include "events.h"
#include "json.h"
#include "plugin.h"
#include "result.h"

namespace wshell {

// Initialises `plugins` in registration order, each with its own entry of
// `settings` (nullptr when it has none). The first failure stops the build
// and is returned unchanged.
Result<void> initializePlugins(std::vector<std::unique_ptr<Plugin>>& plugins,
                               const std::map<std::string, Json>& settings);

// Creates one window from its record; an error is the window's creation error.
using WindowCreator = std::function<Result<void>(const WindowRecord&)>;

// The ready step: creates every window of `windows` whose `create` flag is on,
// in order, then calls `hook` once. A window that cannot be created stops the
// step before the hook; either failure comes back as
// "Failed to setup app: " + its text, which the backend raises as fatal.
Result<void> runReadyStep(const std::vector<WindowRecord>& windows, const WindowCreator& create,
                          const SetupHook& hook, App& app);

// What the shell does with a window after an event has been delivered.
enum class CloseDecision { Keep, Close };

// Carries each window event through the shell's own handling and then to the
// listeners, in registration order.
class EventRouter {
 public:
  // The shell's own handling: forwards the event to the pages of the window.
  // For a close request it answers whether a page vetoes the close (a page
  // vetoes only when it has registered its own close listener).
  using PageForwarder = std::function<bool(Window&, const WindowEvent&)>;

  EventRouter(std::vector<WindowEventListener> listeners, PageForwarder pages);

  // Close only for a close request that no page vetoed; listeners are called
  // whether or not it is vetoed.
  CloseDecision deliver(Window& window, const WindowEvent& event) const;

 private:
  std::vector<WindowEventListener> m_listeners;
  PageForwarder m_pages;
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
