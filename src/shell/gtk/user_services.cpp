#include "shell/gtk/user_services.h"

#include <gdk/gdkkeysyms.h>

#include <cstring>
#include <utility>

#include "shell/core/platform.h"
#include "shell/gtk/download_bar.h"
#include "shell/gtk/error_page.h"

namespace wshell::gtk {
namespace {

constexpr const char* kServicesKey = "wshell-window-services";

// Context-menu entries that need a second window or a download to a place
// the user never chose.
constexpr WebKitContextMenuAction kRemovedActions[] = {
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,  WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,   WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
#ifdef NDEBUG
    // The inspector is for builds that are debugged.
    WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
#endif
};

bool removedAction(WebKitContextMenuAction action) {
  for (auto removed : kRemovedActions) {
    if (action == removed) return true;
  }
  return false;
}

const char* requestUri(WebKitURIRequest* request) {
  const char* uri = request == nullptr ? nullptr : webkit_uri_request_get_uri(request);
  return uri == nullptr ? "" : uri;
}

}  // namespace

// ---- ContextServices --------------------------------------------------------

ContextServices::ContextServices(WebKitWebContext* context, std::optional<Url> start)
    : m_service(std::move(start)), m_opener(makeSystemOpener()) {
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
  // The service may notify without asking; every other origin is refused
  // when it asks (WindowServices::onPermission).
  const auto& origin = static_cast<ContextServices*>(self)->m_service.origin();
  if (origin.empty()) return;
  CHandle<WebKitSecurityOrigin, webkit_security_origin_unref> allowed(
      webkit_security_origin_new_for_uri(origin.c_str()));
  GList* list = g_list_append(nullptr, allowed.get());
  webkit_web_context_initialize_notification_permissions(context, list, nullptr);
  g_list_free(list);
}

// ---- WindowServices ---------------------------------------------------------

WindowServices::WindowServices(GtkWindow* window, WebKitWebView* view, const ContextServices& context)
    : m_context(context),
      m_window(window),
      m_view(GObjectPtr<WebKitWebView>::share(view)),
      m_content(GObjectPtr<GtkWidget>::share(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))),
      m_downloads(std::make_unique<DownloadBar>(context.opener())),
      m_errorPage(std::make_unique<ErrorPage>(view, context.service())) {
  gtk_box_pack_start(GTK_BOX(m_content.get()), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(m_content.get()), m_downloads->widget(), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window), m_content.get());
  g_object_set_data(G_OBJECT(view), kServicesKey, this);

  // Every frame not of the service loses window.print and execCommand('print').
  if (!context.service().origin().empty()) {
    CHandle<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(quietPrintScript(context.service().origin()).c_str(),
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
  // A download from the service is the service's; from anywhere else it
  // must be what the user just asked for.
  const std::string uri = requestUri(webkit_download_get_request(download));
  if (!m_context.service().contains(uri) && uri != m_gestureUri) {
    webkit_download_cancel(download);
    return;
  }
  m_downloads->add(download);
}

bool WindowServices::isServicePage() const {
  const char* uri = webkit_web_view_get_uri(m_view.get());
  return uri != nullptr && m_context.service().contains(uri);
}

void WindowServices::zoom(ZoomDirection direction) {
  webkit_web_view_set_zoom_level(m_view.get(), nextZoom(webkit_web_view_get_zoom_level(m_view.get()), direction));
}

void WindowServices::goWithinService(bool forward) {
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(m_view.get());
  WebKitBackForwardListItem* item =
      forward ? webkit_back_forward_list_get_forward_item(list) : webkit_back_forward_list_get_back_item(list);
  if (item == nullptr || !m_context.service().contains(webkit_back_forward_list_item_get_uri(item))) return;
  webkit_web_view_go_to_back_forward_list_item(m_view.get(), item);
}

gboolean WindowServices::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
  auto* services = static_cast<WindowServices*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = requestUri(webkit_navigation_action_get_request(action));
  if (uri.rfind(kRetryUri, 0) == 0) {
    webkit_policy_decision_ignore(decision);
    if (services->m_errorPage->showing()) services->m_errorPage->retry();
    return TRUE;
  }
  if (webkit_navigation_action_is_user_gesture(action)) services->m_gestureUri = uri;
  return FALSE;
}

gboolean WindowServices::onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer self) {
  auto* services = static_cast<WindowServices*>(self);
  // A proxy asking is another server too.
  const char* host = webkit_authentication_request_get_host(request);
  if (host != nullptr && !webkit_authentication_request_is_for_proxy(request) &&
      services->m_context.service().isServer(host, static_cast<std::uint16_t>(webkit_authentication_request_get_port(request))))
    return FALSE;  // the engine's dialog
  webkit_authentication_request_cancel(request);
  return TRUE;
}

gboolean WindowServices::onPrint(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
  auto* services = static_cast<WindowServices*>(self);
  // One dialog at a time, and only over a page of the service.
  if (services->m_printing || !services->isServicePage()) return TRUE;
  services->m_printing = true;
  // The operation may outlive this window; it reaches the services through the view.
  g_signal_connect_object(operation, "finished", G_CALLBACK(onPrintFinished), services->m_view.get(),
                          G_CONNECT_DEFAULT);
  return FALSE;
}

void WindowServices::onPrintFinished(WebKitPrintOperation*, gpointer view) {
  if (auto* services = of(WEBKIT_WEB_VIEW(view))) services->m_printing = false;
}

gboolean WindowServices::onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  // The service's notifications are granted before it asks; a request can
  // only come from another origin.
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  webkit_permission_request_deny(request);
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
    if (removedAction(webkit_context_menu_item_get_stock_action(item))) removed.push_back(item);
  }
  for (auto* item : removed) webkit_context_menu_remove(menu, item);
  return FALSE;
}

gboolean WindowServices::onKeyPress(GtkWidget*, GdkEventKey* key, gpointer self) {
  auto* services = static_cast<WindowServices*>(self);
  const auto modifiers = key->state & gtk_accelerator_get_default_mod_mask();
  const bool control = modifiers == GDK_CONTROL_MASK;
  const bool alt = modifiers == GDK_MOD1_MASK;
  // Ctrl+plus is Ctrl+Shift+equal on most layouts.
  const bool controlShift = modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  switch (key->keyval) {
    case GDK_KEY_F5:
      if (modifiers != 0) return FALSE;
      break;
    case GDK_KEY_r:
    case GDK_KEY_R:
      if (!control) return FALSE;
      break;
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      if (!control && !controlShift) return FALSE;
      services->zoom(ZoomDirection::In);
      return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      if (!control) return FALSE;
      services->zoom(ZoomDirection::Out);
      return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      if (!control) return FALSE;
      webkit_web_view_set_zoom_level(services->m_view.get(), kDefaultZoom);
      return TRUE;
    case GDK_KEY_Left:
    case GDK_KEY_Right:
      if (!alt) return FALSE;
      services->goWithinService(key->keyval == GDK_KEY_Right);
      return TRUE;
    default:
      return FALSE;
  }
  // A reload of the error page is a retry of the page that failed.
  if (services->m_errorPage->showing()) {
    services->m_errorPage->retry();
  } else {
    webkit_web_view_reload(services->m_view.get());
  }
  return TRUE;
}

gboolean WindowServices::onScroll(GtkWidget*, GdkEventScroll* scroll, gpointer self) {
  if ((scroll->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return FALSE;
  auto* services = static_cast<WindowServices*>(self);
  double dy = 0;
  if (scroll->direction == GDK_SCROLL_UP) dy = -1;
  if (scroll->direction == GDK_SCROLL_DOWN) dy = 1;
  if (scroll->direction == GDK_SCROLL_SMOOTH) dy = scroll->delta_y;
  if (dy < 0) services->zoom(ZoomDirection::In);
  if (dy > 0) services->zoom(ZoomDirection::Out);
  return TRUE;
}

}  // namespace wshell::gtk
