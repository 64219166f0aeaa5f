// Label globs, the classification of calling pages and find_grants on small
// tables of their own.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "shell/core/access_table.h"

namespace wshell {
namespace {

// Checks how a command call is matched against the table of granted commands, from the smallest
// piece upward: label patterns, then the sorting of a page's origin into local or remote, then the
// lookup that uses both. Patterns and origins are checked by rows of input and expected answer run
// through one loop, so a new case is one more row. isLocal reads the variant a classifier returns,
// and grant builds table entries from plain pattern texts for the lookups. Each test builds its
// own objects, so the tests share no state and need no order.
TEST(GlobPattern, MatchesWholeLabelsCaseSensitively) {
  const struct {
    const char* pattern;
    const char* label;
    bool matches;
  } cases[] = {
      {"main", "main", true},       {"main", "Main", false},      {"main", "main2", false},
      {"main", "mai", false},       {"main", "", false},          {"", "", true},
      {"*", "", true},              {"*", "anything", true},      {"main*", "main", true},
      {"main*", "main-2", true},    {"*-view", "side-view", true}, {"*-view", "side-view2", false},
      {"a*b*c", "aXbYbZc", true},   {"a*b*c", "aXbYbZ", false},   {"**x", "yyx", true},
      {"m?in", "main", true},       {"m?in", "min", false},       {"w[0-9]", "w7", true},
      {"w[0-9]", "wa", false},      {"w[!0-9]", "wa", true},      {"w[!0-9]", "w7", false},
      {"[]]x", "]x", true},         {"[a-]", "-", true},          {"[!]]", "]", false},
      {"[Mm]ain", "Main", true},    {"[Mm]ain", "main", true},    {"main\\", "main\\", true},
  };
  // Some rows pin easily broken set syntax: a `]` right after `[` or `[!` is a member and not the
  // end, so `[]]x` matches `]x` and `[!]]` refuses `]`. The trailing hyphen in `[a-]` stands for
  // itself, and a backslash is an ordinary character.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.label);
    auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.ok()) << pattern.error().message;
    EXPECT_EQ(pattern->matches(c.label), c.matches);
    // The text has to come back as written, because the lookup test further down tells grants
    // apart by it.
    EXPECT_EQ(pattern->text(), c.pattern);
  }
}

TEST(GlobPattern, RefusesInvalidSyntax) {
  // `[]` counts as unclosed, since its `]` is read as the first member of the set. `[z-a]` is
  // closed, but its range runs backwards.
  for (const char* text : {"[abc", "main[", "[!", "[]", "[z-a]"}) {
    auto pattern = GlobPattern::compile(text);
    EXPECT_FALSE(pattern.ok()) << text;
    // The expectation above lets the loop go on after a failure, so error() is asked for only when
    // there is an error.
    if (!pattern.ok()) {
      EXPECT_NE(pattern.error().message.find(text), std::string::npos);
    }
  }
}

bool isLocal(const CallOrigin& origin) { return std::holds_alternative<LocalOrigin>(origin); }

// The frontend is given with the path `/login`, yet other paths and an explicit `:443` are local:
// scheme, host without regard to case, and port decide, with 443 as the https default. The
// registered name `asset` counts as `asset.localhost` over http or https, not as a scheme of its
// own.
TEST(OriginClassifier, LocalOnlyForTheFrontendOriginTheShellsFilesAndRegisteredProtocols) {
  const OriginClassifier classifier(Url::parse("https://erp.example.com/login").value(), {"asset"});
  const struct {
    std::optional<std::string> origin;
    bool local;
  } cases[] = {
      {"https://erp.example.com", true},
      {"https://erp.example.com:443", true},
      {"https://ERP.Example.com", true},
      {"https://erp.example.com/other/page?x#y", true},
      {"https://erp.example.com:8443", false},
      {"http://erp.example.com", false},
      {"https://other.example.com", false},
      {"https://erp.example.com.attacker.example", false},
      {"http://wshell.localhost", true},
      {"https://wshell.localhost", true},
      {"wss://wshell.localhost", false},
      {"http://asset.localhost", true},
      {"https://asset.localhost", true},
      {"http://asset.attacker.example", false},  // a page on another domain is not the protocol's
      {"http://asset.localhost.attacker.example", false},
      {"http://other.localhost", false},
      {"asset://localhost", false},
      {"null", false},
      {"", false},
      {"not a url", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin.value_or("(absent)"));
    // An absent origin is passed on as absent, not as an empty text; the rows hold both cases.
    const auto origin = classifier.classify(c.origin ? std::optional<std::string_view>(*c.origin) : std::nullopt);
    EXPECT_EQ(isLocal(origin), c.local);
    if (!c.local && c.origin) {
      // A remote origin keeps the text as it was sent, even one that is no URL, such as `not a
      // url`.
      EXPECT_EQ(std::get<RemoteOrigin>(origin).url, *c.origin);
    }
  }
}

TEST(OriginClassifier, WithoutAFrontendOnlyTheShellsOwnFilesAreLocal) {
  const OriginClassifier classifier(std::nullopt, {});
  EXPECT_TRUE(isLocal(classifier.classify("http://wshell.localhost")));
  EXPECT_FALSE(isLocal(classifier.classify("https://erp.example.com")));
}

// An origin asked about again, after many others have been, gets the same answer.
TEST(OriginClassifier, AnswersAnOriginTheSameWayEachTime) {
  const OriginClassifier classifier(Url::parse("https://erp.example.com/login").value(), {"asset"});
  const std::pair<std::string, bool> cases[] = {{"https://erp.example.com:443", true},
                                                {"http://ASSET.localhost", true},
                                                {"https://other.example.com", false},
                                                {"null", false}};
  // From the second round on, each case is asked again after 100 other hosts have been classified,
  // so an answer that depended on earlier calls would show.
  for (int round = 0; round < 3; ++round) {
    for (const auto& [text, local] : cases) {
      SCOPED_TRACE(text);
      const auto origin = classifier.classify(text);
      // This has to stop the test on a mismatch, because std::get below throws when the variant
      // holds the other alternative.
      ASSERT_EQ(isLocal(origin), local);
      if (!local) {
        EXPECT_EQ(std::get<RemoteOrigin>(origin).url, text);
      }
    }
    for (int other = 0; other < 100; ++other) {
      const std::string text = "https://host" + std::to_string(other) + ".example";
      EXPECT_EQ(std::get<RemoteOrigin>(classifier.classify(text)).url, text);
    }
  }
}

// Compiles each text into a pattern. An empty list covers no label, so a grant without web-view
// patterns rests on its window patterns alone.
CommandGrant grant(std::vector<std::string> windows, std::vector<std::string> webviews, CallContext context) {
  CommandGrant g{std::nullopt, {}, {}, std::move(context)};
  for (const auto& w : windows) g.windows.push_back(GlobPattern::compile(w).value());
  for (const auto& w : webviews) g.webviews.push_back(GlobPattern::compile(w).value());
  return g;
}

TEST(FindGrants, KeepsTheGrantsThatCoverTheCallInOrder) {
  CommandAccessTable table;
  table.allowed["plugin:x|a"] = {grant({"main"}, {}, LocalContext{}), grant({"other"}, {"view-*"}, LocalContext{}),
                                 grant({"main"}, {}, RemoteContext{"https://partner.example"})};
  const CallOrigin local = LocalOrigin{};

  // The first grant matches by window. The second matches neither label, and the third is for a
  // remote page, so one is left.
  auto found = table.find_grants("plugin:x|a", "main", "main", local);
  ASSERT_TRUE(found.has_value());
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->front().windows.front().text(), "main");

  // The web-view patterns are tried first; either list suffices.
  found = table.find_grants("plugin:x|a", "main", "view-1", local);
  ASSERT_TRUE(found.has_value());
  // Window `main` brings in the first grant and web view `view-1` the second, although the second
  // names another window.
  EXPECT_EQ(found->size(), 2u);

  // A remote grant covers only its own URL.
  found = table.find_grants("plugin:x|a", "main", "main", RemoteOrigin{"https://partner.example"});
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(std::holds_alternative<RemoteContext>(found->front().context));
  // When nothing covers the call the result is an empty optional, not an empty list.
  EXPECT_FALSE(table.find_grants("plugin:x|a", "main", "main", RemoteOrigin{"https://other.example"}));

  // The web-view label `main` is not held against the window patterns, so it does not make up for
  // the window `side`.
  EXPECT_FALSE(table.find_grants("plugin:x|a", "side", "main", local));
  EXPECT_FALSE(table.find_grants("plugin:x|b", "main", "main", local));
}

TEST(FindGrants, ARefusalThatCoversTheOriginWins) {
  CommandAccessTable table;
  table.allowed["plugin:x|a"] = {grant({"*"}, {}, LocalContext{})};
  table.refused["plugin:x|a"] = {grant({"*"}, {}, RemoteContext{"https://bad.example"})};
  EXPECT_TRUE(table.find_grants("plugin:x|a", "main", "main", LocalOrigin{}));
  // The assignment replaces the remote refusal with a local one. The grant is still in the table,
  // but the same call is now refused.
  table.refused["plugin:x|a"] = {grant({"*"}, {}, LocalContext{})};
  EXPECT_FALSE(table.find_grants("plugin:x|a", "main", "main", LocalOrigin{}));
}

}  // namespace
}  // namespace wshell
