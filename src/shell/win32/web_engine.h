// The web engine as the Windows backend's windows see it. The program links
// the WebView2 engine (engine.cpp); the window tests link an engine
// of their own that makes no web view, so that everything around the engine
// (window, loop, threads, streams, the missing-runtime path) runs under Wine,
// which has no WebView2 runtime. Exactly one source that defines
// makeWebEngine() is linked into a program.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/events.h"
#include "shell/core/platform.h"
#include "shell/core/result.h"
#include "shell/core/url.h"

namespace wshell::win32 {

// The text a window's creation fails with when the system has no WebView2
// runtime (or the loader DLL beside the executable is missing), after the
// user has been told by showMissingRuntimeDialog().
inline constexpr std::string_view kMissingRuntimeError =
    "runtime error: Could not find the webview runtime, make sure it is installed";

// A key pressed while the web view has the keyboard, sent by the engine to
// the web view's parent window before the page sees it (wParam: the virtual
// key; the modifiers are read with GetKeyState). The window answers nonzero
// when the key was one of its menu bar's accelerators, which then ran: the
// page does not get the key.
inline constexpr UINT kViewKeyMessage = WM_APP + 0x100;

// Tells the user that the WebView2 runtime is missing: a task dialog without
// owner, waiting until it is dismissed. Run-loop thread.
void showMissingRuntimeDialog();

// One web view filling the client area of its window. Everything it reports
// (calls, committed and gone documents) goes to the PlatformHost the engine
// was made with, on the run loop's thread.
class WebView {
 public:
  virtual ~WebView() = default;
  // The window's client area changed (client coordinates, physical pixels).
  virtual void setBounds(const RECT& clientArea) = 0;
  // Runs `script` in the top document if it still shows `page`.
  virtual void evaluate(PageId page, const std::string& script) = 0;
  // The window was activated: keyboard focus goes to the page.
  virtual void focus() = 0;
  // The window moved on the screen: what the engine places beside the page
  // (drop-down lists, date pickers, the input method's candidates) follows.
  virtual void parentMoved() = 0;
  // The window was minimised (false) or shown again (true): a hidden page
  // stops drawing.
  virtual void setVisible(bool visible) = 0;
  // Opens the engine's developer tools, or closes them when they are open.
  virtual void toggleDevtools() = 0;
  // Runs an editing command of the engine's ("copy", "cut", "paste",
  // "selectAll", "undo", "redo") in the focused frame, as its keys would.
  virtual void runEditingCommand(std::string_view command) = 0;
};

struct WebEngineSettings {
  // Names the browsing-data folder inside the user's LocalAppData.
  std::string identifier;
  // The host of this URL alone trusts `trustedCertificatePem` (when non-empty).
  std::optional<Url> frontendUrl;
  std::string_view trustedCertificatePem;
  // The program's name and version, for the diagnostics page.
  std::string product;
  std::string version;
};

class WebEngine {
 public:
  virtual ~WebEngine() = default;
  // Added at the start of every page and frame of the web views made after
  // this, after the scripts added before it.
  virtual void addPageScript(std::string source) = 0;
  // The web view of window `parent`, labelled `label`, loading `page`. The
  // engine may finish building it later on the loop; a missing runtime is
  // known at once: the dialog is shown and kMissingRuntimeError returned.
  // Files dragged onto the page from outside are reported to `drags` as the
  // window's drag events (enter, over, drop, leave), positions in physical
  // pixels of the window's client area.
  virtual Result<std::unique_ptr<WebView>> createWebView(HWND parent, std::string_view label, const Url& page,
                                                         WindowEventSink drags) = 0;
};

// The engine of this run, reporting to `host` (which outlives it). Cheap: the
// runtime is looked for when the first web view is made.
std::unique_ptr<WebEngine> makeWebEngine(const WebEngineSettings& settings, PlatformHost& host);

}  // namespace wshell::win32
