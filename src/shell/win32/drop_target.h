// Files dragged onto a page window: the shell's own OLE drop target on the
// window, reporting the shell's drag events (enter, over, drop, leave) with
// the dragged files as paths and positions in physical pixels of the
// window's client area.
//
// Why a target of the shell's own rather than the engine's: WebView2 hosted
// in a window (a controller, not a composition controller) takes external
// drops into the page itself and tells the host nothing, neither the drag
// nor the files' paths; its only way to hand files over is a page script
// posting them (postMessageWithAdditionalObjects), which gives a drop's
// files but no drag coming in, moving or leaving, and leaves the events to
// what a page's script does. Forwarding the drag to the page from a host's
// target (ICoreWebView2CompositionController3's DragEnter/DragOver/Drop) is
// only for a web view hosted as a visual, which this shell does not use. So
// the engine's external drop is turned off (AllowExternalDrop, which the
// engine sets when it makes the controller), the drag falls through the web
// view to this target, and the window's events come from the system's own
// drag, as on Linux. The price: an external drop reaches the page only
// through the shell's events, not as an HTML5 drop; drags inside the page
// are not external and stay the page's.
#pragma once

#include <windows.h>
#include <oleidl.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/core/events.h"
#include "shell/win32/com_ptr.h"

namespace wshell::win32 {

// The local paths in a data object's CF_HDROP, in its order; none when it
// carries no files.
std::vector<std::string> droppedPaths(IDataObject* data);

// The thread's OLE session (drag and drop, the clipboard), for the life of
// the object. The run loop's thread holds one while windows exist.
class OleSession {
 public:
  OleSession() : m_entered(SUCCEEDED(OleInitialize(nullptr))) {}
  ~OleSession() {
    if (m_entered) OleUninitialize();
  }
  OleSession(const OleSession&) = delete;
  OleSession& operator=(const OleSession&) = delete;

 private:
  bool m_entered;
};

// The drop target of one window, registered while the object lives. Nothing
// is reported after it goes, even while OLE still holds the target.
class DropRegistration {
 public:
  using Sink = std::function<void(const WindowEvent&)>;

  // Registers on `window` (which outlives the registration); a window that
  // cannot take one (no OLE session on this thread) simply reports no drags.
  DropRegistration(HWND window, Sink sink);
  ~DropRegistration();
  DropRegistration(const DropRegistration&) = delete;
  DropRegistration& operator=(const DropRegistration&) = delete;

  class Target;

 private:
  HWND m_window;
  ComPtr<Target> m_target;
  bool m_registered = false;
};

}  // namespace wshell::win32
