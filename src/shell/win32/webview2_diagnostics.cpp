#include "shell/win32/webview2_diagnostics.h"

#include <imm.h>

#include "shell/core/desktop.h"
#include "shell/win32/system_proxy.h"
#include "shell/win32/win32_text.h"

namespace wshell::win32 {
namespace {

// RtlGetVersion tells the version as it is; GetVersionEx as the manifest
// lets the program see it.
using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);

// The first proxy of a WinHTTP proxy list ("host:port",
// "http=host:port;https=host:port"), for an https address, as a URI.
std::string firstProxy(std::wstring_view list) {
  std::wstring_view chosen = list.substr(0, list.find_first_of(L"; "));
  for (std::size_t start = 0; start < list.size();) {
    const std::size_t end = std::min(list.find_first_of(L"; ", start), list.size());
    const std::wstring_view entry = list.substr(start, end - start);
    if (entry.starts_with(L"https=")) chosen = entry;
    start = end + 1;
  }
  if (const auto equals = chosen.find(L'='); equals != std::wstring_view::npos) chosen.remove_prefix(equals + 1);
  const std::string text = toUtf8(chosen);
  if (text.empty()) return "direct://";
  return text.find("://") == std::string::npos ? "http://" + text : text;
}

}  // namespace

void WebView2Diagnostics::environmentMade(ICoreWebView2Environment& environment) {
  TaskString version;
  if (SUCCEEDED(environment.get_BrowserVersionString(version.put()))) m_version = toUtf8(version.view());
  ComPtr<ICoreWebView2Environment11> withReports;
  environment.QueryInterface(__uuidof(ICoreWebView2Environment11), reinterpret_cast<void**>(withReports.put()));
  TaskString folder;
  if (withReports && SUCCEEDED(withReports->get_FailureReportFolderPath(folder.put())) && !folder.view().empty())
    m_reports = std::filesystem::path(std::wstring(folder.view()));
}

std::string WebView2Diagnostics::operatingSystem() const {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  const auto get = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  if (get == nullptr || get(&info) != 0) return "Windows";
  return "Windows " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + " build " +
         std::to_string(info.dwBuildNumber);
}

std::string WebView2Diagnostics::engine() const {
  return m_version.empty() ? std::string("WebView2") : "WebView2 runtime " + m_version;
}

std::string WebView2Diagnostics::inputMethod() const {
  HKL layout = GetKeyboardLayout(0);
  wchar_t name[KL_NAMELENGTH] = {};
  GetKeyboardLayoutNameW(name);
  std::string text = "keyboard layout " + toUtf8(name);
  wchar_t description[256] = {};
  if (ImmIsIME(layout) && ImmGetDescriptionW(layout, description, static_cast<UINT>(std::size(description))) > 0)
    text += ", " + toUtf8(description);
  return text;
}

std::string WebView2Diagnostics::proxyFor(const std::string& uri) const {
  // The same list the user policy reads for a proxy's challenge: the fixed
  // one, or a configuration script's or auto-detection's answer for `uri`.
  const auto list = toWide(systemProxiesFor(uri));
  return firstProxy(list ? std::wstring_view(*list) : std::wstring_view());
}

std::optional<std::filesystem::path> WebView2Diagnostics::crashDumpFolder() const {
  // Where the installers' LocalDumps value puts them: %LOCALAPPDATA%\<identifier>\CrashDumps.
  if (!m_dataFolder) return std::nullopt;
  return *m_dataFolder / L"CrashDumps";
}

std::vector<Monitor> WebView2Diagnostics::monitors() const { return desktopMonitors(); }

}  // namespace wshell::win32
