// How this copy of the application was installed, for the `app` family's
// bundle_type: "deb" when its executable is a file that the Debian package
// installed, nothing when it runs from a build tree or a plain copy.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wshell {

// `dpkgInfo` is the package database's folder of file lists (<package>.list).
std::optional<std::string> bundleTypeOf(const std::filesystem::path& executable, std::string_view packageName,
                                        const std::filesystem::path& dpkgInfo);

// The package that an executable's path names in the deepin / UOS app
// store's layout, /opt/apps/<package>/files/bin/<executable>; "" for any
// other path. That package is a Debian package too.
std::string storePackageOf(const std::filesystem::path& executable);

}  // namespace wshell
