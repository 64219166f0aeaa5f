// The user's well-known folders as the desktop defines them (on Linux the
// XDG base and user directories), behind one small interface so that the
// path commands stay the same on every backend.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace wshell {

enum class UserFolder {
  Home,
  Desktop,
  Documents,
  Download,
  Music,
  Pictures,
  PublicShare,
  Templates,
  Videos,
  Cache,
  Config,
  Data,
  LocalData,  // data kept on this machine only; where the system has no such folder, Data
  Runtime,
  Temp,
};

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  // The folder's absolute path; unset when the user has none configured.
  virtual std::optional<std::string> find(UserFolder folder) const = 0;
};

}  // namespace wshell
