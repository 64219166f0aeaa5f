// The whole contract between the shell core and a platform backend. The core
// (runtime.h) owns everything that decides: the bridge, the command families,
// the event router, the workers and the exit policy. A backend owns the
// native windows, the web engine and the run loop, and implements exactly
// what is declared here: the Platform object (by completing PlatformBase,
// platform_base.h, which holds the half every backend shares), the
// PlatformHost calls it makes back into the core, and the free functions at
// the end, with dispatchToLoop (dispatch.h), the desktop's facts (desktop.h)
// and the process services (process_services.h, which the program uses
// without the rest of the contract). Everything else a backend has is
// private to it.
//
// Threads: every member of Platform and PlatformHost, and every CallReply, is
// used on the run loop's thread only; dispatchToLoop is the one way back to
// it. Nothing a backend calls on the host throws: the host stops the loop on
// a fatal error and says why once it has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/call_body.h"
#include "shell/core/command.h"
#include "shell/core/desktop.h"
#include "shell/core/dispatch.h"
#include "shell/core/events.h"
#include "shell/core/image.h"
#include "shell/core/known_folders.h"
#include "shell/core/menus.h"
#include "shell/core/process_services.h"
#include "shell/core/records.h"
#include "shell/core/result.h"
#include "shell/core/url.h"
#include "shell/core/windowing.h"

namespace wshell {

// A command call as a backend received it from a page: who sent it, as the
// engine tells (never as the page says), and its body, read up to
// kMaxCallBytes and one byte more.
struct PageCall {
  // The calling frame's origin ("https://host:port"); absent when the engine
  // gives none, "null" for sandboxed and data: frames.
  std::optional<std::string> origin;
  // The label of the calling web view (and of its window).
  std::string label;
  PageId page = 0;
  CallBody body;
};

// What a call is answered with: 200 with JSON, or 400 with the failure text.
struct CallAnswer {
  int status = 200;
  std::string_view contentType;
  std::string body;
};

// The way back to the page that made one call. Exactly one of the two is
// called, at most once; a reply dropped without either answers nothing.
class CallReply {
 public:
  virtual ~CallReply() = default;
  // Only `origin` (the caller's own) may read the answer; absent: no page can.
  // The answer is the backend's to keep, so a large body is never copied.
  virtual void finish(CallAnswer answer, const std::optional<std::string>& origin) = 0;
  // The page sees a failed request and learns nothing else.
  virtual void refuse() = 0;
};

// The core's side, called by the backend on the run loop's thread.
class PlatformHost {
 public:
  virtual ~PlatformHost() = default;
  // Every event of a page window, `event::Destroyed` last.
  virtual void windowEvent(std::string_view label, const WindowEvent& event) = 0;
  // The web view `label` shows a new document.
  virtual void pageCommitted(std::string_view label, PageId page) = 0;
  // A document is gone: another one was committed in its web view, its web
  // process ended, or its web view closed.
  virtual void pageGone(PageId page) = 0;
  // The web view of window `label` could not be set up after its window was
  // created (its engine reports such failures later, on the loop): the run
  // ends as a window that cannot be created ends it, with a fatal error.
  virtual void webviewFailed(std::string_view label, const Error& error) = 0;
  // A call from a page; `reply` answers it, now or later.
  virtual void call(PageCall call, std::unique_ptr<CallReply> reply) = 0;
  // Another launch of this application asked for it.
  virtual void activated() = 0;
  // The user chose the menu item `item` (never a predefined one).
  virtual void menuActivated(MenuKey item) = 0;
  // The user clicked a tray icon.
  virtual void trayClicked(const TrayClick& click) = 0;
};

struct PlatformSettings {
  // The application's identifier: names its browsing-data folder and keeps
  // one client per user.
  std::string identifier;
  // The name the desktop shows for the application.
  std::optional<std::string> displayName;
  // The program's version, for the diagnostics page.
  std::string version;
  // The application's own site. Its host alone trusts `trustedCertificatePem`
  // (when non-empty) on top of the system's trust.
  std::optional<Url> frontendUrl;
  std::string_view trustedCertificatePem;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Another launch of this application runs for this user and has been asked
  // to bring its window forward: this one ends without opening a window.
  virtual bool handedOver() const = 0;

  // Adds `source` at the start of every page and frame of every web view
  // created after this, after the scripts added before it.
  virtual void addPageScript(std::string source) = 0;

  // A page window from its record, showing `page`, focused; its web view
  // bears the record's label.
  virtual Result<void> createWindow(const WindowRecord& record, const Url& page, const IconImage& icon) = 0;
  // Destroys the window; its `Destroyed` event follows.
  virtual void closeWindow(std::string_view label) = 0;
  // Brings the window to the front of the desktop.
  virtual void presentWindow(std::string_view label) = 0;
  // The windows and web views as the window and webview commands see them.
  virtual NativeWindows& windows() = 0;
  // Menu bars, popup menus and tray icons, as the menu and tray commands show them.
  virtual NativeMenus& menus() = 0;

  // Runs `script` in the top document of the web view that shows `page`;
  // nothing when none does.
  virtual void evaluate(PageId page, const std::string& script) = 0;

  // Runs the loop on the calling thread: `ready` first, then events, until
  // quitLoop().
  virtual void runLoop(std::function<void()> ready) = 0;
  virtual void quitLoop() = 0;
};

// Opens the windowing system and the web engine. An error means the
// application cannot be built here.
Result<std::unique_ptr<Platform>> startPlatform(const PlatformSettings& settings, PlatformHost& host);

// The platform's services for the built-in families.
std::unique_ptr<KnownFolders> makeKnownFolders();
std::unique_ptr<ImageDecoder> makeImageDecoder();
// How this copy of the application was installed ("deb"); unset when it runs
// from a build tree or a plain copy.
std::optional<std::string> bundleTypeOfThisProcess(std::string_view packageName);

}  // namespace wshell
