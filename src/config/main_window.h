// The main window's record: the application's only window.
#pragma once

#include <string_view>

#include "access/window_labels.h"
#include "shell/core/records.h"

namespace qerp {

using access::kMainWindowLabel;

// Label `main`, created at start-up, 1200 x 800 logical pixels, at least
// 800 x 600, centred, titled with the display name; its page "index.html"
// resolves to the start page itself.
wshell::WindowRecord mainWindowRecord();

}  // namespace qerp
