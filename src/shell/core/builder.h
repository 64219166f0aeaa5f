// The application builder: the three things a program configures before it
// hands over to run(): its plug-ins, its start-up hook, its window-event
// listeners.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "shell/core/app.h"
#include "shell/core/events.h"
#include "shell/core/plugin.h"
#include "shell/core/result.h"

namespace wshell {

using SetupHook = std::function<Result<void>(App&)>;
using WindowEventListener = std::function<void(Window&, const WindowEvent&)>;

class AppBuilder {
 public:
  // The default builder: no plug-ins, a start-up hook that does nothing, no listeners.
  AppBuilder() : m_setup([](App&) { return Result<void>{}; }) {}

  AppBuilder& plugin(std::unique_ptr<Plugin> plugin) {
    m_plugins.push_back(std::move(plugin));
    return *this;
  }
  // Replaces (and releases) the previous hook.
  AppBuilder& setup(SetupHook hook) {
    m_setup = std::move(hook);
    return *this;
  }
  AppBuilder& onWindowEvent(WindowEventListener listener) {
    m_listeners.push_back(std::move(listener));
    return *this;
  }

  std::vector<std::unique_ptr<Plugin>>& plugins() { return m_plugins; }
  SetupHook& setupHook() { return m_setup; }
  std::vector<WindowEventListener>& windowEventListeners() { return m_listeners; }

 private:
  std::vector<std::unique_ptr<Plugin>> m_plugins;
  SetupHook m_setup;
  std::vector<WindowEventListener> m_listeners;
};

}  // namespace wshell
