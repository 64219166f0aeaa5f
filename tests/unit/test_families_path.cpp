// The path commands: text operations on paths, and the user's and the
// application's folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "shell/core/families/path_family.h"
#include "shell/core/families/path_text.h"
#include "support/edition_cases.h"

namespace {

using wshell::Json;
using wshell::UserFolder;
using wshell::paths::Rules;
namespace paths = wshell::paths;

// Each rule set on its tables, which the Windows edition's check runs under Wine too.
void expectRules(Rules rules, std::span<const qerp::cases::NormalizeCase> normalizeCases,
                 std::span<const qerp::cases::SplitCase> splitCases,
                 std::span<const qerp::cases::PathListCase> listCases, std::string_view cwd) {
  for (const auto& [path, normalized] : normalizeCases) EXPECT_EQ(paths::normalize(rules, path), normalized) << path;
  for (const auto& c : splitCases) {
    // One path is put through all four functions, so each table row has to be consistent across
    // them.
    EXPECT_EQ(paths::dirname(rules, c.path), c.dirname) << c.path;
    EXPECT_EQ(paths::basename(rules, c.path), c.basename) << c.path;
    EXPECT_EQ(paths::extname(rules, c.path), c.extname) << c.path;
    EXPECT_EQ(paths::isAbsolute(rules, c.path), c.absolute) << c.path;
  }
  for (const auto& c : listCases) {
    const std::vector<std::string> parts(std::begin(c.parts), std::end(c.parts));
    // join works on the parts alone, while resolve is also given cwd. Passing a fixed one keeps
    // the expected results independent of the folder the tests run in.
    EXPECT_EQ(paths::join(rules, parts), c.joined) << ::testing::PrintToString(parts);
    EXPECT_EQ(paths::resolve(rules, parts, cwd), c.resolved) << ::testing::PrintToString(parts);
  }
}

TEST(PathText, FollowsThePosixRules) {
  using namespace qerp::cases;
  expectRules(Rules::Posix, kPosixNormalize, kPosixSplit, kPosixLists, kPosixCwd);
  // The ending is cut only if it matches exactly, case included, and something is left: "b.html"
  // gives "b", but ".html" stays whole. ".htm" is not how "b.html" ends, so nothing is cut.
  EXPECT_EQ(paths::basename(Rules::Posix, "/a/b.html", ".html"), "b");
  EXPECT_EQ(paths::basename(Rules::Posix, "/a/.html", ".html"), ".html");
  EXPECT_EQ(paths::basename(Rules::Posix, "/a/b.html", ".htm"), "b.html");
  EXPECT_EQ(paths::basename(Rules::Posix, "/a/b.HTML", ".html"), "b.HTML");
}

TEST(PathText, FollowsTheWindowsRules) {
  using namespace qerp::cases;
  expectRules(Rules::Windows, kWindowsNormalize, kWindowsSplit, kWindowsLists, kWindowsCwd);
  // Here case is ignored, so ".html" cuts ".HTML". A name that is nothing but the ending still
  // stays whole, even though ".HTML" matches it.
  EXPECT_EQ(paths::basename(Rules::Windows, R"(C:\a\b.HTML)", ".html"), "b");
  EXPECT_EQ(paths::basename(Rules::Windows, R"(C:\a\.html)", ".HTML"), ".html");
}

// Known folders held in a public map, which a test can replace. A folder left out of it counts as
// not set up for the user.
class FakeFolders final : public wshell::KnownFolders {
 public:
  std::optional<std::string> find(UserFolder folder) const override {
    const auto found = folders.find(folder);
    // The type is spelled out because nullopt and a plain string have no common type for the
    // conditional.
    return found == folders.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  // Data and LocalData are the same here, so these entries cannot show which of the two a command
  // used. The Windows test further down keeps them apart. Video is left out on purpose for the
  // refusal case.
  std::map<UserFolder, std::string> folders = {
      {UserFolder::Home, "/home/u"},           {UserFolder::Download, "/home/u/下载"},
      {UserFolder::Config, "/home/u/.config"}, {UserFolder::Data, "/home/u/.local/share"},
      {UserFolder::LocalData, "/home/u/.local/share"},
      {UserFolder::Cache, "/home/u/.cache"},   {UserFolder::Temp, "/tmp"},
  };
};

// One command through the family, as a page would call it.
Json call(std::string_view command, Json args, const FakeFolders& folders = FakeFolders(),
          Rules rules = paths::kNativeRules) {
  // A new family for each call, so nothing carries over between cases. The default folders are a
  // temporary that lives until the calling expression ends, which covers the whole call.
  wshell::PathFamily family(folders, "com.example.erp", rules);
  auto reply = family.invoke(command, std::move(args), wshell::Caller{"main", "main"});
  if (!reply) return "(not found)";
  return reply->ok() ? reply->value() : Json("error: " + reply->error().message);
}

TEST(PathFamily, ResolvesTheUsersAndTheApplicationsFolders) {
  // The app folders are a user folder plus the identifier, and appLog adds "logs". A given path is
  // joined and then normalized, so "../x" under appData steps out of com.example.erp and gives
  // /home/u/.local/share/x. Names are case-sensitive: "Download" is an unknown argument, while
  // "video" is known but has no folder.
  const struct {
    Json args;
    Json reply;
  } cases[] = {
      {{{"directory", "download"}}, "/home/u/下载"},
      {{{"directory", "home"}}, "/home/u"},
      {{{"directory", "temp"}}, "/tmp"},
      {{{"directory", "appConfig"}}, "/home/u/.config/com.example.erp"},
      {{{"directory", "appData"}}, "/home/u/.local/share/com.example.erp"},
      {{{"directory", "appLocalData"}}, "/home/u/.local/share/com.example.erp"},
      {{{"directory", "appCache"}}, "/home/u/.cache/com.example.erp"},
      {{{"directory", "appLog"}}, "/home/u/.local/share/com.example.erp/logs"},
      {{{"directory", "font"}}, "/home/u/.local/share/fonts"},
      {{{"directory", "download"}, {"path", "月报/一月.xlsx"}}, "/home/u/下载/月报/一月.xlsx"},
      {{{"directory", "appData"}, {"path", "../x"}}, "/home/u/.local/share/x"},
      {{{"directory", "video"}}, "error: the folder `video` is not set up for this user"},
      {{{"directory", "Download"}},
       "error: invalid args `directory` for command `resolve_directory`: unknown folder `Download`, expected one of "
       "audio, cache, config, data, localData, document, download, picture, public, video, temp, appConfig, appData, "
       "appLocalData, appCache, appLog, desktop, font, home, runtime, template"},
      {{{"directory", 7}}, "error: invalid args `directory` for command `resolve_directory`: invalid type: integer `7`, "
                           "expected a string"},
      {{{"directory", "home"}, {"path", false}},
       "error: invalid args `path` for command `resolve_directory`: invalid type: boolean `false`, expected a string"},
  };
  for (const auto& [args, reply] : cases) EXPECT_EQ(call("resolve_directory", args), reply) << args.dump();
}

TEST(PathFamily, DecodesTheArgumentsOfEachTextOperation) {
  // The path rules have their own tests, so these cases are mainly about arguments: a null ext
  // counts as none, and an absent or wrongly typed one is refused by name. The resolve case starts
  // with an absolute part, so the current folder plays no role in it.
  const struct {
    std::string command;
    Json args;
    Json reply;
  } cases[] = {
      {"normalize", {{"path", "/a//b/../c"}}, "/a/c"},
      {"join", {{"paths", {"a", "b", "../c"}}}, "a/c"},
      {"resolve", {{"paths", {"/srv", "data"}}}, "/srv/data"},
      {"dirname", {{"path", "/a/b"}}, "/a"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, "b"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", nullptr}}, "b.txt"},
      {"extname", {{"path", "/a/b.txt"}}, ".txt"},
      {"is_absolute", {{"path", "a/b"}}, false},
      {"is_absolute", {{"path", "/a"}}, true},
      {"normalize", Json::object(),
       "error: invalid args `path` for command `normalize`: command normalize missing required key path"},
      {"join", {{"paths", "a/b"}},
       "error: invalid args `paths` for command `join`: invalid type: string \"a/b\", expected a sequence"},
      {"resolve", {{"paths", {"a", 5}}},
       "error: invalid args `paths` for command `resolve`: invalid type: integer `5`, expected a string"},
      {"basename", {{"path", "a"}, {"ext", 1}},
       "error: invalid args `ext` for command `basename`: invalid type: integer `1`, expected a string"},
      {"home_dir", Json::object(), "(not found)"},
  };
  for (const auto& [command, args, reply] : cases) EXPECT_EQ(call(command, args), reply) << command << args.dump();
}

TEST(PathFamily, ResolvesRelativePathsAgainstTheCurrentFolder) {
  const std::string cwd = std::filesystem::current_path().string();
  // The expected value is built from the real current folder, so the test holds wherever it is
  // started.
  EXPECT_EQ(call("resolve", {{"paths", {"x", "y"}}}), paths::normalize(paths::kNativeRules, cwd + "/x/y"));
}

TEST(PathFamily, BuildsTheFoldersOfTheWindowsEditionByItsRules) {
  FakeFolders folders;
  // Replaces the whole map, so only these three folders exist. Data and LocalData differ, which
  // shows that appLog lies under LocalData.
  folders.folders = {
      {UserFolder::Data, R"(C:\Users\u\AppData\Roaming)"},
      {UserFolder::LocalData, R"(C:\Users\u\AppData\Local)"},
      {UserFolder::Download, R"(\\files\home\u\Downloads)"},
  };
  // Forward slashes in the given path come out as backslashes. In the last case the first two ".."
  // remove Downloads and u. The third has no effect, because \\files\home is the root of the
  // share, so the result is \\files\home\x.
  const struct {
    Json args;
    Json reply;
  } cases[] = {
      {{{"directory", "appData"}}, R"(C:\Users\u\AppData\Roaming\com.example.erp)"},
      {{{"directory", "appLocalData"}}, R"(C:\Users\u\AppData\Local\com.example.erp)"},
      {{{"directory", "appLog"}}, R"(C:\Users\u\AppData\Local\com.example.erp\logs)"},
      {{{"directory", "download"}, {"path", "月报/一月.xlsx"}}, R"(\\files\home\u\Downloads\月报\一月.xlsx)"},
      {{{"directory", "download"}, {"path", "../../../x"}}, R"(\\files\home\x)"},
  };
  for (const auto& [args, reply] : cases) {
    // The rules are passed in rather than taken from the host, so Windows paths are checked on
    // other systems too.
    EXPECT_EQ(call("resolve_directory", args, folders, Rules::Windows), reply) << args.dump();
  }
  EXPECT_EQ(call("is_absolute", {{"path", R"(C:\Users\x)"}}, folders, Rules::Windows), true);
}

}  // namespace
