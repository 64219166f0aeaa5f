// The path commands: well-known folders and the text operations on paths.
#include "shell/core/families/path_family.h"

#include <filesystem>
#include <system_error>

#include "shell/core/args.h"
#include "shell/core/families/builtin_commands.h"
#include "shell/core/families/command_table.h"
#include "shell/core/families/family_args.h"
#include "shell/core/families/path_text.h"

namespace wshell {

namespace {

// Every folder a page may ask for: a well-known folder, and below it, for the
// application's own folders, the identifier (`{id}`) and what follows.
struct Directory {
  // Matched exactly and case-sensitively: "appdata" does not find "appData".
  std::string_view name;
  UserFolder base;
  // Empty for the base folder itself. It is written with `/`, which paths::join turns into `\`
  // under Windows rules, and `{id}` is replaced just at its start.
  std::string_view below;
};

// The order here is the order in which an unknown name's error lists the choices. Entries may
// share a base: "localData", "appLocalData" and "appLog" all start from LocalData and differ in
// what follows it.
constexpr Directory kDirectories[] = {
    {"audio", UserFolder::Music, ""},
    {"cache", UserFolder::Cache, ""},
    {"config", UserFolder::Config, ""},
    {"data", UserFolder::Data, ""},
    {"localData", UserFolder::LocalData, ""},
    {"document", UserFolder::Documents, ""},
    {"download", UserFolder::Download, ""},
    {"picture", UserFolder::Pictures, ""},
    {"public", UserFolder::PublicShare, ""},
    {"video", UserFolder::Videos, ""},
    {"temp", UserFolder::Temp, ""},
    {"appConfig", UserFolder::Config, "{id}"},
    {"appData", UserFolder::Data, "{id}"},
    {"appLocalData", UserFolder::LocalData, "{id}"},
    {"appCache", UserFolder::Cache, "{id}"},
    {"appLog", UserFolder::LocalData, "{id}/logs"},
    {"desktop", UserFolder::Desktop, ""},
    {"font", UserFolder::Data, "fonts"},
    {"home", UserFolder::Home, ""},
    {"runtime", UserFolder::Runtime, ""},
    {"template", UserFolder::Templates, ""},
};

// The result points into the constant table, so it stays valid for the whole run; nullptr means
// the name is unknown.
const Directory* findDirectory(std::string_view name) {
  for (const Directory& directory : kDirectories) {
    if (directory.name == name) return &directory;
  }
  return nullptr;
}

std::string unknownDirectory(std::string_view name) {
  std::string reason = "unknown folder `" + std::string(name) + "`, expected one of ";
  for (const Directory& directory : kDirectories) {
    // Comparing addresses spots the first entry, which gets no comma before it.
    if (&directory != kDirectories) reason += ", ";
    reason += directory.name;
  }
  return reason;
}

// What every path command is handed.
struct PathCall {
  // The references borrow from PathFamily::invoke and its caller, so a PathCall must not outlive
  // that one command.
  paths::Rules rules;
  const KnownFolders& folders;
  std::string_view identifier;
  const CommandArgs& args;
};

// The reply of a command that answers with `operation` of its `path`.
template <auto operation>
Reply pathReply(PathCall& call) {
  // The operation is a template argument, so each use is a plain function that the constant table
  // can hold without a capture. It is called with just the rules and the path; basename needs a
  // third argument, since its default does not carry over here, and so has its own entry.
  return Json(operation(call.rules, TRY(call.args.required<std::string>("path"))));
}

constexpr CommandEntry<PathCall> kPathCommands[] = {
    {"resolve_directory",
     [](PathCall& call) -> Reply {
       const std::string directory = TRY(call.args.required<std::string>("directory"));
       // Both arguments are read before the folder is looked up, so a `path` of the wrong type is
       // refused whatever the folder.
       const std::optional<std::string> below = TRY(call.args.optional<std::string>("path"));
       // Naming a folder that does not exist is the page's mistake; a folder
       // the user has not set up is not.
       if (findDirectory(directory) == nullptr) return call.args.invalid("directory", unknownDirectory(directory));
       // The name is known by now, so what can still fail here is a folder that is not set up,
       // which is passed on as a plain failure and not as an invalid argument.
       std::string folder = TRY(resolveDirectory(call.rules, directory, call.folders, call.identifier));
       if (!below) return Json(std::move(folder));
       // join appends even a `path` that begins with a separator: "/home/u" and "/x" give
       // "/home/u/x", where paths::resolve would let "/x" replace the folder.
       const std::string parts[] = {std::move(folder), *below};
       return Json(paths::join(call.rules, parts));
     }},
    {"resolve",
     [](PathCall& call) -> Reply {
       const std::vector<std::string> parts = TRY(requiredTexts(call.args, "paths"));
       std::error_code error;
       // The overload with an error code reports a failure as a value instead of throwing, so it
       // can become the command's reply.
       const std::filesystem::path cwd = std::filesystem::current_path(error);
       if (error) return fail("cannot read the current folder: " + error.message());
       // In UTF-8, as every text a page gets (on Windows string() would be
       // in the system's code page).
       const std::u8string text = cwd.u8string();
       // The UTF-8 text has its own character type, hence the copy into a std::string. With "/w"
       // as the current folder, the parts "a" and "../b" give "/w/b".
       return Json(paths::resolve(call.rules, parts, std::string(text.begin(), text.end())));
     }},
    {"normalize", pathReply<paths::normalize>},
    {"join",
     [](PathCall& call) -> Reply { return Json(paths::join(call.rules, TRY(requiredTexts(call.args, "paths")))); }},
    {"dirname", pathReply<paths::dirname>},
    {"extname", pathReply<paths::extname>},
    {"basename",
     [](PathCall& call) -> Reply {
       const std::string path = TRY(call.args.required<std::string>("path"));
       const std::optional<std::string> ext = TRY(call.args.optional<std::string>("ext"));
       // A missing `ext` counts as an empty one, which strips nothing. With ".txt", "a.txt" gives
       // "a", while a file named ".txt" keeps its name because it is no longer than the extension.
       return Json(paths::basename(call.rules, path, ext.value_or("")));
     }},
    {"is_absolute", pathReply<paths::isAbsolute>},
};
// Checked while compiling, so a command added to or dropped from one list alone stops the build.
static_assert(answersExactly(kPathCommands, PathFamily::kCommands),
              "the table must answer exactly the commands of its list in builtin_commands.h");

}  // namespace

Result<std::string> resolveDirectory(paths::Rules rules, std::string_view directory, const KnownFolders& folders,
                                     std::string_view identifier) {
  const Directory* entry = findDirectory(directory);
  if (entry == nullptr) return fail(unknownDirectory(directory));
  // Nothing here means the name is valid but the user has no such folder, so the error names the
  // folder and not the argument.
  std::optional<std::string> base = folders.find(entry->base);
  if (!base) return fail("the folder `" + std::string(directory) + "` is not set up for this user");
  std::string below(entry->below);
  // The 4 is the length of "{id}". For "appLog" and the identifier "com.example", "{id}/logs"
  // becomes "com.example/logs".
  if (below.starts_with("{id}")) below.replace(0, 4, identifier);
  // The base is returned as KnownFolders gave it, without being normalized; the joined form below
  // is normalized.
  if (below.empty()) return *base;
  const std::string parts[] = {*base, below};
  return paths::join(rules, parts);
}

// The caller is left unnamed because these answers do not depend on which page asks. `args` and
// `call` live on this stack frame, so the handlers must finish with them before returning.
std::optional<Reply> PathFamily::invoke(std::string_view command, Json&& json, const Caller&) {
  const CommandArgs args(command, json);
  PathCall call{m_rules, m_folders, m_identifier, args};
  return runCommand(kPathCommands, command, call);
}

}  // namespace wshell
