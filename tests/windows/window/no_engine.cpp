// A web engine of the window tests' own, which makes no web view: linked in
// place of WebView2, it lets the real program run under Wine (which has no
// WebView2 runtime) with everything around the engine: the window, the loop,
// the hooks, the streams. Built with QERP_TEST_NO_RUNTIME it answers as the
// real engine does on a machine without the runtime: the dialog, then the
// error.
#include "shell/win32/web_engine.h"

namespace wshell::win32 {
namespace {

class NoWebView final : public WebView {
 public:
  void setBounds(const RECT&) override {}
  void evaluate(PageId, const std::string&) override {}
  void focus() override {}
  void parentMoved() override {}
  void setVisible(bool) override {}
  void toggleDevtools() override {}
  void runEditingCommand(std::string_view) override {}
};

class NoEngine final : public WebEngine {
 public:
  void addPageScript(std::string) override {}
  Result<std::unique_ptr<WebView>> createWebView(HWND, std::string_view, const Url&, WindowEventSink) override {
#ifdef QERP_TEST_NO_RUNTIME
    showMissingRuntimeDialog();
    return fail(std::string(kMissingRuntimeError));
#else
    return std::unique_ptr<WebView>(std::make_unique<NoWebView>());
#endif
  }
};

}  // namespace

std::unique_ptr<WebEngine> makeWebEngine(const WebEngineSettings&, PlatformHost&) {
  return std::make_unique<NoEngine>();
}

}  // namespace wshell::win32
