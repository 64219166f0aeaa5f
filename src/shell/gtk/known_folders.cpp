// The user's folders on Linux, as GLib reads them: the XDG base directories
// (XDG_CONFIG_HOME and the others, with their standard defaults) and the
// user directories of user-dirs.dirs (Documents, Downloads, ...).
#include <glib.h>

#include "shell/core/platform.h"

namespace wshell {

namespace {

class GlibKnownFolders final : public KnownFolders {
 public:
  // GLib owns the string that `lookup` returns, so it is copied here and never freed. Null, as for
  // a user directory that is not configured, and an empty path both become "no folder".
  std::optional<std::string> find(UserFolder folder) const override {
    const char* path = lookup(folder);
    if (path == nullptr || *path == '\0') return std::nullopt;
    return std::string(path);
  }

 private:
  static const char* lookup(UserFolder folder) {
    switch (folder) {
      case UserFolder::Home: return g_get_home_dir();
      case UserFolder::Desktop: return g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
      case UserFolder::Documents: return g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
      case UserFolder::Download: return g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      case UserFolder::Music: return g_get_user_special_dir(G_USER_DIRECTORY_MUSIC);
      case UserFolder::Pictures: return g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
      case UserFolder::PublicShare: return g_get_user_special_dir(G_USER_DIRECTORY_PUBLIC_SHARE);
      case UserFolder::Templates: return g_get_user_special_dir(G_USER_DIRECTORY_TEMPLATES);
      case UserFolder::Videos: return g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS);
      case UserFolder::Cache: return g_get_user_cache_dir();
      case UserFolder::Config: return g_get_user_config_dir();
      // Both map to the one XDG data directory, so a caller asking for either gets the same path.
      case UserFolder::Data:
      case UserFolder::LocalData: return g_get_user_data_dir();
      // GLib falls back to the cache directory when XDG_RUNTIME_DIR is not set, so this can equal
      // the answer for `Cache`.
      case UserFolder::Runtime: return g_get_user_runtime_dir();
      case UserFolder::Temp: return g_get_tmp_dir();
    }
    // A value outside the cases ends as an empty optional in `find`.
    return nullptr;
  }
};

}  // namespace

// The object holds no state; each `find` asks GLib again.
std::unique_ptr<KnownFolders> makeKnownFolders() { return std::make_unique<GlibKnownFolders>(); }

}  // namespace wshell
