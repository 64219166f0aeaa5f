#include "shell/gtk/engine.h"

#include <glib/gstdio.h>

#include <memory>
#include <utility>

#include "shell/core/certificate_trust.h"
#include "shell/core/page_address.h"
#include "shell/core/records.h"
#include "shell/gtk/diagnostics.h"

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

constexpr const char* kTrustKey = "wshell-webview-trust";

}  // namespace

// WebKit keeps a certificate allowed for a host (the stand-in's, in demo and
// test builds) in its network process alone: a network process that it
// starts anew after the last one ended knows nothing of it, and every load
// from the start host then fails as untrusted, the shell's certificate error
// page (which waits for a change of network) included. The engine does not
// tell when its network process ends, but such a failure tells: exactly the
// trusted certificate, for the start host. The certificate is then allowed
// again, and a page whose load failed so is loaded once more. Any other
// certificate fails as before: nothing is bypassed.
struct Engine::TrustedCertificate {
  CertificateTrust trust;
  GObjectPtr<GTlsCertificate> certificate;
  std::string host;

  // Whether `failed`, failing for `uri`, is the trusted certificate; if so,
  // `context` is told again to allow it.
  bool allowAgain(WebKitWebContext* context, const char* uri, GTlsCertificate* failed) const {
    gchar* raw = nullptr;
    g_object_get(failed, "certificate-pem", &raw, nullptr);
    GCharHandle pem(raw);
    if (uri == nullptr || pem == nullptr || !trust.trusts(uri, pem.get())) return false;
    webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), host.c_str());
    return true;
  }
};

namespace {

// The trust as one web view uses it: a failed page is loaded again once,
// until a page commits.
struct ViewTrust {
  std::shared_ptr<const Engine::TrustedCertificate> trusted;
  bool reloaded = false;
};

gboolean onTlsFailed(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                     gpointer data) {
  auto* trust = static_cast<ViewTrust*>(data);
  if (trust->reloaded || !trust->trusted->allowAgain(webkit_web_view_get_context(view), uri, certificate))
    return FALSE;  // the error page's
  trust->reloaded = true;
  webkit_web_view_load_uri(view, uri);
  return TRUE;
}

void onTrustLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<ViewTrust*>(data)->reloaded = false;
}

// A page's own request (a fetch, an image) that fails so: allowed again for
// its next one.
void onResourceTlsFailed(WebKitWebResource* resource, GTlsCertificate* certificate, GTlsCertificateFlags,
                         gpointer view) {
  const auto* trust = static_cast<ViewTrust*>(g_object_get_data(G_OBJECT(view), kTrustKey));
  if (trust != nullptr)
    trust->trusted->allowAgain(webkit_web_view_get_context(WEBKIT_WEB_VIEW(view)),
                               webkit_web_resource_get_uri(resource), certificate);
}

void onResourceStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest*, gpointer) {
  g_signal_connect_object(resource, "failed-with-tls-errors", G_CALLBACK(onResourceTlsFailed), view,
                          G_CONNECT_DEFAULT);
}

}  // namespace

Result<std::unique_ptr<Engine>> Engine::create(const EngineSettings& settings, PlatformHost& host) {
  std::unique_ptr<Engine> engine(new Engine());
  engine->m_link = std::make_shared<HostLink>(host);
  engine->m_dataFolder = browsingDataFolder(settings.identifier);
  engine->m_context = makeContext(engine->m_dataFolder);
  engine->m_services = std::make_unique<ContextServices>(
      engine->m_context.get(), settings.frontendUrl,
      ProgramFacts{settings.product, settings.version, settings.frontendUrl, Clock::now()},
      std::make_unique<GtkDiagnostics>(settings.renderer, engine->m_dataFolder));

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
    engine->m_trusted = std::make_shared<const TrustedCertificate>(
        TrustedCertificate{CertificateTrust(settings.frontendUrl, settings.trustedCertificatePem),
                           std::move(certificate), settings.frontendUrl->host()});
  }

  // The bridge's URI scheme, on the context every web view shares.
  registerCallScheme(engine->m_context.get(), engine->m_link);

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
  if (identity == nullptr || identity->page != page) return;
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
  if (m_trusted) {
    // Before the error page's handlers (WindowServices): a forgotten trust
    // is no certificate error.
    auto ownedTrust = std::make_unique<ViewTrust>(ViewTrust{m_trusted});
    ViewTrust* trust = ownedTrust.get();
    g_object_set_data_full(G_OBJECT(view.get()), kTrustKey, ownedTrust.release(),
                           [](gpointer data) { delete static_cast<ViewTrust*>(data); });
    g_signal_connect(view.get(), "load-failed-with-tls-errors", G_CALLBACK(onTlsFailed), trust);
    g_signal_connect(view.get(), "load-changed", G_CALLBACK(onTrustLoadChanged), trust);
    g_signal_connect(view.get(), "resource-load-started", G_CALLBACK(onResourceStarted), nullptr);
  }
  return view;
}

}  // namespace wshell::gtk
