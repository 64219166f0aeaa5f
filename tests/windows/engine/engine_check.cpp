// The WebView2 engine on a system without a WebView2 runtime (Wine has none),
// as a console program; run_engine_check.sh runs it alone in its folder (no
// loader DLL) and with WebView2Loader.dll beside it (a loader, no runtime).
//   - Making a web view fails with kMissingRuntimeError, after the
//     missing-runtime dialog has been shown once. The dialog is this
//     program's own, which counts its calls; the real one is the Win32
//     backend's and is tested with the real program.
//   - The certificate trust of demo and test builds: one certificate, for
//     the frontend's host alone.
// One line per check; exit code 0 when every answer is the promised one.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "shell/core/certificate_trust.h"
#include "shell/win32/web_engine.h"
#include "support/quiet_host.h"

namespace {

int g_dialogs = 0;
int g_mismatches = 0;

void report(std::string_view check, bool promised) {
  if (!promised) ++g_mismatches;
  std::printf("%s: %s\n", std::string(check).c_str(), promised ? "as promised" : "UNEXPECTED");
}

void checkMissingRuntime(const wshell::Url& start) {
  // A host that the failing path never reaches.
  unittest::QuietHost host;
  auto engine = wshell::win32::makeWebEngine(
      {.identifier = "com.example.check.erp", .frontendUrl = start, .trustedCertificatePem = {}}, host);
  engine->addPageScript("void 0;");
  // The runtime is looked for before the parent window is used: none is needed.
  auto view = engine->createWebView(nullptr, "main", start, {});
  const std::string outcome = view ? "a web view" : view.error().message;
  std::printf("createWebView: %s; dialogs shown: %d\n", outcome.c_str(), g_dialogs);
  report("missing runtime", !view && view.error().message == wshell::win32::kMissingRuntimeError && g_dialogs == 1);
}

constexpr std::string_view kTrusted = "-----BEGIN CERTIFICATE-----\nTUlJQnRy\ndXN0ZWQ=\n-----END CERTIFICATE-----\n";
constexpr std::string_view kTrustedCrLf =
    "-----BEGIN CERTIFICATE-----\r\nTUlJQnRy\r\ndXN0ZWQ=\r\n-----END CERTIFICATE-----\r\n";
constexpr std::string_view kOther = "-----BEGIN CERTIFICATE-----\nTUlJQm90\naGVy\n-----END CERTIFICATE-----\n";

struct TrustCase {
  std::string_view name;
  std::string_view requestUrl;
  std::string_view presented;
  bool trusted;
};

constexpr TrustCase kTrustCases[] = {
    {"the certificate, other line ends", "https://localhost:47443/login", kTrustedCrLf, true},
    {"the frontend's host on another port", "https://localhost:47444/driver", kTrusted, true},
    {"the host in capitals", "https://LOCALHOST:47443/", kTrusted, true},
    {"another host", "https://127.0.0.1:47443/login", kTrusted, false},
    {"a host that begins like it", "https://localhost.example.com/", kTrusted, false},
    {"another certificate", "https://localhost:47443/login", kOther, false},
    {"no certificate", "https://localhost:47443/login", "", false},
    {"no URL", "localhost", kTrusted, false},
};

void checkTrust(const wshell::Url& start) {
  const wshell::CertificateTrust trust(start, kTrusted);
  for (const auto& [name, requestUrl, presented, trusted] : kTrustCases) {
    report("trust: " + std::string(name), trust.trusts(requestUrl, presented) == trusted);
  }
  report("trust: no frontend", !wshell::CertificateTrust(std::nullopt, kTrusted).trusts(start.str(), kTrusted));
  report("trust: no trusted certificate", !wshell::CertificateTrust(start, "").trusts(start.str(), ""));
}

}  // namespace

void wshell::win32::showMissingRuntimeDialog() { ++g_dialogs; }

// Nothing on the failing path goes through the loop.
void wshell::dispatchToLoop(std::function<void()>) { std::abort(); }

int main() {
  const auto start = wshell::Url::parse("https://localhost:47443/login");
  if (!start) return 2;
  checkMissingRuntime(*start);
  checkTrust(*start);
  return g_mismatches == 0 ? 0 : 1;
}
