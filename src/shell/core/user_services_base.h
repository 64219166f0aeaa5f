// The half of what the window offers beyond the page that is the same on
// every platform, written once: the shell's error page (when it shows, its
// retry every kRetrySeconds, at once when the network is back, reload as
// retry, a certificate error or processes that kept ending waiting for the
// user), the recovery of a page whose engine process ended, the key chords
// over neutral key names and the zoom steps they walk, the user's gestures
// each good for one download of the document they went to, the steps
// through history a request may take, one print dialog at a time, and the
// shell's diagnostics page (when it opens, what it shows, where its
// "返回 / Back" returns) with the run's incidents it lists. Every decision
// is the user policy's (user_policy.h).
//
// A backend derives its per-window services from UserServicesBase and
// completes it with the hooks below (the `*Impl` members), which only move
// platform facts: what the top document is, loading and reloading it,
// showing the error page, a timer, the zoom level, a step through history,
// the print dialog. It reports what its engine tells (a load that failed, a
// document committed, the network back, a process ended, a key, a
// navigation with the user's gesture, a download, a print request) to the
// base's members and carries out nothing the base did not ask for.
//
// DragGate does the same for the drags over a page window: the backend
// reports each step its toolkit tells, the gate says which the page hears.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/diagnostics.h"
#include "shell/core/events.h"
#include "shell/core/process_recovery.h"
#include "shell/core/user_policy.h"
#include "shell/core/user_services.h"

namespace wshell {

// ---- Key chords ------------------------------------------------------------

// Keys by what they are, whatever the toolkit calls them: a backend maps
// its key codes here (the keypad's plus, minus and 0 as the main ones).
enum class Key { Other, F5, R, P, D, Plus, Equal, Minus, Zero, Left, Right };

// A key with the modifiers held. Modifiers beyond these (Super, Meta)
// make the chord none of the shell's.
struct KeyChord {
  Key key = Key::Other;
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool other = false;
};

// The one table of the shell's chords: F5 and Ctrl+R reload, Ctrl+plus (also
// with Shift, since plus is Shift+equal on most layouts; never with Alt,
// since Ctrl+Alt is AltGr on Windows, which types characters), Ctrl+minus
// and Ctrl+0 zoom, Alt+Left and Alt+Right step through history, Ctrl+P
// prints, Ctrl+Shift+Alt+D opens the diagnostics page. Every other chord is
// the page's (KeyCommand::None).
KeyCommand commandOf(const KeyChord& chord);

// ---- Drags over a page window ------------------------------------------------

// The steps of a drag as a toolkit tells them.
enum class DragStep { Enter, Over, Drop, Leave };
// The step a page script names ("enter", "over", "drop", "leave").
std::optional<DragStep> dragStepNamed(std::string_view name);

// Which drags over a page window its page hears as the window's drag
// events (decide(): the service's pages, drags that carry files): a drag
// goes from its enter to its drop or leave, a drop without files is none,
// and a drag that entered is over when the page changes.
class DragGate {
 public:
  using Sink = std::function<void(const WindowEvent&)>;
  explicit DragGate(Sink sink) : m_sink(std::move(sink)) {}

  // One step; `page` is whose the page shown is, `carries` what the drag
  // carries (as the toolkit can tell it on Enter: an engine may show the
  // files themselves only on Drop), `paths` the files known so far (Enter
  // and Drop), `position` in physical pixels of the window's client area.
  void step(DragStep step, Requester page, Carries carries, std::vector<std::string> paths = {},
            PhysicalPosition position = {});
  // The page changed: a drag under way is over for it, without a word.
  void pageChanged() { m_entered = false; }
  // Nothing more is reported.
  void disconnect() { m_sink = nullptr; }

 private:
  Sink m_sink;
  bool m_entered = false;
};

// ---- The user services of one web view ----------------------------------------

class UserServicesBase {
 public:
  virtual ~UserServicesBase() = default;
  UserServicesBase(const UserServicesBase&) = delete;
  UserServicesBase& operator=(const UserServicesBase&) = delete;

  const ServiceOrigin& service() const { return m_service; }
  // Whose the top document is: the requester of what the engine raises for
  // the page without naming a frame. The error page is the shell's, never
  // the service's.
  Requester topRequester() const;

  // --- The error page ---
  // A load of the top document at `uri` failed so: true when the error page
  // shows for it, false when the failure stays the engine's.
  bool loadFailed(std::string_view uri, LoadFailure failure);
  // A new top document committed; `errorPage` whether it is the shell's
  // error page, `diagnosticsPage` whether its diagnostics page.
  void committed(bool errorPage, bool diagnosticsPage = false);
  // The system says the network is back.
  void networkBack();
  // The retry timer fired.
  void retryDue();
  // The page's "重试 / Retry" link; F5 on the error page.
  void retry();
  bool errorPageShowing() const { return m_showing; }
  // The shell is loading its error page itself: the one way in.
  bool errorPageOpening() const { return m_opening; }
  // A navigation into the error page that the shell did not start (a page's
  // history) may go on: never, unless the shell is opening it.
  bool mayEnterErrorPage() const;
  LoadFailure errorPageFailure() const { return m_failure.value_or(LoadFailure::Network); }
  const std::string& failedUri() const { return m_failedUri; }

  // --- The diagnostics page ---
  // Ctrl+Shift+Alt+D on any page, the error page's "诊断信息 / Diagnostics",
  // F5 on the page itself: the page with the facts as they are now.
  void openDiagnostics();
  // Its "返回 / Back": the error page again when it showed, else the page
  // that was shown (a web address), else the start page.
  void diagnosticsBack();
  bool diagnosticsShowing() const { return m_diagnosticsShowing; }
  // The shell is loading the page itself: the one way in.
  bool mayEnterDiagnostics() const { return m_diagnosticsOpening; }
  // What the page shows, copies and saves; null before it first opens.
  const DiagnosticsReport* diagnosticsReport() const { return m_report ? &*m_report : nullptr; }

  // --- An ended process ---
  // The engine's process behind the page ended (`end`, as far as the engine
  // tells): Reload when the backend brings the page back by itself,
  // ShowErrorPage when it kept ending (then showProcessGone, once the
  // backend can show a page again).
  Recovery processEnded(ProcessEnd end = ProcessEnd::Other);
  // The error page for processes that kept ending; its Retry loads
  // `uri` (the failed page's, if the error page showed already).
  void showProcessGone(std::string uri);

  // --- Keys, zoom, history ---
  // A key pressed while the page has the keyboard: true when the shell
  // took it (the page does not see it), false when it is the page's.
  bool keyPressed(const KeyChord& chord);
  // Ctrl+wheel, or the engine's own zoom gesture: one step of the core's.
  void zoomStep(ZoomDirection direction);
  // A step of the top document's history to `target` (its entry's address)
  // may go on; anyone's step, the user's keys included.
  bool historyStepAllowed(std::string_view target, Place place = Place::Top) const;

  // --- Gestures and downloads ---
  // The user's click or key went to `document` (a name of the backend's
  // that tells documents apart: the same one for the same document).
  void noteGesture(const std::string& document) { m_gestures.note(document); }
  // A response of `document` was shown as a page: the gesture is used up.
  void forgetGesture(const std::string& document) { m_gestures.forget(document); }
  // A download `document` started: allowed, taking its gesture, or refused.
  bool downloadAllowed(Requester requester, Place place, const std::string& document);

  // --- Print ---
  // The page asked for the print dialog (window.print(), the context menu's
  // print): true when it opens. One dialog at a time.
  bool printRequested(Requester requester);
  // The dialog that printRequested or Ctrl+P opened has closed.
  void printClosed() { m_printing = false; }

 protected:
  // `recovery` counts the ends of the page's processes and `diagnostics`
  // keeps the run's incidents; both outlive these services (a backend may
  // make them anew with a new web view).
  UserServicesBase(const ServiceOrigin& service, ProcessRecovery& recovery, RunDiagnostics& diagnostics)
      : m_service(service), m_recovery(recovery), m_diagnostics(diagnostics) {}

  // --- The hooks a backend completes the base with ---

  // The address of the top document now (empty when none).
  virtual std::string topAddressImpl() const = 0;
  // Loads `uri` in the top document.
  virtual void loadImpl(const std::string& uri) = 0;
  virtual void reloadImpl() = 0;
  // A load of the top document is under way.
  virtual bool loadingImpl() const = 0;
  // Brings up the error page for errorPageFailure(), whose Retry loads
  // failedUri(): loads it, or shows it again (`newCause`: for a cause it
  // did not show before, or in a new process).
  virtual void showErrorPageImpl(bool newCause) = 0;
  // Calls retryDue() every `seconds` until stopRetryTimerImpl().
  virtual void startRetryTimerImpl(unsigned seconds) = 0;
  virtual void stopRetryTimerImpl() = 0;
  virtual double zoomImpl() const = 0;
  virtual void setZoomImpl(double level) = 0;
  // Takes one step back or forward through the top document's history
  // (where a step may lead is asked through historyStepAllowed).
  virtual void goImpl(bool forward) = 0;
  // Opens the engine's print dialog for the page; true when it did and
  // will tell printClosed(), false when the engine opens its own for the
  // key (which then goes on to it).
  virtual bool openPrintDialogImpl() = 0;
  // Loads the diagnostics page for diagnosticsReport().
  virtual void showDiagnosticsImpl() = 0;

 private:
  void present(std::string failedUri, LoadFailure failure);
  bool retriesItself() const;
  void carryOut(UserAction action);

  const ServiceOrigin& m_service;
  ProcessRecovery& m_recovery;
  RunDiagnostics& m_diagnostics;
  GestureLedger m_gestures;
  std::string m_failedUri;
  std::optional<LoadFailure> m_failure;
  bool m_showing = false;
  bool m_opening = false;
  bool m_printing = false;
  std::optional<DiagnosticsReport> m_report;
  bool m_diagnosticsShowing = false;
  bool m_diagnosticsOpening = false;
  // Where the diagnostics page's Back goes: the error page, or this address.
  bool m_backToErrorPage = false;
  std::string m_backUri;
};

}  // namespace wshell
