// The user's folders on Windows, as the shell's known folders name them
// (SHGetKnownFolderPath), behind the interface the path commands share.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "shell/core/platform.h"
#include "shell/win32/win32_handle.h"
#include "shell/win32/win32_text.h"

namespace wshell {
namespace {

std::optional<std::string> knownFolder(const KNOWNFOLDERID& id) {
  wchar_t* raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  const win32::CoTaskString path(raw);  // allocated even when the call fails
  if (FAILED(result) || !path || *path.get() == L'\0') return std::nullopt;
  return win32::toUtf8(path.get());
}

std::optional<std::string> temporaryFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  std::wstring_view path(buffer, length);
  // Without its trailing separator, like every other folder here.
  if (path.size() > 3 && path.back() == L'\\') path.remove_suffix(1);
  return win32::toUtf8(path);
}

class ShellKnownFolders final : public KnownFolders {
 public:
  std::optional<std::string> find(UserFolder folder) const override {
    switch (folder) {
      case UserFolder::Home: return knownFolder(FOLDERID_Profile);
      case UserFolder::Desktop: return knownFolder(FOLDERID_Desktop);
      case UserFolder::Documents: return knownFolder(FOLDERID_Documents);
      case UserFolder::Download: return knownFolder(FOLDERID_Downloads);
      case UserFolder::Music: return knownFolder(FOLDERID_Music);
      case UserFolder::Pictures: return knownFolder(FOLDERID_Pictures);
      case UserFolder::PublicShare: return knownFolder(FOLDERID_Public);
      case UserFolder::Templates: return knownFolder(FOLDERID_Templates);
      case UserFolder::Videos: return knownFolder(FOLDERID_Videos);
      // What is kept on this machine only; the roaming folder is the user's
      // configuration and data that follow them.
      case UserFolder::Cache:
      case UserFolder::LocalData: return knownFolder(FOLDERID_LocalAppData);
      case UserFolder::Config: return knownFolder(FOLDERID_RoamingAppData);
      case UserFolder::Data: return knownFolder(FOLDERID_RoamingAppData);
      // Windows has no per-session runtime folder.
      case UserFolder::Runtime: return std::nullopt;
      case UserFolder::Temp: return temporaryFolder();
    }
    return std::nullopt;
  }
};

}  // namespace

std::unique_ptr<KnownFolders> makeKnownFolders() { return std::make_unique<ShellKnownFolders>(); }

}  // namespace wshell
