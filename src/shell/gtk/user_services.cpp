#include "shell/gtk/user_services.h"

#include <gdk/gdkkeysyms.h>

#include <cstring>
#include <utility>

#include "shell/core/platform.h"
#include "shell/gtk/diagnostics_page.h"
#include "shell/gtk/download_bar.h"
#include "shell/gtk/error_page.h"

namespace wshell::gtk {
namespace {

constexpr const char* kServicesKey = "wshell-window-services";

// The page keeps at least this height, in logical pixels, whatever the
// download bar shows: half the window's smallest height.
constexpr int kMinimumPageHeight = 300;

// Context-menu entries by what they would do, for the policy.
MenuItemKind menuItemKind(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW: return MenuItemKind::OpenInNewWindow;
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK: return MenuItemKind::SaveToDisk;
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: return MenuItemKind::Inspect;
    default: return MenuItemKind::Ordinary;
  }
}

// A key as the core's chord table knows it.
KeyChord chordOf(const GdkEventKey* key) {
  const auto modifiers = key->state & gtk_accelerator_get_default_mod_mask();
  KeyChord chord{.control = (modifiers & GDK_CONTROL_MASK) != 0,
                 .shift = (modifiers & GDK_SHIFT_MASK) != 0,
                 .alt = (modifiers & GDK_MOD1_MASK) != 0,
                 .other = (modifiers & ~(GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK)) != 0};
  switch (key->keyval) {
    case GDK_KEY_F5: chord.key = Key::F5; break;
    case GDK_KEY_r:
    case GDK_KEY_R: chord.key = Key::R; break;
    case GDK_KEY_p:
    case GDK_KEY_P: chord.key = Key::P; break;
    case GDK_KEY_d:
    case GDK_KEY_D: chord.key = Key::D; break;
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add: chord.key = Key::Plus; break;
    case GDK_KEY_equal: chord.key = Key::Equal; break;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract: chord.key = Key::Minus; break;
    case GDK_KEY_0:
    case GDK_KEY_KP_0: chord.key = Key::Zero; break;
    case GDK_KEY_Left: chord.key = Key::Left; break;
    case GDK_KEY_Right: chord.key = Key::Right; break;
    default: break;
  }
  return chord;
}

// Content-Disposition: attachment, which the engine saves whatever its type.
bool isAttachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = response == nullptr ? nullptr : webkit_uri_response_get_http_headers(response);
  const char* disposition = headers == nullptr ? nullptr : soup_message_headers_get_one(headers, "Content-Disposition");
  return disposition != nullptr && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

const char* requestUri(WebKitURIRequest* request) {
  const char* uri = request == nullptr ? nullptr : webkit_uri_request_get_uri(request);
  return uri == nullptr ? "" : uri;
}

// The origin of the document that made `request`, as the engine tells it:
// the Referer it sets from that document (the frame that navigated, the
// page that held the link), which no page can set for another origin.
// Empty when the engine sent none (a page that asks for no referrer, a
// data: document): such a request counts as another origin's.
std::string initiatorOrigin(WebKitURIRequest* request) {
  SoupMessageHeaders* headers = request == nullptr ? nullptr : webkit_uri_request_get_http_headers(request);
  const char* referer = headers == nullptr ? nullptr : soup_message_headers_get_one(headers, "Referer");
  if (referer == nullptr) return {};
  auto url = Url::parse(referer);
  return url && url->hierarchical() && !url->host().empty() ? url->origin() : std::string();
}

}  // namespace

// ---- ContextServices --------------------------------------------------------

ContextServices::ContextServices(WebKitWebContext* context, std::optional<Url> start, ProgramFacts program,
                                 std::unique_ptr<DiagnosticsHooks> hooks)
    : m_service(std::move(start)), m_opener(makeSystemOpener()), m_diagnostics(std::move(program), std::move(hooks)) {
  ErrorPage::registerScheme(context);
  m_signals.emplace_back(context, "download-started", G_CALLBACK(onDownloadStarted), this);
  m_signals.emplace_back(context, "initialize-notification-permissions", G_CALLBACK(onInitializeNotifications),
                         this);
}

ContextServices::~ContextServices() = default;

void ContextServices::onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  WindowServices* services = view == nullptr ? nullptr : WindowServices::of(view);
  if (services == nullptr) {
    webkit_download_cancel(download);
    return;
  }
  services->adopt(download);
}

void ContextServices::onInitializeNotifications(WebKitWebContext* context, gpointer self) {
  // The service may notify without asking, if the policy grants it
  // notifications; every other origin is refused when it asks
  // (WindowServices::onPermission).
  const auto& origin = static_cast<ContextServices*>(self)->m_service.origin();
  const UserRequest service{.kind = RequestKind::Permission, .requester = Requester::Service,
                            .permission = PermissionKind::Notifications};
  if (origin.empty() || decide(service) != UserAction::Allow) return;
  CHandle<WebKitSecurityOrigin, webkit_security_origin_unref> allowed(
      webkit_security_origin_new_for_uri(origin.c_str()));
  GList* list = g_list_append(nullptr, allowed.get());
  webkit_web_context_initialize_notification_permissions(context, list, nullptr);
  g_list_free(list);
}

// ---- WindowServices ---------------------------------------------------------

WindowServices::WindowServices(GtkWindow* window, WebKitWebView* view, ContextServices& context)
    : UserServicesBase(context.service(), m_recovery, context.diagnostics()),
      m_context(context),
      m_window(window),
      m_view(GObjectPtr<WebKitWebView>::share(view)),
      m_content(GObjectPtr<GtkWidget>::share(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))),
      m_downloads(std::make_unique<DownloadBar>(context.opener())),
      m_errorPage(std::make_unique<ErrorPage>(view, *this)),
      m_diagnosticsPage(std::make_unique<DiagnosticsPage>(view, *this)) {
  gtk_box_pack_start(GTK_BOX(m_content.get()), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(m_content.get()), m_downloads->widget(), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), m_content.get());
  g_object_set_data(G_OBJECT(view), kServicesKey, this);
  // However many downloads the bar shows, the page keeps its room (the bar
  // shows a bounded number of rows, so the window never grows for it).
  gtk_widget_set_size_request(GTK_WIDGET(view), -1, kMinimumPageHeight);

  // Every frame not of the service is locked out of what the policy refuses it.
  if (!context.service().origin().empty()) {
    CHandle<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(frameLocksScript(context.service().origin()).c_str(),
                               WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                               nullptr, nullptr));
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script.get());
  }

  m_signals.emplace_back(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  m_signals.emplace_back(view, "authenticate", G_CALLBACK(onAuthenticate), this);
  m_signals.emplace_back(view, "print", G_CALLBACK(onPrint), this);
  m_signals.emplace_back(view, "permission-request", G_CALLBACK(onPermission), this);
  m_signals.emplace_back(view, "show-notification", G_CALLBACK(onShowNotification), this);
  m_signals.emplace_back(view, "context-menu", G_CALLBACK(onContextMenu), this);
  m_signals.emplace_back(view, "scroll-event", G_CALLBACK(onScroll), this);
  m_signals.emplace_back(view, "create", G_CALLBACK(onCreate), this);
  m_signals.emplace_back(window, "key-press-event", G_CALLBACK(onKeyPress), this);
}

void WindowServices::setMenuBar(GObjectPtr<GtkWidget> bar, GObjectPtr<GtkAccelGroup> accels) {
  GtkBox* content = GTK_BOX(m_content.get());
  if (m_menuBar) gtk_container_remove(GTK_CONTAINER(content), m_menuBar.get());
  if (m_accels) gtk_window_remove_accel_group(m_window, m_accels.get());
  m_menuBar = std::move(bar);
  m_accels = std::move(accels);
  if (m_menuBar) {
    // The bar takes its height from the top; the web view keeps the rest.
    gtk_box_pack_start(content, m_menuBar.get(), FALSE, FALSE, 0);
    gtk_box_reorder_child(content, m_menuBar.get(), 0);
    gtk_widget_show_all(m_menuBar.get());
  }
  if (m_accels) gtk_window_add_accel_group(m_window, m_accels.get());
}

WindowServices::~WindowServices() {
  m_signals.clear();
  if (g_object_get_data(G_OBJECT(m_view.get()), kServicesKey) == this)
    g_object_set_data(G_OBJECT(m_view.get()), kServicesKey, nullptr);
}

WindowServices* WindowServices::of(WebKitWebView* view) {
  return static_cast<WindowServices*>(g_object_get_data(G_OBJECT(view), kServicesKey));
}

void WindowServices::adopt(WebKitDownload* download) {
  // The engine does not say where in the page the document that started it
  // is; the policy does not ask for downloads.
  const std::string initiator = initiatorOrigin(webkit_download_get_request(download));
  // The diagnostics page's text, on the user's click of its "保存 / Save".
  if (m_diagnosticsPage->claims(download)) {
    noteGesture(kDiagnosticsUri);
    if (downloadAllowed(Requester::Foreign, Place::Top, kDiagnosticsUri)) {
      m_downloads->add(download, kDiagnosticsFileName);
    } else {
      webkit_download_cancel(download);
    }
    return;
  }
  if (!downloadAllowed(service().requester(initiator), Place::Frame, initiator)) {
    webkit_download_cancel(download);
    return;
  }
  m_downloads->add(download);
}

// ---- The base's hooks --------------------------------------------------------

void WindowServices::showErrorPageImpl(bool newCause) { m_errorPage->load(newCause); }

void WindowServices::startRetryTimerImpl(unsigned seconds) { m_errorPage->startTimer(seconds); }

void WindowServices::stopRetryTimerImpl() { m_errorPage->stopTimer(); }

void WindowServices::goImpl(bool forward) {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(m_view.get());
  WebKitBackForwardListItem* item =
      forward ? webkit_back_forward_list_get_forward_item(list) : webkit_back_forward_list_get_back_item(list);
  if (item == nullptr || !historyStepAllowed(webkit_back_forward_list_item_get_uri(item))) return;
  webkit_web_view_go_to_back_forward_list_item(m_view.get(), item);
}

void WindowServices::showDiagnosticsImpl() { webkit_web_view_load_uri(m_view.get(), kDiagnosticsUri); }

bool WindowServices::openPrintDialogImpl() {
  // As the engine does for window.print(): the dialog runs until the user
  // closes it, and printing (if chosen) ends with "finished".
  auto operation = GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(m_view.get()));
  handPrintSettings(operation.get());
  if (webkit_print_operation_run_dialog(operation.get(), m_window) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL)
    printClosed();
  return true;
}

bool WindowServices::isTopEntry(const char* uri) const {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(m_view.get());
  const auto listed = [uri](GList* items) {
    bool found = false;
    for (GList* item = items; item != nullptr && !found; item = item->next)
      found = g_strcmp0(webkit_back_forward_list_item_get_uri(WEBKIT_BACK_FORWARD_LIST_ITEM(item->data)), uri) == 0;
    g_list_free(items);
    return found;
  };
  // While the step is decided the list may already name its entry the current one.
  WebKitBackForwardListItem* current = webkit_back_forward_list_get_current_item(list);
  return (current != nullptr && g_strcmp0(webkit_back_forward_list_item_get_uri(current), uri) == 0) ||
         listed(webkit_back_forward_list_get_back_list(list)) ||
         listed(webkit_back_forward_list_get_forward_list(list));
}

gboolean WindowServices::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
  auto* services = static_cast<WindowServices*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // The proxy's own refusal of the top document, after its dialog was
    // cancelled: the shell's page says what is missing. The engine keeps a
    // cancelled sign-in for the run and asks that proxy no more: its 407s
    // that follow are the same refusal.
    constexpr guint kProxyAuthenticationRequired = 407;
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
        (std::exchange(services->m_proxyAsked, false) || services->m_proxySignInCancelled) &&
        webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(response)) ==
            kProxyAuthenticationRequired) {
      services->m_proxySignInCancelled = true;
      webkit_policy_decision_ignore(decision);
      services->loadFailed(services->topAddressImpl(), LoadFailure::ProxySignIn);
      return TRUE;
    }
    // A response shown as a page used up the gesture that asked for it.
    if (webkit_response_policy_decision_is_mime_type_supported(response) &&
        !isAttachment(webkit_response_policy_decision_get_response(response)))
      services->forgetGesture(initiatorOrigin(webkit_response_policy_decision_get_request(response)));
    return FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string uri = requestUri(request);
  if (uri.rfind(kRetryUri, 0) == 0) {
    webkit_policy_decision_ignore(decision);
    if (services->errorPageShowing()) services->retry();
    return TRUE;
  }
  if (services->m_diagnosticsPage->follow(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The shell's own pages are entered by the shell alone, never by a page's
  // history, link or script; nothing else lives under their scheme. A step
  // through the top document's history goes where the policy lets it.
  const bool historyStep = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
  const bool shellPage = uri.rfind(kErrorScheme + std::string(":"), 0) == 0;
  const bool shellOpens = (uri.rfind(kErrorPageUri, 0) == 0 && services->mayEnterErrorPage()) ||
                          (uri == kDiagnosticsUri && services->mayEnterDiagnostics());
  if ((shellPage && !shellOpens) ||
      (historyStep && services->isTopEntry(uri.c_str()) && !services->historyStepAllowed(uri))) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The click or key is the document's that made the request; documents of
  // one origin can act for each other, so it is noted for that origin.
  if (webkit_navigation_action_is_user_gesture(action)) services->noteGesture(initiatorOrigin(request));
  return FALSE;
}

gboolean WindowServices::onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer self) {
  auto* services = static_cast<WindowServices*>(self);
  // What the user types is kept for the run by the engine, never on disk.
  webkit_authentication_request_set_can_save_credentials(request, FALSE);
  const bool proxy = webkit_authentication_request_is_for_proxy(request);
  const char* host = webkit_authentication_request_get_host(request);
  const auto port = static_cast<std::uint16_t>(webkit_authentication_request_get_port(request));
  const bool service = host != nullptr && services->m_context.service().isServer(host, port);
  const UserRequest asked{.kind = proxy ? RequestKind::ProxyAuthentication : RequestKind::Authentication,
                          .requester = service ? Requester::Service : Requester::Foreign};
  // A proxy's challenge met by the top document's own fetch: if the user
  // cancels the dialog, the proxy's 407 comes back as that document's answer.
  if (proxy && services->m_errorPage->fetching()) services->m_proxyAsked = true;
  // The engine's dialog, which names the server or proxy (host and port).
  if (decide(asked) == UserAction::Allow) return FALSE;
  webkit_authentication_request_cancel(request);
  return TRUE;
}

gboolean WindowServices::onPrint(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
  auto* services = static_cast<WindowServices*>(self);
  // The engine names no frame: frames the policy refuses are stopped inside
  // them (frameLocksScript), so the request is the top document's.
  if (!services->printRequested(services->topRequester())) return TRUE;
  services->handPrintSettings(operation);
  return FALSE;
}

void WindowServices::handPrintSettings(WebKitPrintOperation* operation) {
  // The dialog opens on what the user confirmed last in this run: printer,
  // paper, orientation, margins, copies. GTK's dialog takes the default
  // printer when the one named has gone, and keeps the rest.
  if (m_printSettings) webkit_print_operation_set_print_settings(operation, m_printSettings.get());
  if (m_pageSetup) webkit_print_operation_set_page_setup(operation, m_pageSetup.get());
  // The operation may outlive this window; it reaches the services through the view.
  g_signal_connect_object(operation, "finished", G_CALLBACK(onPrintFinished), m_view.get(), G_CONNECT_DEFAULT);
}

void WindowServices::onPrintFinished(WebKitPrintOperation* operation, gpointer view) {
  auto* services = of(WEBKIT_WEB_VIEW(view));
  if (services == nullptr) return;
  services->printClosed();
  // What the dialog was confirmed with (a cancelled one leaves the
  // operation's as they were handed to it), kept in memory for the run.
  if (GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation))
    services->m_printSettings = GObjectPtr<GtkPrintSettings>::adopt(gtk_print_settings_copy(settings));
  if (GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation))
    services->m_pageSetup = GObjectPtr<GtkPageSetup>::adopt(gtk_page_setup_copy(setup));
}

gboolean WindowServices::onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self) {
  // The engine names no frame: frames the policy refuses are answered
  // inside them (frameLocksScript), so the request is the top document's.
  const UserRequest asked{.kind = RequestKind::Permission,
                          .requester = static_cast<WindowServices*>(self)->topRequester(),
                          .place = Place::Top,
                          .permission = WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)
                                            ? PermissionKind::Notifications
                                            : PermissionKind::Other};
  if (decide(asked) == UserAction::Allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

gboolean WindowServices::onShowNotification(WebKitWebView*, WebKitNotification* notification, gpointer self) {
  // The engine shows it through the session's notification service; a click
  // on it brings the window forward.
  g_signal_connect_object(notification, "clicked", G_CALLBACK(+[](WebKitNotification*, gpointer window) {
                            gtk_window_present(GTK_WINDOW(window));
                          }),
                          static_cast<WindowServices*>(self)->m_window, G_CONNECT_DEFAULT);
  return FALSE;
}

gboolean WindowServices::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                       gpointer) {
  std::vector<WebKitContextMenuItem*> removed;
  for (GList* entry = webkit_context_menu_get_items(menu); entry != nullptr; entry = entry->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(entry->data);
    const UserRequest shown{.kind = RequestKind::ContextMenuItem,
                            .item = menuItemKind(webkit_context_menu_item_get_stock_action(item))};
    if (decide(shown) != UserAction::Allow) removed.push_back(item);
  }
  for (auto* item : removed) webkit_context_menu_remove(menu, item);
  return FALSE;
}

gboolean WindowServices::onKeyPress(GtkWidget*, GdkEventKey* key, gpointer self) {
  return static_cast<WindowServices*>(self)->keyPressed(chordOf(key)) ? TRUE : FALSE;
}

gboolean WindowServices::onScroll(GtkWidget*, GdkEventScroll* scroll, gpointer self) {
  if ((scroll->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return FALSE;
  double dy = 0;
  if (scroll->direction == GDK_SCROLL_UP) dy = -1;
  if (scroll->direction == GDK_SCROLL_DOWN) dy = 1;
  if (scroll->direction == GDK_SCROLL_SMOOTH) dy = scroll->delta_y;
  if (dy != 0) static_cast<WindowServices*>(self)->zoomStep(dy < 0 ? ZoomDirection::In : ZoomDirection::Out);
  return TRUE;
}

GtkWidget* WindowServices::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  // The policy keeps the service in one window (links meant for a new one go
  // to the default browser through the link-opening script): the engine gets
  // no web view for a second one, whatever the page asked.
  const bool refused = decide({.kind = RequestKind::NewWindow}) == UserAction::Refuse;
  g_warn_if_fail(refused);
  return nullptr;
}

}  // namespace wshell::gtk
