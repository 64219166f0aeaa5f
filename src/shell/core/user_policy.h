// What a page may make the window do, decided once for every backend. A
// backend turns each request its engine raises (a download starting, a print
// dialog, a password dialog, a permission prompt, a key chord, a context-menu
// item, a window.open, a certificate error, a failed load, a process that
// ended) into a UserRequest, asks decide(), and carries out the action. It
// decides nothing itself.
//
// Requests are judged by who made them: the document (top or frame) that
// started them and whether the user's click or key in that document is behind
// them, never by the address they lead to alone. A frame of another origin can
// point a download at the service's own address.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace wshell {

enum class RequestKind {
  Download,
  Print,
  Authentication,       // an HTTP server asks for a password
  // The proxy the user's system chose for a request asks for a password, as
  // the engine reports it (never guessed from a host name).
  ProxyAuthentication,
  Permission,
  KeyChord,
  ContextMenuItem,
  NewWindow,
  CertificateError,
  LoadFailure,
  ProcessGone,
  // A navigation into the shell's own error page that the shell did not
  // start itself: a page's history.back() or go(), from any frame.
  ErrorPageNavigation,
  // A step back or forward through the history of a document, whoever asks
  // (the user's Alt+Left, a page's history.back() from the top or a frame);
  // the requester is the entry it leads to.
  HistoryStep,
  // Something dragged over the window, heard by the page's listeners of the
  // window's drag events; the requester is the page shown.
  WindowDrag,
};

// Whose document made the request: the service's origin (ServiceOrigin), or
// any other, opaque and sandboxed documents included. For Authentication it
// is whether the asking server is the service's host and port.
enum class Requester { Service, Foreign };
enum class Place { Top, Frame };
// The user's click or key in the requesting document, not yet used up by an
// earlier request (GestureLedger).
enum class Gesture { None, User };

// LocalNetwork: a document's requests to this computer (loopback) or to the
// local network, which an engine may hold back for a permission: how the
// service's pages reach a print service on the same computer.
enum class PermissionKind { Notifications, LocalNetwork, Other };

// What a key chord (user_services_base.h) asks of the shell.
enum class KeyCommand {
  None,
  Reload,    // F5, Ctrl+R
  ZoomIn,    // Ctrl+plus, Ctrl+wheel up
  ZoomOut,   // Ctrl+minus, Ctrl+wheel down
  ZoomReset, // Ctrl+0
  Back,      // Alt+Left
  Forward,   // Alt+Right
  Print,     // Ctrl+P
  Diagnostics,  // Ctrl+Shift+Alt+D
};

// What a drag carries: the window's drag events are about files.
enum class Carries { Nothing, Files };

// Context-menu items by what they would do.
enum class MenuItemKind {
  Ordinary,          // copy, paste, select all, reload, ...
  OpenInNewWindow,   // a link, frame, image or media in a second window
  SaveToDisk,        // a link, image or media downloaded to a place never chosen
  Inspect,           // the web inspector
};

struct UserRequest {
  RequestKind kind;
  Requester requester = Requester::Foreign;
  Place place = Place::Top;
  Gesture gesture = Gesture::None;
  PermissionKind permission = PermissionKind::Other;  // for Permission
  KeyCommand command = KeyCommand::None;              // for KeyChord
  Carries carries = Carries::Nothing;                 // for WindowDrag
  MenuItemKind item = MenuItemKind::Ordinary;         // for ContextMenuItem
};

enum class UserAction {
  Allow,          // the engine goes on: its dialog, its menu item, the download saved
  Refuse,         // cancelled, denied or removed, without a word to the page
  Reload,         // the page again (on the error page: the failed page again)
  ZoomIn,
  ZoomOut,
  ZoomReset,
  Back,           // a step back in history (HistoryStep decides where it may lead)
  Forward,        // a step forward in history (likewise)
  Print,          // the engine's print dialog for the page, one at a time
  ShowErrorPage,  // the shell's own error page, with "重试 / Retry"
  RecoverProcess, // ProcessRecovery says: reload, or the error page after repeated ends
  ShowDiagnostics, // the shell's own diagnostics page
};

// `debugBuild`: the inspector stays in the context menu of builds that are
// debugged; release builds drop it.
UserAction decide(const UserRequest& request, bool debugBuild);

#ifdef NDEBUG
inline constexpr bool kDebugBuild = false;
#else
inline constexpr bool kDebugBuild = true;
#endif
inline UserAction decide(const UserRequest& request) { return decide(request, kDebugBuild); }

std::string_view name(RequestKind kind);
std::string_view name(UserAction action);

// The user's gestures per document, each good for one request: a click in a
// frame lets that frame download once, not again and again. A backend notes a
// gesture when its engine reports one and takes it when a request from the
// same document arrives. Documents are named by the backend (a frame id, a
// page id and frame name): any text that tells them apart.
class GestureLedger {
 public:
  // A document holds one gesture at most: a storm of clicks grants no stock
  // of downloads.
  void note(const std::string& document) { m_gestures.insert(document); }
  Gesture take(const std::string& document);
  void forget(const std::string& document) { m_gestures.erase(document); }

 private:
  std::set<std::string> m_gestures;
};

}  // namespace wshell
