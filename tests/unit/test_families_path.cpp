// The path commands: text operations on paths, and the user's and the
// application's folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "shell/core/families/path_family.h"
#include "shell/core/families/path_text.h"

namespace {

using wshell::Json;
using wshell::UserFolder;

TEST(PathText, NormalizesJoinsAndResolvesOnTheTextAlone) {
  const struct {
    std::string path, normalized;
  } normalizeCases[] = {
      {"", "."},           {".", "."},           {"./", "./"},         {"/", "/"},
      {"//a//b/", "/a/b/"}, {"/a/./b/../c", "/a/c"}, {"/../a", "/a"},     {"a/../..", ".."},
      {"a/../", "./"},      {"../../a/b/..", "../../a"}, {"a/b/../../..", ".."}, {"下载/./报表.xlsx", "下载/报表.xlsx"},
  };
  for (const auto& [path, normalized] : normalizeCases) EXPECT_EQ(wshell::paths::normalize(path), normalized) << path;

  const struct {
    std::vector<std::string> parts;
    std::string joined, resolved;
  } listCases[] = {
      {{}, ".", "/work"},
      {{"a", "b"}, "a/b", "/work/a/b"},
      {{"/a", "/b"}, "/a/b", "/b"},
      {{"", "a", "", "b/"}, "a/b/", "/work/a/b"},
      {{"a", "..", "..", "c"}, "../c", "/c"},
      {{"/x/y", "../z", "."}, "/x/z", "/x/z"},
  };
  for (const auto& [parts, joined, resolved] : listCases) {
    EXPECT_EQ(wshell::paths::join(parts), joined) << ::testing::PrintToString(parts);
    EXPECT_EQ(wshell::paths::resolve(parts, "/work"), resolved) << ::testing::PrintToString(parts);
  }
}

TEST(PathText, SplitsAPathIntoItsParts) {
  const struct {
    std::string path, dirname, basename, extname;
    bool absolute;
  } cases[] = {
      {"/home/u/report.xlsx", "/home/u", "report.xlsx", ".xlsx", true},
      {"/home/u/", "/home", "u", "", true},
      {"/a", "/", "a", "", true},
      {"/", "/", "", "", true},
      {"//a//b//", "//a", "b", "", true},
      {"a", ".", "a", "", false},
      {"a/b.tar.gz", "a", "b.tar.gz", ".gz", false},
      {".profile", ".", ".profile", "", false},
      {"a/..", "a", "..", "", false},
      {"name.", ".", "name.", ".", false},
      {"", ".", "", "", false},
      {"报表/二月.pdf", "报表", "二月.pdf", ".pdf", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wshell::paths::dirname(c.path), c.dirname) << c.path;
    EXPECT_EQ(wshell::paths::basename(c.path), c.basename) << c.path;
    EXPECT_EQ(wshell::paths::extname(c.path), c.extname) << c.path;
    EXPECT_EQ(wshell::paths::isAbsolute(c.path), c.absolute) << c.path;
  }
  EXPECT_EQ(wshell::paths::basename("/a/b.html", ".html"), "b");
  EXPECT_EQ(wshell::paths::basename("/a/.html", ".html"), ".html");
  EXPECT_EQ(wshell::paths::basename("/a/b.html", ".htm"), "b.html");
}

class FakeFolders final : public wshell::KnownFolders {
 public:
  std::optional<std::string> find(UserFolder folder) const override {
    const auto found = folders.find(folder);
    return found == folders.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  std::map<UserFolder, std::string> folders = {
      {UserFolder::Home, "/home/u"},           {UserFolder::Download, "/home/u/下载"},
      {UserFolder::Config, "/home/u/.config"}, {UserFolder::Data, "/home/u/.local/share"},
      {UserFolder::Cache, "/home/u/.cache"},   {UserFolder::Temp, "/tmp"},
  };
};

// One command through the family, as a page would call it.
Json call(std::string_view command, Json args) {
  FakeFolders folders;
  wshell::PathFamily family(folders, "com.example.erp");
  auto reply = family.invoke(command, std::move(args), wshell::Caller{"main", "main"});
  if (!reply) return "(not found)";
  return reply->ok() ? reply->value() : Json("error: " + reply->error().message);
}

TEST(PathFamily, ResolvesTheUsersAndTheApplicationsFolders) {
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
  EXPECT_EQ(call("resolve", {{"paths", {"x", "y"}}}), wshell::paths::normalize(cwd + "/x/y"));
}

}  // namespace
