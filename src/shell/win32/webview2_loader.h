// WebView2Loader.dll, loaded when the first web view is made.
//
// Why at run time and not through its import library: a program linked
// against WebView2Loader.dll.lib does not start at all when the DLL is
// missing; Windows stops it before main() with its own "DLL not found" box.
// Loaded here, a missing loader is one more way of not finding the runtime,
// and the user gets the missing-runtime dialog and the program its error,
// exactly as when the runtime itself is absent. It is looked for beside the
// executable only (the installer puts it there), never on the DLL search
// path, where the current folder could hold a planted one.
#pragma once

#include <optional>

#include "shell/win32/webview2_sdk.h"

namespace wshell::win32 {

struct WebView2Loader {
  decltype(&::CreateCoreWebView2EnvironmentWithOptions) createEnvironment = nullptr;
  decltype(&::GetAvailableCoreWebView2BrowserVersionString) availableVersion = nullptr;
};

// The loader beside this executable; nothing when it is missing or is not a
// loader. It stays loaded for the rest of the process: objects made by the
// runtime may call into it until the last of them is released.
std::optional<WebView2Loader> loadWebView2Loader();

}  // namespace wshell::win32
