#include "shell/core/user_policy.h"

#include <algorithm>
#include <array>
#include <optional>

namespace wshell {
namespace {

// A rule's condition on one field of the request: a value or anything.
template <typename T>
using Match = std::optional<T>;
constexpr std::nullopt_t kAny = std::nullopt;

struct Rule {
  RequestKind kind;
  Match<Requester> requester;
  Match<Place> place;
  Match<Gesture> gesture;
  UserAction action;
  Match<Carries> carries = kAny;
};

// Permissions by kind and whose document asks, wherever it sits in the page;
// a kind or requester without a row is denied.
struct PermissionRule {
  PermissionKind permission;
  Requester requester;
};

using K = RequestKind;
using A = UserAction;

// The first rule that matches decides; a kind whose rules all miss is refused.
// Key chords, permissions and menu items are decided by their own field below.
constexpr std::array kRules{
    // The service's documents download at will; anyone else needs the user's
    // click or key in the document that starts the download, once.
    Rule{K::Download, Requester::Service, kAny, kAny, A::Allow},
    Rule{K::Download, Requester::Foreign, kAny, Gesture::User, A::Allow},
    Rule{K::Print, Requester::Service, kAny, kAny, A::Allow},
    // The password dialog for the service's host and port alone: another
    // server asking for it is a phishing path.
    Rule{K::Authentication, Requester::Service, kAny, kAny, A::Allow},
    // The proxy is the office's network, chosen by the user's system and by
    // no page: its dialog is the user's, whoever's request met it. The
    // engine keeps what the user typed for the run, so one dialog per run
    // and proxy, and asks again after a password the proxy refused.
    Rule{K::ProxyAuthentication, kAny, kAny, kAny, A::Allow},
    // Every window stays the service's one window; links meant for a new one
    // reach the default browser through the page script and the link command.
    Rule{K::NewWindow, kAny, kAny, kAny, A::Refuse},
    // Never bypassable; the service's page says why instead of going blank.
    Rule{K::CertificateError, Requester::Service, Place::Top, kAny, A::ShowErrorPage},
    Rule{K::LoadFailure, Requester::Service, Place::Top, kAny, A::ShowErrorPage},
    // A frame's failure stays the engine's page inside the frame.
    Rule{K::LoadFailure, kAny, kAny, kAny, A::Allow},
    Rule{K::ProcessGone, kAny, kAny, kAny, A::RecoverProcess},
    // The error page and its retry belong to the failure that brought them
    // up; a history entry of it, reached again, would restart the retry of a
    // page that has long loaded.
    Rule{K::ErrorPageNavigation, kAny, kAny, kAny, A::Refuse},
    // History keeps the top document within the service, whoever takes the
    // step: the user's key, the page's history.back(), a frame's history.go()
    // on the joint history. A frame's own entries are the frame's.
    Rule{K::HistoryStep, Requester::Service, kAny, kAny, A::Allow},
    Rule{K::HistoryStep, Requester::Foreign, Place::Frame, kAny, A::Allow},
    // The window's drag events tell which files are dragged where: the
    // service's pages hear them, of drags that carry files.
    Rule{K::WindowDrag, Requester::Service, kAny, kAny, A::Allow, Carries::Files},
};

constexpr std::array kPermissionRules{
    // The service notifies without asking, and no prompt ever shows.
    PermissionRule{PermissionKind::Notifications, Requester::Service},
    // The service's pages, top and frames, reach the print service on this
    // computer (or the office's network) with no prompt; no other origin
    // reaches either.
    PermissionRule{PermissionKind::LocalNetwork, Requester::Service},
};

template <typename T>
bool matches(const Match<T>& condition, T value) {
  return !condition || *condition == value;
}

UserAction chordAction(KeyCommand command, Requester requester) {
  switch (command) {
    case KeyCommand::None: return A::Allow;  // the page's own key
    case KeyCommand::Reload: return A::Reload;
    case KeyCommand::ZoomIn: return A::ZoomIn;
    case KeyCommand::ZoomOut: return A::ZoomOut;
    case KeyCommand::ZoomReset: return A::ZoomReset;
    case KeyCommand::Back: return A::Back;
    case KeyCommand::Forward: return A::Forward;
    // The print dialog is the service's, as its window.print() is; on
    // another page the key does nothing.
    case KeyCommand::Print: return requester == Requester::Service ? A::Print : A::Refuse;
    // What a desk tells support, on any page.
    case KeyCommand::Diagnostics: return A::ShowDiagnostics;
  }
  return A::Allow;
}

UserAction menuItemAction(MenuItemKind item, bool debugBuild) {
  switch (item) {
    case MenuItemKind::Ordinary: return A::Allow;
    // A second window, or a file put where the user never chose.
    case MenuItemKind::OpenInNewWindow:
    case MenuItemKind::SaveToDisk: return A::Refuse;
    case MenuItemKind::Inspect: return debugBuild ? A::Allow : A::Refuse;
  }
  return A::Refuse;
}

}  // namespace

UserAction decide(const UserRequest& request, bool debugBuild) {
  switch (request.kind) {
    case K::KeyChord: return chordAction(request.command, request.requester);
    case K::ContextMenuItem: return menuItemAction(request.item, debugBuild);
    case K::Permission:
      return std::any_of(kPermissionRules.begin(), kPermissionRules.end(),
                         [&](const PermissionRule& rule) {
                           return rule.permission == request.permission && rule.requester == request.requester;
                         })
                 ? A::Allow
                 : A::Refuse;
    default: break;
  }
  const auto rule = std::find_if(kRules.begin(), kRules.end(), [&](const Rule& r) {
    return r.kind == request.kind && matches(r.requester, request.requester) && matches(r.place, request.place) &&
           matches(r.gesture, request.gesture) && matches(r.carries, request.carries);
  });
  return rule == kRules.end() ? A::Refuse : rule->action;
}

std::string_view name(RequestKind kind) {
  switch (kind) {
    case K::Download: return "download";
    case K::Print: return "print";
    case K::Authentication: return "authentication";
    case K::ProxyAuthentication: return "proxy authentication";
    case K::Permission: return "permission";
    case K::KeyChord: return "key chord";
    case K::ContextMenuItem: return "context-menu item";
    case K::NewWindow: return "new window";
    case K::CertificateError: return "certificate error";
    case K::LoadFailure: return "load failure";
    case K::ProcessGone: return "process gone";
    case K::ErrorPageNavigation: return "error page navigation";
    case K::HistoryStep: return "history step";
    case K::WindowDrag: return "window drag";
  }
  return "unknown";
}

std::string_view name(UserAction action) {
  switch (action) {
    case A::Allow: return "allow";
    case A::Refuse: return "refuse";
    case A::Reload: return "reload";
    case A::ZoomIn: return "zoom in";
    case A::ZoomOut: return "zoom out";
    case A::ZoomReset: return "zoom reset";
    case A::Back: return "back";
    case A::Forward: return "forward";
    case A::Print: return "print";
    case A::ShowErrorPage: return "show error page";
    case A::RecoverProcess: return "recover process";
    case A::ShowDiagnostics: return "show diagnostics";
  }
  return "unknown";
}

Gesture GestureLedger::take(const std::string& document) {
  return m_gestures.erase(document) > 0 ? Gesture::User : Gesture::None;
}

}  // namespace wshell
