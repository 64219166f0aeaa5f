#include "main/hooks.h"

#include <variant>

#include "build_settings.h"
#include "shell/core/process_services.h"

namespace qerp {

wshell::Result<void> setupHook(wshell::App& app) {
  if (wshell::Window* window = app.getWebviewWindow(kMainWindowLabel)) {
    // The title is cosmetic: a refusal leaves the configured one in place.
    (void)window->setTitle(build::kShortTitle);
  }
  return {};
}

void reportCloseRequest(const wshell::WindowEvent& event, std::FILE* out) {
  if (!std::holds_alternative<wshell::event::CloseRequested>(event)) return;
  // Written out at once; without a standard output nothing is written, and
  // any other failure is dropped so that the next line is tried afresh.
  if (!wshell::writeStandardStream(out, kCloseRequestLine)) std::clearerr(out);
}

void windowEventHook(wshell::Window& window, const wshell::WindowEvent& event) {
  (void)window;
  reportCloseRequest(event, stdout);
}

}  // namespace qerp
