// The options the WebView2 environment is created with: the runtime's
// defaults (no extra browser arguments, the system's language), the runtime
// version this SDK was built against, and the bridge's scheme registered as
// secure and open to calls from every origin (see ipc_transport.h).
#pragma once

#include <string>
#include <vector>

#include "shell/win32/com_ptr.h"
#include "shell/win32/webview2_sdk.h"

namespace wshell::win32 {

struct CustomScheme {
  std::wstring name;
  // Origins whose pages may send requests to the scheme ("*": any).
  std::vector<std::wstring> allowedOrigins;
};

ComPtr<ICoreWebView2EnvironmentOptions> makeEnvironmentOptions(std::vector<CustomScheme> schemes);

}  // namespace wshell::win32
