#include "shell/core/families/path_family.h"

#include <filesystem>
#include <system_error>

#include "shell/core/args.h"
#include "shell/core/families/family_args.h"
#include "shell/core/families/path_text.h"

namespace wshell {

namespace {

// Every folder a page may ask for: a well-known folder, and below it, for the
// application's own folders, the identifier (`{id}`) and what follows.
struct Directory {
  std::string_view name;
  UserFolder base;
  std::string_view below;
};

constexpr Directory kDirectories[] = {
    {"audio", UserFolder::Music, ""},
    {"cache", UserFolder::Cache, ""},
    {"config", UserFolder::Config, ""},
    {"data", UserFolder::Data, ""},
    {"localData", UserFolder::Data, ""},
    {"document", UserFolder::Documents, ""},
    {"download", UserFolder::Download, ""},
    {"picture", UserFolder::Pictures, ""},
    {"public", UserFolder::PublicShare, ""},
    {"video", UserFolder::Videos, ""},
    {"temp", UserFolder::Temp, ""},
    {"appConfig", UserFolder::Config, "{id}"},
    {"appData", UserFolder::Data, "{id}"},
    {"appLocalData", UserFolder::Data, "{id}"},
    {"appCache", UserFolder::Cache, "{id}"},
    {"appLog", UserFolder::Data, "{id}/logs"},
    {"desktop", UserFolder::Desktop, ""},
    {"font", UserFolder::Data, "fonts"},
    {"home", UserFolder::Home, ""},
    {"runtime", UserFolder::Runtime, ""},
    {"template", UserFolder::Templates, ""},
};

const Directory* findDirectory(std::string_view name) {
  for (const Directory& directory : kDirectories) {
    if (directory.name == name) return &directory;
  }
  return nullptr;
}

std::string unknownDirectory(std::string_view name) {
  std::string reason = "unknown folder `" + std::string(name) + "`, expected one of ";
  for (const Directory& directory : kDirectories) {
    if (&directory != kDirectories) reason += ", ";
    reason += directory.name;
  }
  return reason;
}

// The reply of a command that answers with `operation` of its `path`.
template <class Answer>
Reply pathReply(const CommandArgs& args, Answer (*operation)(std::string_view)) {
  Result<std::string> path = args.required<std::string>("path");
  if (!path) return path.error();
  return Json(operation(*path));
}

}  // namespace

Result<std::string> resolveDirectory(std::string_view directory, const KnownFolders& folders,
                                     std::string_view identifier) {
  const Directory* entry = findDirectory(directory);
  if (entry == nullptr) return fail(unknownDirectory(directory));
  std::optional<std::string> base = folders.find(entry->base);
  if (!base) return fail("the folder `" + std::string(directory) + "` is not set up for this user");
  std::string below(entry->below);
  if (below.starts_with("{id}")) below.replace(0, 4, identifier);
  if (below.empty()) return *base;
  const std::string parts[] = {*base, below};
  return paths::join(parts);
}

std::optional<Reply> PathFamily::invoke(std::string_view command, Json&& json, const Caller&) {
  const CommandArgs args(command, json);
  if (command == "resolve_directory") {
    Result<std::string> directory = args.required<std::string>("directory");
    if (!directory) return Reply(directory.error());
    Result<std::optional<std::string>> below = args.optional<std::string>("path");
    if (!below) return Reply(below.error());
    // Naming a folder that does not exist is the page's mistake; a folder
    // the user has not set up is not.
    if (findDirectory(*directory) == nullptr) return Reply(args.invalid("directory", unknownDirectory(*directory)));
    Result<std::string> folder = resolveDirectory(*directory, m_folders, m_identifier);
    if (!folder) return Reply(folder.error());
    if (!below->has_value()) return Json(*folder);
    const std::string parts[] = {*folder, **below};
    return Json(paths::join(parts));
  }
  if (command == "resolve" || command == "join") {
    Result<std::vector<std::string>> parts = requiredTexts(args, "paths");
    if (!parts) return Reply(parts.error());
    if (command == "join") return Json(paths::join(*parts));
    std::error_code error;
    const std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) return Reply(fail("cannot read the current folder: " + error.message()));
    return Json(paths::resolve(*parts, cwd.string()));
  }
  if (command == "basename") {
    Result<std::string> path = args.required<std::string>("path");
    if (!path) return Reply(path.error());
    Result<std::optional<std::string>> ext = args.optional<std::string>("ext");
    if (!ext) return Reply(ext.error());
    return Json(paths::basename(*path, ext->value_or("")));
  }
  if (command == "normalize") return pathReply(args, paths::normalize);
  if (command == "dirname") return pathReply(args, paths::dirname);
  if (command == "extname") return pathReply(args, paths::extname);
  if (command == "is_absolute") return pathReply(args, paths::isAbsolute);
  return std::nullopt;
}

}  // namespace wshell
