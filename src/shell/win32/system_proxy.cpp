/*
 * Gathers the user's fixed proxy list first and then, if a script or automatic detection is set,
 * WinHTTP's answer for the address, into one UTF-8 string. A step that fails adds nothing and
 * keeps what came before it.
 */
#include "shell/win32/system_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <memory>

#include "shell/win32/win32_text.h"

namespace wshell::win32 {
namespace {

// WinHTTP hands out its strings in GlobalAlloc'd memory.
struct GlobalFreeing {
  void operator()(wchar_t* text) const { GlobalFree(text); }
};
using GlobalText = std::unique_ptr<wchar_t, GlobalFreeing>;

struct HttpClosing {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};

// Skips null and empty lists, so no stray separator appears: "a:80" and then "b:81" give
// "a:80;b:81".
void append(std::string& list, const wchar_t* proxies) {
  if (proxies == nullptr || *proxies == L'\0') return;
  if (!list.empty()) list += ';';
  list += toUtf8(proxies);
}

}  // namespace

std::string systemProxiesFor(std::string_view url) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&settings)) return {};
  // Owned from here on, so every return frees them; a null field is never passed to GlobalFree.
  const GlobalText fixed(settings.lpszProxy);
  const GlobalText bypass(settings.lpszProxyBypass);
  const GlobalText script(settings.lpszAutoConfigUrl);
  std::string list;
  append(list, fixed.get());
  const auto wideUrl = toWide(url);
  if ((settings.fAutoDetect || script) && wideUrl) {
    const std::unique_ptr<void, HttpClosing> session(
        WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    WINHTTP_AUTOPROXY_OPTIONS options{};
    // A script takes precedence: with both configured, detection is not tried and its flags stay
    // 0.
    options.dwFlags = script ? WINHTTP_AUTOPROXY_CONFIG_URL : WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = script ? 0 : WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    options.lpszAutoConfigUrl = script.get();
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO found{};
    if (session && WinHttpGetProxyForUrl(session.get(), wideUrl->c_str(), &options, &found)) {
      const GlobalText proxies(found.lpszProxy);
      // Held only to free its memory; the result carries no bypass entries.
      const GlobalText skipped(found.lpszProxyBypass);
      append(list, proxies.get());
    }
  }
  return list;
}

}  // namespace wshell::win32
