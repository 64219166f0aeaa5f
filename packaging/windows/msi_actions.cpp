// The custom actions of the Windows edition's MSI (packaging/windows/product.wxs),
// a DLL that Windows Installer loads from the package's Binary table:
//
//   CheckClientNotRunning  before anything is changed: refuses to replace or
//                          remove the files of a client that runs from the
//                          installation folder. With a user interface the
//                          user is asked to close it (Retry / Cancel); a
//                          silent installation writes one line into the log
//                          and fails (msiexec ends with 1603), leaving the
//                          installed version as it was.
//   CheckWebView2Runtime   after the installation is committed: says when
//                          the WebView2 runtime is missing, in a message with
//                          the download page, or silently as a line in the
//                          log. The installation stands either way: the
//                          program shows its own dialog at its first start.
//
// Why the file and not the client's mutex or loop window: both live in the
// session of the user who runs the client, and a deployment tool runs msiexec
// as SYSTEM in session 0, where neither can be seen; nor would another user's
// client on the same machine. A running program's image cannot be opened for
// writing by anyone (ERROR_SHARING_VIOLATION), whichever user or session runs
// it, and that is exactly what the installer is about to do to it.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>

namespace {

constexpr wchar_t kDownloadPage[] = L"https://developer.microsoft.com/microsoft-edge/webview2/";
// The documented place of the Evergreen runtime's version: the machine's
// (32-bit view, where its updater writes) or the user's.
constexpr wchar_t kRuntimeKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// A string Windows Installer hands out the usual way: asked once with an
// empty buffer for its length, then again for its text. `get` is such a
// call (MsiGetPropertyW, MsiGetTargetPathW) on a buffer and its size.
template <class Get>
std::wstring installerString(Get get) {
  DWORD size = 0;
  wchar_t none[1] = L"";
  if (get(none, &size) != ERROR_MORE_DATA) return {};
  std::wstring value(++size, L'\0');
  if (get(value.data(), &size) != ERROR_SUCCESS) return {};
  value.resize(size);
  return value;
}

std::wstring property(MSIHANDLE install, const wchar_t* name) {
  return installerString([&](wchar_t* into, DWORD* size) { return MsiGetPropertyW(install, name, into, size); });
}

// A folder as costing resolved it, with its trailing backslash.
std::wstring targetPath(MSIHANDLE install, const wchar_t* folder) {
  return installerString([&](wchar_t* into, DWORD* size) { return MsiGetTargetPathW(install, folder, into, size); });
}

// Sends one message through the installer: into the log, and for the kinds
// that have one, onto the user interface. Returns the button chosen (0
// without a user interface).
int message(MSIHANDLE install, INSTALLMESSAGE kind, const std::wstring& text) {
  PMSIHANDLE record = MsiCreateRecord(1);
  // The text goes in as a field so that brackets in a path are not read as
  // the installer's formatting.
  MsiRecordSetStringW(record, 0, L"[1]");
  MsiRecordSetStringW(record, 1, text.c_str());
  return MsiProcessMessage(install, kind, record);
}

void logLine(MSIHANDLE install, const std::wstring& text) { message(install, INSTALLMESSAGE_INFO, text); }

// Whether the user sees anything: UILevel 2 is msiexec's /qn.
bool silent(MSIHANDLE install) { return property(install, L"UILevel") == L"2"; }

bool inUse(const std::wstring& file) {
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

std::wstring runtimeVersion(HKEY root, REGSAM view) {
  wchar_t value[64] = L"";
  DWORD size = sizeof value;
  if (RegGetValueW(root, kRuntimeKey, L"pv", RRF_RT_REG_SZ | view, nullptr, value, &size) != ERROR_SUCCESS) return {};
  return value;
}

bool installed(const std::wstring& version) { return !version.empty() && version != L"0.0.0.0"; }

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall CheckClientNotRunning(MSIHANDLE install) {
  const std::wstring exe = targetPath(install, L"INSTALLDIR") + property(install, L"CLIENT_EXE");
  const std::wstring name = property(install, L"ProductName");
  while (inUse(exe)) {
    logLine(install, L"CLIENT_RUNNING: " + exe + L" is in use by a running client; nothing was changed.");
    if (silent(install)) return ERROR_INSTALL_FAILURE;
    const int choice =
        message(install, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_USER | MB_RETRYCANCEL | MB_ICONEXCLAMATION),
                name + L" is running. Close it (every user's window of it) and choose Retry.\n\n" + name +
                    L" 正在运行。请关闭它（包括其他用户的窗口）后点击“重试”。");
    if (choice != IDRETRY) return ERROR_INSTALL_USEREXIT;
  }
  return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall CheckWebView2Runtime(MSIHANDLE install) {
  const std::wstring machine = runtimeVersion(HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6432KEY);
  const std::wstring user = runtimeVersion(HKEY_CURRENT_USER, 0);
  if (installed(machine) || installed(user)) {
    logLine(install, L"WEBVIEW2_RUNTIME: found, version " + (installed(machine) ? machine : user) + L".");
    return ERROR_SUCCESS;
  }
  logLine(install, std::wstring(L"WEBVIEW2_RUNTIME_MISSING: the Microsoft Edge WebView2 Runtime is not installed; ") +
                       L"download it from " + kDownloadPage);
  if (!silent(install)) {
    const std::wstring name = property(install, L"ProductName");
    message(install, static_cast<INSTALLMESSAGE>(INSTALLMESSAGE_USER | MB_OK | MB_ICONINFORMATION),
            name + L" needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer. "
                   L"Download it from:\n" + kDownloadPage + L"\n\n" + name +
                L" 需要 Microsoft Edge WebView2 运行时，但这台计算机上尚未安装。下载地址：\n" + kDownloadPage);
  }
  return ERROR_SUCCESS;
}
