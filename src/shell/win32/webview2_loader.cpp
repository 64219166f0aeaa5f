#include "shell/win32/webview2_loader.h"

#include <string>

namespace wshell::win32 {
namespace {

constexpr wchar_t kLoaderName[] = L"WebView2Loader.dll";

// The folder of this executable, with its trailing separator.
std::optional<std::wstring> executableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return std::nullopt;
  path.resize(separator + 1);
  return path;
}

template <class Function>
Function entry(HMODULE module, const char* name) {
  // GetProcAddress hands out every entry as one generic function type.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

std::optional<WebView2Loader> loadWebView2Loader() {
  const auto folder = executableFolder();
  if (!folder) return std::nullopt;
  // An absolute path, and the DLL's own imports from the system folder.
  const std::wstring path = *folder + kLoaderName;
  HMODULE module =
      LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return std::nullopt;
  WebView2Loader loader;
  loader.createEnvironment =
      entry<decltype(loader.createEnvironment)>(module, "CreateCoreWebView2EnvironmentWithOptions");
  loader.availableVersion =
      entry<decltype(loader.availableVersion)>(module, "GetAvailableCoreWebView2BrowserVersionString");
  if (loader.createEnvironment == nullptr || loader.availableVersion == nullptr) {
    FreeLibrary(module);
    return std::nullopt;
  }
  return loader;
}

}  // namespace wshell::win32
