// The client with one piece of its start-up replaced, to reach a failure path
// of the main routine through its own seams. Both hooks are the real ones,
// wrapped so that a test can see on standard error whether they ran.
//
// usage: fault_client thread|context|context-exception|plugin|window|loop-exception|other-host
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "main/routine.h"
#include "main/start.h"
#include "shell/core/fatal.h"

namespace {

void probe(const char* text) {
  std::fprintf(stderr, "[probe] %s\n", text);
  std::fflush(stderr);
}

qerp::ProgramParts partsFor(std::string_view fault) {
  qerp::ProgramParts parts = qerp::standardParts();
  parts.setupHook = [hook = parts.setupHook](wshell::App& app) {
    probe("start-up hook ran");
    return hook(app);
  };
  parts.windowEventHook = [hook = parts.windowEventHook](wshell::Window& window, const wshell::WindowEvent& event) {
    probe("window-event hook ran");
    hook(window, event);
  };
  auto build = parts.buildContext;
  if (fault == "thread") {
    // The system refuses the thread, as pthread_create does when it is out of resources.
    parts.runContextThread = [](std::string_view, std::size_t, const std::function<void()>&) -> wshell::Result<void> {
      return wshell::fail(std::string(std::strerror(EAGAIN)) + " (os error 11)");
    };
  } else if (fault == "context") {
    parts.buildContext = [](wshell::EmbeddedAssets) -> wshell::ApplicationContext {
      throw wshell::FatalError("a constant of the configuration failed to parse");
    };
  } else if (fault == "context-exception") {
    // A fault of the program rather than a declared fatal error.
    parts.buildContext = [](wshell::EmbeddedAssets) -> wshell::ApplicationContext {
      throw std::runtime_error("the context's builder failed unexpectedly");
    };
  } else if (fault == "loop-exception") {
    // Thrown inside the run loop, once the window is there.
    parts.setupHook = [](wshell::App&) -> wshell::Result<void> {
      throw std::runtime_error("the start-up hook failed unexpectedly");
    };
  } else if (fault == "plugin") {
    // The link-opening plug-in refuses settings that are not a map.
    parts.buildContext = [build](wshell::EmbeddedAssets assets) {
      auto context = build(std::move(assets));
      context.config.pluginSettings["shell"] = 5;
      return context;
    };
  } else if (fault == "window") {
    // A page location that cannot be joined to the frontend URL.
    parts.buildContext = [build](wshell::EmbeddedAssets assets) {
      auto context = build(std::move(assets));
      context.config.windows.at(0).url = "http://[::1";
      return context;
    };
  } else if (fault == "other-host") {
    // Not a fault: the start page's server under another name, whose
    // certificate this build does not trust for that name.
    parts.buildContext = [build](wshell::EmbeddedAssets assets) {
      auto context = build(std::move(assets));
      context.config.windows.at(0).url = "https://127.0.0.1:47443/login";
      return context;
    };
  }
  return parts;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view fault = argc > 1 ? argv[1] : "";
  return qerp::startProgram([&] { return qerp::mainRoutine(partsFor(fault)); });
}
