// The application context: everything the window shell needs from the
// program, built once before the run loop starts and read-only afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/access_table.h"
#include "shell/core/json.h"
#include "shell/core/permissions.h"
#include "shell/core/semantic_version.h"
#include "shell/core/url.h"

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

}  // namespace wshell
