// The application context: everything the window shell needs from the
// program, built once before the run loop starts and read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "acl.h"
#include "json.h"
#include "permissions.h"
#include "result.h"
#include "url.h"

namespace wshell {

struct WindowRecord {
  std::string label;
  bool create = true;
  std::string url;  // an absolute URL, or a path inside the application
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> minWidth, minHeight, maxWidth, maxHeight;
  std::optional<double> x, y;
  bool center = false;
};

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string preRelease;
  std::string buildMetadata;
  static Result<SemanticVersion> parse(std::string_view text);
  bool operator==(const SemanticVersion&) const = default;
};

struct ConfigurationRecord {
  std::optional<std::string> displayName;
  std::optional<std::string> version;
  std::string identifier;
  std::optional<Url> frontendUrl;
  std::optional<Url> devServerUrl;
  std::vector<WindowRecord> windows;
  std::vector<Capability> capabilities;
  bool freezeObjectPrototype = false;
  std::vector<std::string> iconFiles;
  std::map<std::string, Json> pluginSettings;
};

struct PackageInformation {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view packageName;
};

// Raw RGBA pixels (not premultiplied, rows top to bottom), read-only data of the executable.
struct IconImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Files compiled into the executable, by path. This program has none.
using EmbeddedAssets = std::map<std::string, std::span<const std::uint8_t>, std::less<>>;

struct ApplicationContext {
  ConfigurationRecord config;
  PackageInformation package;
  IconImage defaultWindowIcon;
  EmbeddedAssets embeddedAssets;
  std::shared_ptr<const AccessControl> accessControl;
};

// The address the shell serves the application's own files from, per scheme.
inline constexpr std::string_view kInternalAssetHost = "wshell.localhost";
inline constexpr std::string_view kInternalAssetHttpUrl = "http://wshell.localhost/";
inline constexpr std::string_view kInternalAssetHttpsUrl = "https://wshell.localhost/";

// Whether `url` is at the internal asset address: either scheme, any port.
// Callers from there count as the application's own, which holds only while
// the shell itself answers that address. This shell serves nothing there
// (its embedded asset table is empty), and engines resolve every `.localhost`
// name to the loopback interface, where any program could answer: so no web
// view of the shell loads a document from it.
bool isInternalAssetAddress(std::string_view url);

// The absolute URL a window loads: `url` unchanged when absolute, the base
// itself for "index.html", otherwise `url` resolved against the base (the
// frontend URL, or the internal asset address in its http form when there is
// none). A join that fails is an error.
Result<Url> resolvePageUrl(const std::string& url, const std::optional<Url>& frontendUrl);

}  // namespace wshell
