/*
 * Assembles the context the application starts with. A configuration record is filled from build
 * constants, the main window's record and the capability; the package information is then derived
 * from it, and the access-control object is built beside it. The record is moved into the result
 * last, since the earlier steps still read from it. A start URL, version or permission identifier
 * that does not parse throws FatalError, and no context is returned.
 */
#include "config/application_context.h"

#include <memory>
#include <string>

#include "access/access_control.h"
#include "access/capability.h"
#include "build_settings.h"
#include "config/main_window.h"
#include "default_window_icon.h"
#include "shell/core/fatal.h"

namespace qerp {

namespace {

// The error is read before the value is moved out, so a failed parse never reaches value().
wshell::Url parseStartUrl() {
  auto url = wshell::Url::parse(build::kStartUrl);
  if (!url) throw wshell::FatalError("the start page URL does not parse: " + url.error().message);
  return std::move(url).value();
}

}  // namespace

wshell::ApplicationContext buildApplicationContext(wshell::EmbeddedAssets embeddedAssets) {
  wshell::ConfigurationRecord config;

  // 1. Identity.
  config.displayName = std::string(build::kDisplayName);
  config.version = std::string(build::kVersion);
  config.identifier = std::string(build::kIdentifier);

  // 2. Windows.
  config.windows.push_back(mainWindowRecord());

  // 3. The capability; its permission identifiers are checked here.
  config.capabilities.push_back(access::buildMainCapability());

  // 4. The start page, both for development runs and as the frontend.
  config.frontendUrl = parseStartUrl();
  // Copies the parsed URL, so the line above must run first.
  config.devServerUrl = config.frontendUrl;

  // 5. Icon files and the remaining sections.
  config.iconFiles.assign(kIconFiles.begin(), kIconFiles.end());
  config.freezeObjectPrototype = false;
  config.pluginSettings = {};

  // 6. Package information.
  auto version = wshell::SemanticVersion::parse(*config.version);
  // The configuration keeps the version as text, while the package needs it parsed; step 1 must
  // have set it.
  if (!version) throw wshell::FatalError("the application version does not parse: " + version.error().message);
  wshell::PackageInformation package{
      .name = *config.displayName,
      .version = std::move(version).value(),
      .authors = build::kAuthors,
      .description = build::kDescription,
      .packageName = build::kPackageName,
  };

  // 7. Access-control data.
  auto accessControl = std::make_shared<const wshell::AccessControl>(access::buildAccessControl());

  // 8. The context.
  return wshell::ApplicationContext{
      .config = std::move(config),
      .package = std::move(package),
      .defaultWindowIcon = {kDefaultWindowIconRgba, kDefaultWindowIconSize, kDefaultWindowIconSize},
      .embeddedAssets = std::move(embeddedAssets),
      .accessControl = std::move(accessControl),
  };
}

}  // namespace qerp
