#include "shell/core/user_services_base.h"

#include <utility>

namespace wshell {

KeyCommand commandOf(const KeyChord& chord) {
  if (chord.other) return KeyCommand::None;
  const bool none = !chord.control && !chord.shift && !chord.alt;
  const bool onlyControl = chord.control && !chord.shift && !chord.alt;
  const bool onlyAlt = chord.alt && !chord.control && !chord.shift;
  switch (chord.key) {
    case Key::F5: return none ? KeyCommand::Reload : KeyCommand::None;
    case Key::R: return onlyControl ? KeyCommand::Reload : KeyCommand::None;
    case Key::P: return onlyControl ? KeyCommand::Print : KeyCommand::None;
    case Key::Plus:
    case Key::Equal: return chord.control && !chord.alt ? KeyCommand::ZoomIn : KeyCommand::None;
    case Key::Minus: return onlyControl ? KeyCommand::ZoomOut : KeyCommand::None;
    case Key::Zero: return onlyControl ? KeyCommand::ZoomReset : KeyCommand::None;
    case Key::Left: return onlyAlt ? KeyCommand::Back : KeyCommand::None;
    case Key::Right: return onlyAlt ? KeyCommand::Forward : KeyCommand::None;
    case Key::D: return chord.control && chord.shift && chord.alt ? KeyCommand::Diagnostics : KeyCommand::None;
    case Key::Other: break;
  }
  return KeyCommand::None;
}

std::optional<DragStep> dragStepNamed(std::string_view name) {
  if (name == "enter") return DragStep::Enter;
  if (name == "over") return DragStep::Over;
  if (name == "drop") return DragStep::Drop;
  if (name == "leave") return DragStep::Leave;
  return std::nullopt;
}

void DragGate::step(DragStep step, Requester page, Carries carries, std::vector<std::string> paths,
                    PhysicalPosition position) {
  if (!m_sink) return;
  // A step the page may not hear changes nothing of a drag under way.
  if (decide({.kind = RequestKind::WindowDrag, .requester = page, .carries = carries}) != UserAction::Allow) return;
  switch (step) {
    case DragStep::Enter:
      m_entered = true;
      m_sink(event::DragEnter{std::move(paths), position});
      break;
    case DragStep::Over:
      if (m_entered) m_sink(event::DragOver{position});
      break;
    case DragStep::Drop:
      // A drop that brings no files is none: the drag goes on.
      if (!m_entered || paths.empty()) return;
      m_entered = false;
      m_sink(event::DragDrop{std::move(paths), position});
      break;
    case DragStep::Leave:
      if (!std::exchange(m_entered, false)) return;
      m_sink(event::DragLeave{});
      break;
  }
}

Requester UserServicesBase::topRequester() const {
  return m_showing ? Requester::Foreign : m_service.requester(topAddressImpl());
}

// ---- The error page ---------------------------------------------------------

bool UserServicesBase::loadFailed(std::string_view uri, LoadFailure failure) {
  // The policy gives the shell's page to the service's own pages; what any
  // other top-level page does on failure is the engine's business.
  const UserRequest failed{.kind = failure == LoadFailure::Certificate ? RequestKind::CertificateError
                                                                       : RequestKind::LoadFailure,
                           .requester = m_service.requester(uri),
                           .place = Place::Top};
  m_diagnostics.incidents().loadFailed(failure, uri);
  if (uri.empty() || decide(failed) != UserAction::ShowErrorPage) return false;
  present(std::string(uri), failure);
  return true;
}

void UserServicesBase::present(std::string failedUri, LoadFailure failure) {
  const bool newCause = m_failure != failure || failure == LoadFailure::ProcessGone;
  m_failedUri = std::move(failedUri);
  m_failure = failure;
  m_opening = !m_showing || newCause;
  showErrorPageImpl(newCause);
}

void UserServicesBase::committed(bool errorPage, bool diagnosticsPage) {
  m_showing = errorPage;
  m_opening = false;
  m_diagnosticsShowing = diagnosticsPage;
  m_diagnosticsOpening = false;
  stopRetryTimerImpl();
  if (retriesItself()) startRetryTimerImpl(kRetrySeconds);
}

bool UserServicesBase::retriesItself() const {
  // A certificate is mended only by a change of network; processes that
  // kept ending, and a proxy's sign-in, wait for the user.
  return m_showing && m_failure && retriesOnTimer(*m_failure);
}

void UserServicesBase::networkBack() {
  if (m_showing && m_failure && retriesOnNetwork(*m_failure)) retry();
}

void UserServicesBase::retryDue() {
  // A retry under way is waited for; one that fails leaves the error page.
  if (retriesItself() && !loadingImpl()) retry();
}

void UserServicesBase::retry() {
  if (!m_failedUri.empty()) loadImpl(m_failedUri);
}

bool UserServicesBase::mayEnterErrorPage() const {
  return m_opening || decide({.kind = RequestKind::ErrorPageNavigation}) == UserAction::Allow;
}

// ---- An ended process -----------------------------------------------------------

Recovery UserServicesBase::processEnded(ProcessEnd end) {
  m_diagnostics.incidents().processEnded(end, m_showing ? m_failedUri : topAddressImpl());
  if (decide(UserRequest{.kind = RequestKind::ProcessGone}) != UserAction::RecoverProcess) return Recovery::Reload;
  return m_recovery.ended();
}

void UserServicesBase::showProcessGone(std::string uri) {
  // The page that kept ending, whoever's it is: the error page's Retry
  // loads it again.
  present(m_showing ? m_failedUri : std::move(uri), LoadFailure::ProcessGone);
}

// ---- The diagnostics page -----------------------------------------------------------

void UserServicesBase::openDiagnostics() {
  if (!m_diagnosticsShowing) {
    m_backToErrorPage = m_showing;
    m_backUri = m_showing ? std::string() : topAddressImpl();
  }
  m_report = m_diagnostics.gather();
  m_diagnosticsOpening = true;
  showDiagnosticsImpl();
}

void UserServicesBase::diagnosticsBack() {
  if (!m_diagnosticsShowing) return;
  if (m_backToErrorPage && m_failure) {
    m_opening = true;
    showErrorPageImpl(false);
    return;
  }
  const auto back = UrlView::parse(m_backUri);
  if (back && (equalsIgnoringAsciiCase(back->scheme, "https") || equalsIgnoringAsciiCase(back->scheme, "http"))) {
    loadImpl(m_backUri);
  } else if (const auto& start = m_diagnostics.program().startPage) {
    loadImpl(start->str());
  }
}

// ---- Keys, zoom, history ------------------------------------------------------------

bool UserServicesBase::keyPressed(const KeyChord& chord) {
  const KeyCommand command = commandOf(chord);
  if (command == KeyCommand::None) return false;
  const UserAction action =
      decide({.kind = RequestKind::KeyChord, .requester = topRequester(), .gesture = Gesture::User,
              .command = command});
  switch (action) {
    case UserAction::Allow: return false;
    case UserAction::Print:
      if (m_printing) return true;  // one dialog at a time
      m_printing = true;
      if (openPrintDialogImpl()) return true;
      m_printing = false;
      return false;
    default: carryOut(action); return true;
  }
}

void UserServicesBase::carryOut(UserAction action) {
  switch (action) {
    case UserAction::Reload:
      // A reload of the error page is a retry of the page that failed; of
      // the diagnostics page, its facts anew.
      if (m_showing) {
        retry();
      } else if (m_diagnosticsShowing) {
        openDiagnostics();
      } else {
        reloadImpl();
      }
      break;
    case UserAction::ZoomIn: zoomStep(ZoomDirection::In); break;
    case UserAction::ZoomOut: zoomStep(ZoomDirection::Out); break;
    case UserAction::ZoomReset: setZoomImpl(kDefaultZoom); break;
    case UserAction::Back: goImpl(false); break;
    case UserAction::Forward: goImpl(true); break;
    case UserAction::ShowDiagnostics: openDiagnostics(); break;
    // What a key cannot ask for, or asks for nothing.
    case UserAction::Allow:
    case UserAction::Refuse:
    case UserAction::Print:
    case UserAction::ShowErrorPage:
    case UserAction::RecoverProcess: break;
  }
}

void UserServicesBase::zoomStep(ZoomDirection direction) { setZoomImpl(nextZoom(zoomImpl(), direction)); }

bool UserServicesBase::historyStepAllowed(std::string_view target, Place place) const {
  return decide({.kind = RequestKind::HistoryStep, .requester = m_service.requester(target), .place = place}) ==
         UserAction::Allow;
}

// ---- Gestures, downloads, print ----------------------------------------------------------

bool UserServicesBase::downloadAllowed(Requester requester, Place place, const std::string& document) {
  // Judged by the document that started it, whatever address it fetches:
  // a frame of another origin can name an address of the service.
  const UserRequest request{
      .kind = RequestKind::Download, .requester = requester, .place = place, .gesture = m_gestures.take(document)};
  return decide(request) == UserAction::Allow;
}

bool UserServicesBase::printRequested(Requester requester) {
  if (m_printing || decide({.kind = RequestKind::Print, .requester = requester, .place = Place::Top}) !=
                        UserAction::Allow)
    return false;
  m_printing = true;
  return true;
}

}  // namespace wshell
