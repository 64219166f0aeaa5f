// What the window offers beyond the page, decided without a toolkit: the
// service's origin, download names, the download bar's rows, zoom steps and
// the error page's words.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "shell/core/user_services.h"

namespace wshell {
namespace {

// The start address shared by the tests below. Its explicit port lets them tell a wrong port from
// a wrong host, and its path plays no part in the origin.
ServiceOrigin service() { return ServiceOrigin(Url::parse("https://localhost:47443/login").value()); }

// contains() goes by scheme, host and port together, without regard to the letter case of scheme
// and host, and looks inside a blob: address for the origin it carries. A host that merely starts
// with localhost is another host.
TEST(ServiceOrigin, CountsOnlyTheStartOrigin) {
  const struct {
    const char* uri;
    bool service;
  } cases[] = {
      {"https://localhost:47443/export?id=1", true},
      {"HTTPS://LOCALHOST:47443/", true},
      {"blob:https://localhost:47443/4b1f-9c", true},
      {"https://localhost:47444/export", false},
      {"http://localhost:47443/export", false},
      {"https://localhost.evil.example:47443/", false},
      {"blob:https://localhost:47444/4b1f", false},
      {"blob:null/4b1f", false},
      {"data:text/plain,hello", false},
      {"about:blank", false},
      {"wshell-error://page", false},
      {"", false},
  };
  const ServiceOrigin origin = service();
  for (const auto& c : cases) EXPECT_EQ(origin.contains(c.uri), c.service) << c.uri;
  EXPECT_EQ(origin.origin(), "https://localhost:47443");
  EXPECT_TRUE(origin.isServer("LocalHost", 47443));
  EXPECT_FALSE(origin.isServer("localhost", 47444));
  EXPECT_FALSE(origin.isServer("127.0.0.1", 47443));
  EXPECT_FALSE(origin.isServer("", 47443));

  // Without a start address nothing counts as the service, so a missing origin refuses instead of
  // matching.
  const ServiceOrigin none(std::nullopt);
  EXPECT_FALSE(none.contains("https://localhost:47443/"));
  EXPECT_FALSE(none.isServer("localhost", 47443));
  // An https address without a port means 443, so an explicit 443 from the caller still matches.
  EXPECT_TRUE(ServiceOrigin(Url::parse("https://erp.example.com/login").value()).isServer("erp.example.com", 443));
}

TEST(DownloadName, IsCleanedOfWhatCouldHideOrMisplaceTheFile) {
  const struct {
    std::string suggested;
    std::string saved;
  } cases[] = {
      {"报表.xlsx", "报表.xlsx"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\x\\报表.xlsx", "报表.xlsx"},
      {".bashrc", "bashrc"},
      {"...hidden.txt", "hidden.txt"},
      {"report.pdf. . ", "report.pdf"},
      {"a\nb\tc\x7f.csv", "abc.csv"},
      {"", "download"},
      {"..", "download"},
      {"dir/", "download"},
      {" . ", "download"},
      // Format and separator characters: a row that reads "report.xlsx"
      // over a file saved as report.xlsx<LS><LS><LS>.desktop, a name whose
      // extension a bidi override turns around.
      {"report.xlsx\u2028\u2028\u2028.desktop", "report.xlsx.desktop"},
      {"invoice\u2029.pdf", "invoice.pdf"},
      {"\u202Efdp.exe", "fdp.exe"},
      {"a\u200E\u200Fb\u202A\u202B\u202C\u202D\u202Ec\u2066\u2067\u2068\u2069.txt", "abc.txt"},
      {"zero\u200Bwidth\uFEFF\u00AD.csv", "zerowidth.csv"},
      {"\u2028.hidden", "hidden"},
      {"\u200F\u2028", "download"},
      {"报表\U000E0041.xlsx", "报表.xlsx"},
      // Other spaces and marks are characters of the name.
      {"a\u00A0b\u3000c\u0301.txt", "a\u00A0b\u3000c\u0301.txt"},
      // Bytes that are no UTF-8 stay.
      {"bad\xFF\xE2\x80.txt", "bad\xFF\xE2\x80.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanDownloadName(c.suggested), c.saved) << c.suggested;
}

// The input is 100 times 3 bytes plus 5, so 305; whatever the limit takes away has to come out of
// the stem.
TEST(DownloadName, LongNamesKeepTheirExtensionAndWholeCharacters) {
  std::string stem;
  for (int i = 0; i < 100; ++i) stem += "报";  // three bytes each
  const std::string saved = cleanDownloadName(stem + ".xlsx");
  EXPECT_LE(saved.size(), kMaxNameBytes);
  EXPECT_EQ(saved.substr(saved.size() - 5), ".xlsx");
  // With the five bytes of the extension taken off, a stem of whole characters is a multiple of
  // three; a cut inside a character would leave one or two bytes over.
  EXPECT_EQ((saved.size() - 5) % 3, 0u) << "a character was split";
}

// freeName() asks the caller's function about each candidate, so the test needs no folder on disk.
// The number rises until a name is free: (1) is in the set, so the answer is (2).
TEST(DownloadName, NeverTakesANameInUse) {
  std::set<std::string> folder{"报表.xlsx", "报表 (1).xlsx", "README"};
  auto taken = [&](const std::string& name) { return folder.count(name) != 0; };
  EXPECT_EQ(freeName("报表.xlsx", taken), "报表 (2).xlsx");
  EXPECT_EQ(freeName("README", taken), "README (1)");
  EXPECT_EQ(freeName("new.csv", taken), "new.csv");
  // The number goes before the last dot, so a double extension is split between tar and gz.
  EXPECT_EQ(freeName("x.tar.gz", [](const std::string& n) { return n == "x.tar.gz"; }), "x.tar (1).gz");
  // When every candidate is taken the search has to end with nullopt instead of running on for
  // ever.
  EXPECT_EQ(freeName("full", [](const std::string&) { return true; }), std::nullopt);
}

// Running downloads get rows first, the newest of them before older ones, and finished ones fill
// what is left, again from the newest. The result has one flag for each download in the order
// given: with only the first of five running, that one and the last two are shown.
TEST(DownloadBar, ShowsABoundedNumberOfRowsRunningOnesFirst) {
  const struct {
    std::vector<bool> running;  // oldest first
    std::vector<bool> shown;
  } cases[] = {
      {{}, {}},
      {{true, false}, {true, true}},
      {{false, false, false, false, false}, {false, false, true, true, true}},
      // An old download still running keeps its row; finished ones fold first.
      {{true, false, false, false, false}, {true, false, false, true, true}},
      {{true, true, true, true, false}, {false, true, true, true, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(shownDownloads(c.running), c.shown);
  // Thirty downloads with index 3 running: the rows go to 3, 29 and 28, and index 27 is already
  // folded. Thirty less three rows gives the 27 in the text below.
  std::vector<bool> thirty(30, false);
  thirty[3] = true;
  const auto shown = shownDownloads(thirty);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), true), static_cast<std::ptrdiff_t>(kShownDownloads));
  EXPECT_TRUE(shown[3] && shown[29] && shown[28] && !shown[27]);
  EXPECT_EQ(foldedDownloadsText(27), "另有 27 个下载 / 27 more downloads");
  EXPECT_EQ(foldedDownloadsText(1), "另有 1 个下载 / 1 more download");
}

TEST(Zoom, WalksTheStepsWithinBounds) {
  EXPECT_DOUBLE_EQ(nextZoom(1.0, ZoomDirection::In), 1.1);
  EXPECT_DOUBLE_EQ(nextZoom(1.0, ZoomDirection::Out), 0.9);
  EXPECT_DOUBLE_EQ(nextZoom(1.2, ZoomDirection::In), 1.25);
  EXPECT_DOUBLE_EQ(nextZoom(1.2, ZoomDirection::Out), 1.1);
  EXPECT_DOUBLE_EQ(nextZoom(3.0, ZoomDirection::In), 3.0);
  EXPECT_DOUBLE_EQ(nextZoom(0.3, ZoomDirection::Out), 0.3);
  EXPECT_DOUBLE_EQ(nextZoom(9.0, ZoomDirection::Out), 3.0);
  EXPECT_DOUBLE_EQ(nextZoom(0.1, ZoomDirection::In), 0.3);
}

TEST(ErrorPage, NamesTheCauseChineseFirstAndOffersRetry) {
  const std::string page = errorPageHtml(LoadFailure::Refused, "wshell-error://retry", "wshell-error://open-diagnostics");
  const auto chinese = page.find("服务器拒绝了连接");
  const auto english = page.find("The server refused the connection");
  // These two stop the test on a miss, since comparing positions below means nothing when one of
  // them is npos.
  ASSERT_NE(chinese, std::string::npos);
  ASSERT_NE(english, std::string::npos);
  EXPECT_LT(chinese, english);
  EXPECT_NE(page.find("href=\"wshell-error://retry\">重试 / Retry</a>"), std::string::npos);
  EXPECT_NE(page.find("href=\"wshell-error://open-diagnostics\">诊断信息 / Diagnostics</a>"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  const struct {
    LoadFailure failure;
    bool onTimer, onNetwork;
  } failures[] = {{LoadFailure::Refused, true, true},      {LoadFailure::HostNotFound, true, true},
                  {LoadFailure::TimedOut, true, true},     {LoadFailure::Certificate, false, true},
                  {LoadFailure::Network, true, true},      {LoadFailure::ProcessGone, false, false},
                  {LoadFailure::ProxySignIn, false, false}};
  // The two retry rules are separate: a certificate failure waits for the network but is not tried
  // on the timer, while ProcessGone and ProxySignIn are tried by neither. The links are plain
  // letters because the loop looks at the words alone.
  for (const auto& [failure, onTimer, onNetwork] : failures) {
    EXPECT_FALSE(failureText(failure).chinese.empty());
    EXPECT_NE(errorPageHtml(failure, "x", "y").find(failureText(failure).english), std::string::npos);
    EXPECT_EQ(retriesOnTimer(failure), onTimer);
    EXPECT_EQ(retriesOnNetwork(failure), onNetwork);
    // Only a page that is not tried again by itself says nothing of it.
    EXPECT_EQ(errorPageHtml(failure, "x", "y").find("tried again by itself") == std::string::npos, !onNetwork);
  }
  EXPECT_EQ(failureText(LoadFailure::ProxySignIn).chinese, "代理服务器需要登录");
  EXPECT_EQ(failureText(LoadFailure::ProxySignIn).english, "The proxy server requires a sign-in");
  // A link address is escaped before it goes into the href attribute; a raw quote in it would end
  // the attribute early.
  EXPECT_NE(errorPageHtml(LoadFailure::Network, "a\"<b", "y").find("href=\"a&quot;&lt;b\""), std::string::npos);
}

}  // namespace
}  // namespace wshell
