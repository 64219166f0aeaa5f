// The program's two hooks on the window shell: the start-up hook, which
// shortens the main window's title, and the window-event hook, which writes a
// diagnostic line for every close request.
#pragma once

#include <cstdio>
#include <string_view>

#include "config/main_window.h"
#include "shell/core/app.h"
#include "shell/core/events.h"
#include "shell/core/result.h"

namespace qerp {

inline constexpr std::string_view kCloseRequestLine = "窗口关闭请求\n";

// Sets the title of the page window `main`; never fails, and ignores a
// missing window or a refused title change.
wshell::Result<void> setupHook(wshell::App& app);

// Writes kCloseRequestLine to standard output for a close request, nothing
// for any other event. Never vetoes, never fails.
void windowEventHook(wshell::Window& window, const wshell::WindowEvent& event);

// The line of windowEventHook, written to `out` (flushed at once); a failed
// write is dropped.
void reportCloseRequest(const wshell::WindowEvent& event, std::FILE* out);

}  // namespace qerp
