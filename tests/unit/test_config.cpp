// The application context built from the compiled-in constants, semantic
// versions and the resolution of a window's page.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "build_settings.h"
#include "config/application_context.h"
#include "shell/core/page_address.h"
#include "shell/core/records.h"

namespace qerp {
namespace {

// Checks three things against literal expectations: the context that buildApplicationContext makes
// from an empty argument, the address that resolvePageUrl gives for a window's page, and the
// SemanticVersion that parse reads from text. The second test passes the built context's own
// window url and frontend address to resolvePageUrl, which ties the configuration to the join
// rules tested after it. Each test makes its own inputs, so they share no state and can run in any
// order.
TEST(ApplicationContext, HoldsTheCompiledInConfiguration) {
  const wshell::ApplicationContext context = buildApplicationContext({});
  const wshell::ConfigurationRecord& config = context.config;

  EXPECT_EQ(config.displayName, "QuillmereERP进销存");
  EXPECT_EQ(config.version, "1.0.0");
  EXPECT_TRUE(std::regex_match(config.identifier, std::regex(R"([a-z0-9-]+\.[a-z0-9-]+\.erp)"))) << config.identifier;
  EXPECT_EQ(config.identifier, build::kIdentifier);

  // Both optionals are dereferenced below, which is undefined when they are empty, so these are
  // ASSERTs that leave the test rather than EXPECTs that go on.
  ASSERT_TRUE(config.frontendUrl.has_value());
  ASSERT_TRUE(config.devServerUrl.has_value());
  EXPECT_EQ(*config.frontendUrl, *config.devServerUrl);
  EXPECT_EQ(config.frontendUrl->str(), build::kStartUrl);
  EXPECT_EQ(config.frontendUrl->scheme(), "https");
  EXPECT_EQ(config.frontendUrl->host(), build::kStartHost);
  EXPECT_EQ(config.frontendUrl->path(), "/login");
  EXPECT_FALSE(config.frontendUrl->query().has_value());
  EXPECT_FALSE(config.frontendUrl->fragment().has_value());

  ASSERT_EQ(config.windows.size(), 1u);
  const wshell::WindowRecord& main = config.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_TRUE(main.create);
  // This exact text stands for the frontend address itself when resolvePageUrl handles it, so the
  // window opens /login and not /index.html.
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "QuillmereERP进销存");
  EXPECT_EQ(main.width, 1200);
  EXPECT_EQ(main.height, 800);
  EXPECT_EQ(main.minWidth, 800);
  EXPECT_EQ(main.minHeight, 600);
  EXPECT_FALSE(main.maxWidth || main.maxHeight || main.x || main.y);
  EXPECT_TRUE(main.center);

  ASSERT_EQ(config.capabilities.size(), 1u);
  EXPECT_EQ(config.capabilities.front().identifier, "main-capability");
  EXPECT_FALSE(config.freezeObjectPrototype);
  EXPECT_EQ(config.iconFiles, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                         "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_TRUE(config.pluginSettings.empty());

  const wshell::PackageInformation& package = context.package;
  EXPECT_EQ(package.name, *config.displayName);
  EXPECT_EQ(package.version, (wshell::SemanticVersion{1, 0, 0, "", ""}));
  EXPECT_EQ(package.authors, "Quillmere");
  EXPECT_EQ(package.description, "QuillmereERP进销存管理系统桌面版");
  EXPECT_EQ(package.packageName, "quillmere-erp");

  EXPECT_EQ(context.defaultWindowIcon.width, 32u);
  EXPECT_EQ(context.defaultWindowIcon.height, 32u);
  // Four bytes for each pixel: 32 x 32 x 4 = 4096.
  EXPECT_EQ(context.defaultWindowIcon.rgba.size(), 32u * 32u * 4u);
  EXPECT_TRUE(context.embeddedAssets.empty());
  ASSERT_NE(context.accessControl, nullptr);
  // These are exact sizes, so adding or removing an allowed entry or a catalogue entry means
  // changing the number here too.
  EXPECT_EQ(context.accessControl->table.allowed.size(), 89u);
  EXPECT_EQ(context.accessControl->catalogue.size(), 11u);
}

TEST(ApplicationContext, TheMainWindowLoadsExactlyTheStartPage) {
  const wshell::ApplicationContext context = buildApplicationContext({});
  const auto page = wshell::resolvePageUrl(context.config.windows.front().url, context.config.frontendUrl);
  ASSERT_TRUE(page.ok()) << page.error().message;
  EXPECT_EQ(page->str(), build::kStartUrl);
}

TEST(ResolvePageUrl, JoinsPathsAgainstTheFrontendByRfc3986) {
  // The base has a directory, a query and a fragment so that the cases show which parts survive a
  // join. "reports/today" replaces only the last segment, "login"; "?q=2" keeps the whole path and
  // replaces the query; the empty reference keeps the query but loses "#top".
  const auto frontend = wshell::Url::parse("https://erp.example.com/app/login?x=1#top").value();
  const struct {
    std::string url;
    std::string expected;
  } cases[] = {
      {"index.html", "https://erp.example.com/app/login?x=1#top"},  // the base itself, unchanged
      {"https://other.example.com/a?b#c", "https://other.example.com/a?b#c"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"./index.html", "https://erp.example.com/app/index.html"},
      {"/index.html", "https://erp.example.com/index.html"},
      {"Index.html", "https://erp.example.com/app/Index.html"},
      {"reports/today", "https://erp.example.com/app/reports/today"},
      {"../top", "https://erp.example.com/top"},
      {"?q=2", "https://erp.example.com/app/login?q=2"},
      {"", "https://erp.example.com/app/login?x=1"},
      {"//cdn.example.com/x", "https://cdn.example.com/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto resolved = wshell::resolvePageUrl(c.url, frontend);
    ASSERT_TRUE(resolved.ok()) << resolved.error().message;
    EXPECT_EQ(resolved->str(), c.expected);
  }
}

TEST(ResolvePageUrl, WithoutAFrontendResolvesAgainstTheShellsOwnAddress) {
  // With no frontend, "index.html" again means the base itself and gives the bare root, while
  // another relative path is appended to it.
  EXPECT_EQ(wshell::resolvePageUrl("index.html", std::nullopt)->str(), "http://wshell.localhost/");
  EXPECT_EQ(wshell::resolvePageUrl("pages/a.html", std::nullopt)->str(), "http://wshell.localhost/pages/a.html");
}

TEST(ResolvePageUrl, AJoinThatFailsIsAnError) {
  const auto frontend = wshell::Url::parse("https://erp.example.com/login").value();
  // Each text breaks URL syntax in its own way: a space, a percent sign without two hex digits,
  // square brackets in a path, angle brackets. The join has to report them and not escape them
  // into something valid.
  for (const char* url : {"bad path", "%zz", "a[b]", "pages/<x>"}) {
    const auto resolved = wshell::resolvePageUrl(url, frontend);
    EXPECT_FALSE(resolved.ok()) << url;
  }
}

TEST(SemanticVersion, ParsesTheStandardForm) {
  const struct {
    const char* text;
    wshell::SemanticVersion expected;
  } valid[] = {
      {"1.0.0", {1, 0, 0, "", ""}},
      {"0.12.345", {0, 12, 345, "", ""}},
      {"1.2.3-alpha.1", {1, 2, 3, "alpha.1", ""}},
      {"1.2.3-rc-1+build.7", {1, 2, 3, "rc-1", "build.7"}},
      {"1.2.3+007", {1, 2, 3, "", "007"}},
  };
  // The pre-release runs from the first hyphen to the plus sign, so "rc-1" keeps its own hyphen.
  // Leading zeros are allowed in build metadata ("007") but not in a numeric pre-release
  // identifier, which is why "1.0.0-01" is among the refusals below.
  for (const auto& c : valid) {
    const auto version = wshell::SemanticVersion::parse(c.text);
    ASSERT_TRUE(version.ok()) << c.text;
    EXPECT_EQ(*version, c.expected) << c.text;
  }
  // The last text is about overflow: 99999999999999999999 is above the 64-bit maximum of
  // 18446744073709551615, so parse must fail and not wrap round.
  for (const char* text : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.0.x", "1.0.0-", "1.0.0-01", "1.0.0+", "1..0",
                           "1.0.0-a..b", " 1.0.0", "-1.0.0", "1.0.99999999999999999999"}) {
    EXPECT_FALSE(wshell::SemanticVersion::parse(text).ok()) << text;
  }
}

}  // namespace
}  // namespace qerp
