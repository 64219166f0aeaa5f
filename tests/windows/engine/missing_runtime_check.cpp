// The WebView2 engine where no WebView2 runtime is installed (Wine has none):
// making a web view fails with kMissingRuntimeError, after the missing-runtime
// dialog has been shown once. The dialog is this program's own, which counts
// its calls; the real one is the Win32 backend's and is tested with the real
// program. run_missing_runtime.sh runs this twice: alone in its folder (no
// loader DLL) and with WebView2Loader.dll beside it (a loader, no runtime).
// Prints what happened; exit code 0 when it is what the engine promises.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "shell/win32/web_engine.h"

namespace {

int g_dialogs = 0;

// A host that the failing path never reaches.
class UnusedHost final : public wshell::PlatformHost {
 public:
  void windowEvent(std::string_view, const wshell::WindowEvent&) override {}
  void pageCommitted(std::string_view, wshell::PageId) override {}
  void pageGone(wshell::PageId) override {}
  void call(wshell::PageCall, std::unique_ptr<wshell::CallReply>) override {}
  void activated() override {}
  void menuActivated(wshell::MenuKey) override {}
  void trayClicked(const wshell::TrayClick&) override {}
};

}  // namespace

void wshell::win32::showMissingRuntimeDialog() { ++g_dialogs; }

// Nothing on the failing path goes through the loop.
void wshell::dispatchToLoop(std::function<void()>) { std::abort(); }

int main() {
  UnusedHost host;
  const auto start = wshell::Url::parse("https://localhost:47443/login");
  if (!start) return 2;
  auto engine = wshell::win32::makeWebEngine(
      {.identifier = "com.example.check.erp", .frontendUrl = *start, .trustedCertificatePem = {}}, host);
  engine->addPageScript("void 0;");
  // The runtime is looked for before the parent window is used: none is needed.
  auto view = engine->createWebView(nullptr, "main", *start);
  const std::string outcome = view ? "a web view" : "error: " + view.error().message;
  std::printf("%s; dialogs shown: %d\n", outcome.c_str(), g_dialogs);
  const bool promised = !view && view.error().message == wshell::win32::kMissingRuntimeError && g_dialogs == 1;
  return promised ? 0 : 1;
}
