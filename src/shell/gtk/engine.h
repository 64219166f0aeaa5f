// The web engine of a run: one WebKit web context shared by every window,
// with the application's persistent browsing-data folder, the per-host
// certificate trust of demo and test builds, the scripts added to every page
// and the bridge's transport. Web views are made here so that each one gets
// all of that, and each one knows its label and the document it shows (a
// PageTrack, page_track.h), told what it commits and leaves.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/page_track.h"
#include "shell/core/platform.h"
#include "shell/core/result.h"
#include "shell/core/url.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/ipc_transport.h"
#include "shell/gtk/user_services.h"

namespace wshell::gtk {

// The identity of a web view made by an Engine; nullptr for any other.
const WebviewIdentity* identityOf(WebKitWebView* view);

struct EngineSettings {
  // Names the browsing-data folder inside the user's data folder.
  std::string identifier;
  // The host of this URL alone trusts `trustedCertificatePem` (when non-empty).
  std::optional<Url> frontendUrl;
  std::string_view trustedCertificatePem;
  // For the diagnostics page: the program's name and version, and how the
  // engine was set to draw.
  std::string product;
  std::string version;
  std::string renderer;
};

// Runs `script` in the top document of `view` if the view still shows the
// document `page`; otherwise nothing happens. Run-loop thread only.
void evaluateInPage(WebKitWebView* view, PageId page, const std::string& script);

class Engine {
 public:
  // Fails only on a trusted certificate that cannot be read. `host` gets the
  // calls and the documents of every web view; it must outlive the engine.
  static Result<std::unique_ptr<Engine>> create(const EngineSettings& settings, PlatformHost& host);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Added at the start of every page and frame of the web views made after
  // this, after the scripts added before it.
  void addPageScript(const std::string& source);

  // A new web view labelled `label` on this engine's context, carrying every
  // page script.
  GObjectPtr<WebKitWebView> makeWebView(std::string_view label) const;

  WebKitWebContext* context() const { return m_context.get(); }

  // Downloads, the error page and notifications, shared by every window.
  ContextServices& services() const { return *m_services; }

  // The certificate trusted beyond the system's, told again to a network
  // process that forgot it (engine.cpp).
  struct TrustedCertificate;

  // Where browsing data is kept; empty when the engine's default applies.
  const std::string& dataFolder() const { return m_dataFolder; }

 private:
  using UserScript = CHandle<WebKitUserScript, webkit_user_script_unref>;

  Engine() = default;

  GObjectPtr<WebKitWebContext> m_context;
  std::vector<UserScript> m_scripts;
  std::string m_dataFolder;
  std::unique_ptr<ContextServices> m_services;
  // The host while the engine lives, for the web views and the transport.
  std::shared_ptr<HostLink> m_link;
  // The certificate trusted beyond the system's for the start host, if any.
  std::shared_ptr<const TrustedCertificate> m_trusted;
};

}  // namespace wshell::gtk
