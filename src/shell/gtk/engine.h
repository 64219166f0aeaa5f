// The web engine of a run: one WebKit web context shared by every window,
// with the application's persistent browsing-data folder, the per-host
// certificate trust of demo and test builds, and the scripts added to every
// page. Web views are made here so that each one gets all of that.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/url.h"
#include "gobject_ptr.h"

namespace wshell::gtk {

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

  // A new web view on this engine's context, carrying every page script.
  GObjectPtr<WebKitWebView> makeWebView() const;

  // Where browsing data is kept; empty when the engine's default applies.
  const std::string& dataFolder() const { return m_dataFolder; }

 private:
  using UserScript = CHandle<WebKitUserScript, webkit_user_script_unref>;

  GObjectPtr<WebKitWebContext> m_context;
  std::vector<UserScript> m_scripts;
  std::string m_dataFolder;
};

}  // namespace wshell::gtk
