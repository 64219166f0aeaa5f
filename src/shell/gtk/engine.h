// The web engine of a run: one WebKit web context shared by every window,
// with the application's persistent browsing-data folder, the per-host
// certificate trust of demo and test builds, and the scripts added to every
// page. Web views are made here so that each one gets all of that, and each
// one knows its label and the document it shows (see WebviewIdentity).
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/url.h"
#include "gobject_ptr.h"
#include "user_services.h"

namespace wshell::gtk {

// What a web view made by an Engine says about itself, for the bridge's
// callers: its label, and the document it shows now.
struct WebviewIdentity {
  std::string label;
  // A new id each time the web view commits a new document (or its web
  // process ends), never reused within a run; 0 before the first document.
  std::uint64_t pageId = 0;
};

// The identity of a web view made by an Engine; nullptr for any other.
const WebviewIdentity* identityOf(WebKitWebView* view);

struct EngineSettings {
  // Names the browsing-data folder inside the user's data folder.
  std::string identifier;
  // The host of this URL alone trusts `trustedCertificatePem` (when non-empty).
  std::optional<Url> frontendUrl;
  std::string_view trustedCertificatePem;
  // Added, in this order, at the start of every page and frame.
  std::vector<std::string> pageScripts;
};

class Engine {
 public:
  // Fails only on a trusted certificate that cannot be read.
  static Result<Engine> create(const EngineSettings& settings);

  // A new web view labelled `label` on this engine's context, carrying every
  // page script.
  GObjectPtr<WebKitWebView> makeWebView(std::string_view label) const;

  // The context, for what registers itself on it (the bridge's transport).
  WebKitWebContext* context() const { return m_context.get(); }

  // Downloads, the error page and notifications, shared by every window.
  const ContextServices& services() const { return *m_services; }

  // Where browsing data is kept; empty when the engine's default applies.
  const std::string& dataFolder() const { return m_dataFolder; }

 private:
  using UserScript = CHandle<WebKitUserScript, webkit_user_script_unref>;

  GObjectPtr<WebKitWebContext> m_context;
  std::vector<UserScript> m_scripts;
  std::string m_dataFolder;
  std::unique_ptr<ContextServices> m_services;
  // The last page id handed out, shared by every web view of this engine.
  std::shared_ptr<std::uint64_t> m_lastPageId = std::make_shared<std::uint64_t>(0);
};

}  // namespace wshell::gtk
