#include "shell/gtk/engine.h"

#include <glib/gstdio.h>

#include <memory>
#include <utility>

#include "shell/core/page_address.h"
#include "shell/core/records.h"

namespace wshell::gtk {
namespace {

constexpr const char* kIdentityKey = "wshell-webview-identity";

// What the engine tells of a view's documents goes to its PageTrack, kept on
// the view itself (as object data) so that it goes with the view.
void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer track) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageTrack*>(track)->committed();
}

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer track) {
  static_cast<PageTrack*>(track)->processGone();
}

void onDestroy(GtkWidget*, gpointer track) { static_cast<PageTrack*>(track)->closed(); }

// No document, top-level or in a frame, comes from the internal asset
// address (see isInternalAssetAddress): navigations there are refused before
// a request is sent, and a response from there (the end of a redirect) is
// refused before it becomes a document. Refusing beats answering from an
// empty asset table: nothing of a page from there could ever run, while an
// answered 404 would still be a document of that origin.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  const gchar* uri = nullptr;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      break;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      uri = webkit_uri_response_get_uri(
          webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision)));
      break;
  }
  if (uri == nullptr || !isInternalAssetAddress(uri)) return FALSE;  // the engine's own handling decides
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// <user data folder>/<identifier>, created if needed; empty when it cannot be
// had, and the engine's own default location applies instead.
std::string browsingDataFolder(const std::string& identifier) {
  const gchar* dataHome = g_get_user_data_dir();
  if (dataHome == nullptr || *dataHome == '\0' || identifier.empty()) return {};
  GCharHandle folder(g_build_filename(dataHome, identifier.c_str(), nullptr));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) return {};
  return folder.get();
}

GObjectPtr<WebKitWebContext> makeContext(const std::string& dataFolder) {
  if (dataFolder.empty()) return GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());

  // Cookies survive a restart only with an explicit persistent store; the
  // data manager alone keeps them in memory.
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", dataFolder.c_str(), "base-cache-directory", dataFolder.c_str(), nullptr));
  GCharHandle cookies(g_build_filename(dataFolder.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                               cookies.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
}

}  // namespace

Result<std::unique_ptr<Engine>> Engine::create(const EngineSettings& settings, PlatformHost& host) {
  std::unique_ptr<Engine> engine(new Engine());
  engine->m_link = std::make_shared<HostLink>(host);
  engine->m_dataFolder = browsingDataFolder(settings.identifier);
  engine->m_context = makeContext(engine->m_dataFolder);
  engine->m_services = std::make_unique<ContextServices>(engine->m_context.get(), settings.frontendUrl);

  // One certificate for one host: every other host, and any other
  // certificate for this one, is still verified against the system's trust.
  if (!settings.trustedCertificatePem.empty() && settings.frontendUrl) {
    GError* rawError = nullptr;
    const std::string pem(settings.trustedCertificatePem);
    auto certificate = GObjectPtr<GTlsCertificate>::adopt(g_tls_certificate_new_from_pem(pem.c_str(), -1, &rawError));
    GErrorHandle error(rawError);
    if (!certificate) return fail("the trusted certificate cannot be read: " + std::string(error ? error->message : ""));
    webkit_web_context_allow_tls_certificate_for_host(engine->m_context.get(), certificate.get(),
                                                      settings.frontendUrl->host().c_str());
  }

  // The bridge's URI scheme, on the context every web view shares.
  engine->m_transport = std::make_unique<IpcTransport>(engine->m_context.get(), host);

  // The start host's name is resolved, and the network process started,
  // while the rest of the application is built, not when the first window
  // asks for its page.
  if (settings.frontendUrl && !settings.frontendUrl->host().empty())
    webkit_web_context_prefetch_dns(engine->m_context.get(), settings.frontendUrl->host().c_str());
  return engine;
}

Engine::~Engine() {
  // Views that outlive the engine report nothing more.
  m_link->detach();
}

void Engine::addPageScript(const std::string& source) {
  m_scripts.emplace_back(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
}

void evaluateInPage(WebKitWebView* view, PageId page, const std::string& script) {
  const WebviewIdentity* identity = identityOf(view);
  if (identity == nullptr || identity->pageId != page) return;
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

const WebviewIdentity* identityOf(WebKitWebView* view) {
  auto* track = static_cast<PageTrack*>(g_object_get_data(G_OBJECT(view), kIdentityKey));
  return track == nullptr ? nullptr : &track->identity();
}

GObjectPtr<WebKitWebView> Engine::makeWebView(std::string_view label) const {
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  for (const auto& script : m_scripts) webkit_user_content_manager_add_script(content.get(), script.get());
  auto view = GObjectPtr<WebKitWebView>::share(WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(), "user-content-manager", content.get(), nullptr)));

  // The view owns its track and frees it after its handlers are gone.
  auto owned = std::make_unique<PageTrack>(m_link, std::string(label));
  PageTrack* track = owned.get();
  g_object_set_data_full(G_OBJECT(view.get()), kIdentityKey, owned.release(),
                         [](gpointer data) { delete static_cast<PageTrack*>(data); });
  g_signal_connect(view.get(), "load-changed", G_CALLBACK(onLoadChanged), track);
  g_signal_connect(view.get(), "web-process-terminated", G_CALLBACK(onWebProcessTerminated), track);
  g_signal_connect(view.get(), "destroy", G_CALLBACK(onDestroy), track);
  g_signal_connect(view.get(), "decide-policy", G_CALLBACK(onDecidePolicy), nullptr);
  return view;
}

}  // namespace wshell::gtk
