// The diagnostics page's facts and words, without a toolkit: what an address
// and a proxy are cut to, the run's last incidents, dumps and sizes on disk,
// and that nothing private reaches the page or its text.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/core/diagnostics.h"

namespace wshell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Addresses a failure can carry, with what must never be shown of them.
const struct {
  const char* uri;
  const char* host;
  std::vector<const char*> secrets;
} kAddresses[] = {
    {"https://alice:s3cret@localhost:47443/orders/4711?token=abc123#customer-li", "localhost",
     {"alice", "s3cret", "orders", "4711", "token", "abc123", "customer-li"}},
    {"https://ERP.Example.COM/login?next=%2Fpayroll", "erp.example.com", {"payroll", "next", "login"}},
    {"http://bob@[::1]:8080/path;x=1#frag", "::1", {"bob", "path", "x=1", "frag"}},
    {"https://evil%40host.example/?q=carol", "", {"evil", "carol"}},
    {"data:text/html,<b>dave-secret</b>", "", {"dave-secret"}},
    {"file:///home/erin/report.xlsx", "", {"erin", "report"}},
    {"not a url?frank", "", {"frank"}},
};

class FakeHooks : public DiagnosticsHooks {
 public:
  std::string edition() const override { return "Test edition"; }
  std::string operatingSystem() const override { return "Test OS 1.0"; }
  std::string engine() const override { return "TestEngine 2.46.1"; }
  std::string renderer() const override { return "DMA-BUF off (no render node)"; }
  std::string inputMethod() const override { return "ibus"; }
  std::string proxyFor(const std::string& uri) const override {
    asked = uri;
    return proxy;
  }
  std::vector<DesktopService> desktopServices() const override { return {{"会话总线", "Session bus", true}}; }
  std::optional<fs::path> dataFolder() const override { return data; }
  std::optional<std::string> coreDumps() const override { return cores; }
  std::optional<fs::path> crashDumpFolder() const override { return dumps; }
  std::optional<fs::path> crashReportFolder() const override { return reports; }
  std::vector<Monitor> monitors() const override { return screens; }

  std::string proxy = "http://proxyuser:proxypass@proxy.example:3128";
  std::optional<fs::path> data, dumps, reports;
  std::optional<std::string> cores;
  std::vector<Monitor> screens;
  mutable std::string asked;
};

ProgramFacts program() {
  return {"QuillmereERP进销存", "1.0.0", Url::parse("https://localhost:47443/login").value(),
          Clock::time_point{} + 1'799'300'291s};
}

TEST(Diagnostics, AddressesAreCutToTheirHost) {
  for (const auto& address : kAddresses) EXPECT_EQ(hostOnly(address.uri), address.host) << address.uri;
}

TEST(Diagnostics, ProxiesAreCutToSchemeHostAndPort) {
  const struct {
    const char* given;
    const char* shown;
  } cases[] = {
      {"http://proxyuser:proxypass@Proxy.Example:3128/", "http://proxy.example:3128"},
      {"socks5://gw.example:1080", "socks5://gw.example:1080"},
      {"socks5://gw.example", "socks5://gw.example"},
      {"http://[fe80::1]:8080", "http://[fe80::1]:8080"},
      {"https://proxy.example?who=me#x", "https://proxy.example:443"},
      {"direct://", "direct"},
      {"http://bad%00host:80", "—"},
      {"garbage", "—"},
  };
  for (const auto& c : cases) EXPECT_EQ(proxyText(c.given), c.shown) << c.given;
}

TEST(Diagnostics, NothingPrivateReachesThePageOrItsText) {
  IncidentLog log;
  const auto time = program().started;
  for (const auto& address : kAddresses) {
    log.loadFailed(LoadFailure::Refused, address.uri, time);
    log.loadFailed(LoadFailure::Certificate, address.uri, time);
    log.processEnded(ProcessEnd::Crashed, address.uri, time);
  }
  FakeHooks hooks;
  const auto report = gatherDiagnostics(hooks, program(), log);
  const std::string text = diagnosticsText(report);
  const std::string page = diagnosticsPageHtml(report, {"x-copy:", "x-save:", "x-back:"});
  EXPECT_EQ(hooks.asked, "https://localhost:47443/login");
  for (const auto& address : kAddresses) {
    for (const char* secret : address.secrets) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret;
      EXPECT_EQ(page.find(secret), std::string::npos) << secret;
    }
  }
  for (const char* secret : {"proxyuser", "proxypass"}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_EQ(page.find(secret), std::string::npos) << secret;
  }
  EXPECT_NE(text.find("起始页的代理 / Proxy for the start page: http://proxy.example:3128\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  2027-01-07 05:38:11 UTC  certificate error (untrusted certificate)  erp.example.com\n"),
            std::string::npos)
      << text;
}

TEST(Diagnostics, KeepsTheLastTwentyIncidents) {
  IncidentLog log;
  const auto start = Clock::time_point{} + 1'799'300'291s;
  for (int i = 0; i < 25; ++i)
    log.loadFailed(LoadFailure::TimedOut, "https://host" + std::to_string(i) + ".example/", start + i * 1s);
  ASSERT_EQ(log.incidents().size(), IncidentLog::kMaxIncidents);
  EXPECT_EQ(log.incidents().front().host, "host5.example");
  EXPECT_EQ(log.incidents().back().host, "host24.example");
  EXPECT_EQ(log.incidents().back().kind, IncidentKind::LoadFailure);
  EXPECT_EQ(log.incidents().back().cause, "timed out");
}

TEST(Diagnostics, EveryFactHasItsLine) {
  const fs::path folder = fs::temp_directory_path() / ("qerp-diagnostics-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(folder);
  fs::create_directories(folder / "data" / "deep");
  fs::create_directories(folder / "dumps");
  fs::create_directories(folder / "reports");
  std::ofstream(folder / "data" / "a") << std::string(1000, 'x');
  std::ofstream(folder / "data" / "deep" / "b") << std::string(2000, 'y');
  std::ofstream(folder / "dumps" / "quillmere-erp.exe.1234.dmp") << std::string(3000, 'z');
  std::ofstream(folder / "dumps" / "notes.txt") << "not a dump";
  std::ofstream(folder / "reports" / "one") << "r";
  std::ofstream(folder / "reports" / "two") << "r";

  FakeHooks hooks;
  hooks.data = folder / "data";
  hooks.dumps = folder / "dumps";
  hooks.reports = folder / "reports";
  hooks.cores = "systemd-coredump present";
  hooks.screens = {{.name = "XWAYLAND0", .size = {1920, 1080}, .scaleFactor = 1.25}};
  const auto report = gatherDiagnostics(hooks, program(), IncidentLog{});
  const std::string text = diagnosticsText(report);
  for (const char* line : {
           "产品 / Product: QuillmereERP进销存\n",
           "版本 / Version: 1.0.0\n",
           "构建类型 / Build type: ",
           "平台版本 / Edition: Test edition\n",
           "操作系统 / Operating system: Test OS 1.0\n",
           "浏览器引擎 / Engine: TestEngine 2.46.1\n",
           "渲染方式 / Renderer: DMA-BUF off (no render node)\n",
           "显示器 / Monitors: XWAYLAND0 1920×1080 ×1.25\n",
           "输入法模块 / Input method: ibus\n",
           "起始页主机 / Start page host: localhost\n",
           "会话总线 / Session bus: answers\n",
           "数据大小 / Data size: 2.9 KiB\n",
           "本次启动 / Started: 2027-01-07 05:38:11 UTC\n",
           "核心转储 / Core dumps: systemd-coredump present\n",
           "崩溃转储 / Crash dumps: 1\n",
           "运行时崩溃报告 / Runtime crash reports: 2\n",
           "  quillmere-erp.exe.1234.dmp  ",
           "最近的故障 / Recent failures:\n  —\n",
       })
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_NE(text.find("数据文件夹 / Data folder: " + (folder / "data").string() + "\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("notes.txt"), std::string::npos);

  const std::string page = diagnosticsPageHtml(report, {"x-copy:", "x-save:", "x-back:"});
  for (const char* part : {"<a href=\"x-copy:\">复制 / Copy</a>", "<a href=\"x-save:\">保存 / Save</a>",
                           "<a href=\"x-back:\">返回 / Back</a>", "<th>显示器 / Monitors</th><td>XWAYLAND0 1920×1080 ×1.25</td>"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
  fs::remove_all(folder);
}

TEST(Diagnostics, SizesAndTimes) {
  EXPECT_EQ(sizeText(0), "0 B");
  EXPECT_EQ(sizeText(1023), "1023 B");
  EXPECT_EQ(sizeText(1536), "1.5 KiB");
  EXPECT_EQ(sizeText(5 * 1024 * 1024), "5.0 MiB");
  EXPECT_EQ(timeText(Clock::time_point{}), "1970-01-01 00:00:00 UTC");
  EXPECT_EQ(folderBytes("/nonexistent/qerp"), 0u);
  EXPECT_TRUE(filesIn("/nonexistent/qerp").empty());
}

}  // namespace
}  // namespace wshell
