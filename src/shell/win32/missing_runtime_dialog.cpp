// The dialog that tells the user the WebView2 runtime is missing, before the
// window's creation fails (web_engine.h). A task dialog (Common Controls 6,
// which the executable's manifest asks for), without an owner: the page
// window is never shown when its web view cannot be made.
#include <windows.h>
#include <commctrl.h>

#include "shell/core/platform.h"
#include "shell/win32/web_engine.h"
#include "shell/win32/win32_text.h"

namespace wshell::win32 {
namespace {

// The runtime's official download page, shown as itself.
#define WSHELL_DOWNLOAD_PAGE L"https://developer.microsoft.com/microsoft-edge/webview2/"

// Three paragraphs, an empty line between them.
constexpr wchar_t kContent[] =
    L"Could not find the WebView2 Runtime.\n"
    L"\n"
    L"Make sure it is installed or download it from "
    L"<a href=\"" WSHELL_DOWNLOAD_PAGE L"\">" WSHELL_DOWNLOAD_PAGE L"</a>\n"
    L"\n"
    L"You may have it installed on another user account, but it is not available for this one.";

HRESULT CALLBACK onNotification(HWND, UINT notification, WPARAM, LPARAM lParam, LONG_PTR) {
  // The one link of the content above: its href, opened by the default handler.
  if (notification == TDN_HYPERLINK_CLICKED && lParam != 0) {
    (void)makeSystemOpener()->openWithDefault(toUtf8(reinterpret_cast<const wchar_t*>(lParam)));
  }
  return S_OK;
}

}  // namespace

void showMissingRuntimeDialog() {
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = nullptr;
  // Links clickable; Esc and the close box dismiss it like OK.
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = kContent;
  config.pfCallback = &onNotification;
  // Nothing to do with the answer: every way out means "understood".
  int button = 0;
  TaskDialogIndirect(&config, &button, nullptr, nullptr);
}

}  // namespace wshell::win32
