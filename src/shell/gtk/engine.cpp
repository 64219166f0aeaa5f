#include "engine.h"

#include <glib/gstdio.h>

#include <utility>

namespace wshell::gtk {
namespace {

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

Result<Engine> Engine::create(const EngineSettings& settings) {
  Engine engine;
  engine.m_dataFolder = browsingDataFolder(settings.identifier);
  engine.m_context = makeContext(engine.m_dataFolder);

  // One certificate for one host: every other host, and any other
  // certificate for this one, is still verified against the system's trust.
  if (!settings.trustedCertificatePem.empty() && settings.frontendUrl) {
    GError* rawError = nullptr;
    const std::string pem(settings.trustedCertificatePem);
    auto certificate = GObjectPtr<GTlsCertificate>::adopt(g_tls_certificate_new_from_pem(pem.c_str(), -1, &rawError));
    GErrorHandle error(rawError);
    if (!certificate) return fail("the trusted certificate cannot be read: " + std::string(error ? error->message : ""));
    webkit_web_context_allow_tls_certificate_for_host(engine.m_context.get(), certificate.get(),
                                                      settings.frontendUrl->host().c_str());
  }

  // The bridge's transport is registered on this context, next to the page
  // scripts, so that every web view made below carries it.

  for (const auto& source : settings.pageScripts) {
    engine.m_scripts.emplace_back(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                         nullptr));
  }
  return engine;
}

GObjectPtr<WebKitWebView> Engine::makeWebView() const {
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  for (const auto& script : m_scripts) webkit_user_content_manager_add_script(content.get(), script.get());
  return GObjectPtr<WebKitWebView>::share(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                                       m_context.get(), "user-content-manager",
                                                                       content.get(), nullptr)));
}

}  // namespace wshell::gtk
