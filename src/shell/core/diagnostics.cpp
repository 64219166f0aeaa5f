/*
 * Turns facts about the program, the desktop and recent failures into one report, and renders that
 * report as plain text or as an HTML page. Failures reach an IncidentLog as they happen, already
 * reduced to a kind, a cause text and a host name. gatherDiagnostics then asks the platform hooks,
 * walks the data and dump folders and copies the log into a DiagnosticsReport. Both renderers read
 * only that report and share the line formats of incidentText and dumpText, so the text and the
 * page state the same facts. A fact that is missing appears as a dash or its row is left out, and
 * file system errors shorten a result instead of throwing.
 */
#include "shell/core/diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "shell/core/url.h"
#include "shell/core/user_policy.h"

namespace wshell {
namespace {

namespace fs = std::filesystem;

// Shown in place of a value that is empty or unknown, so that a row never ends in nothing.
constexpr std::string_view kNone = "—";

// Accepts ASCII letters, digits and `. - _ :` alone; the colon is there for IPv6 hosts, which
// arrive without brackets. An empty host, or one with `@`, `%`, a space or a non-ASCII byte, is
// turned down, and the callers then show no host at all.
bool plainHost(std::string_view host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == ':';
  });
}

std::string orNone(std::string text) { return text.empty() ? std::string(kNone) : text; }


// Joins the monitors with "; ", a nameless one as "?". `%g` drops trailing zeros, so a scale of
// 1.0 reads ×1 and 1.25 reads ×1.25. No monitors gives the dash.
std::string monitorsText(const std::vector<Monitor>& monitors) {
  std::string text;
  for (const Monitor& monitor : monitors) {
    if (!text.empty()) text += "; ";
    char scale[32];
    std::snprintf(scale, sizeof scale, "%g", monitor.scaleFactor);
    text += monitor.name.value_or("?") + " " + std::to_string(monitor.size.width) + "×" +
            std::to_string(monitor.size.height) + " ×" + scale;
  }
  return orNone(std::move(text));
}

std::string incidentText(const Incident& incident) {
  return timeText(incident.time) + "  " + std::string(name(incident.kind)) + " (" + incident.cause + ")  " +
         orNone(incident.host);
}

std::string dumpText(const CrashDump& dump) {
  return dump.name + "  " + timeText(dump.time) + "  " + sizeText(dump.bytes);
}

// UTF-8 on every system (a Windows path's narrow form is the ANSI code page's).
std::string pathText(const fs::path& path) {
  // u8string() yields char8_t units, which do not convert to std::string by themselves, so the
  // bytes are copied one for one.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The file clock may count from another epoch than Clock, so the time is carried over as a
// distance from now: a file written 60 seconds ago by the file clock becomes Clock's now less 60
// seconds. The two clocks are read one after the other, so the result can be off by a tiny amount.
Clock::time_point systemTime(fs::file_time_type time) {
  return std::chrono::time_point_cast<Clock::duration>(time - fs::file_time_type::clock::now() + Clock::now());
}

}  // namespace

// Keeps the host alone, in lower case; path and query are dropped. Empty when the URI does not
// parse or its host fails plainHost, which the report shows as a dash.
std::string hostOnly(std::string_view uri) {
  const auto view = UrlView::parse(uri);
  if (!view || !plainHost(view->host)) return {};
  return toAsciiLower(view->host);
}

// Builds the text anew from scheme, host and port rather than trimming the input, so a user name
// or password in the proxy URI is not carried over.
std::string proxyText(std::string_view proxyUri) {
  const auto view = UrlView::parse(proxyUri);
  if (!view) return std::string(kNone);
  // Must come before the host check: a direct connection names no host and would otherwise read as
  // a dash.
  if (equalsIgnoringAsciiCase(view->scheme, "direct")) return "direct";
  if (!plainHost(view->host)) return std::string(kNone);
  // A colon in the host can only mean IPv6 here, and the brackets keep it apart from the port:
  // host `a::b` with port 3128 ends as `[a::b]:3128`.
  const bool ipv6 = view->host.find(':') != std::string_view::npos;
  std::string text = toAsciiLower(view->scheme) + "://" + (ipv6 ? "[" : "") + toAsciiLower(view->host) + (ipv6 ? "]" : "");
  if (const auto port = view->effectivePort()) text += ":" + std::to_string(*port);
  return text;
}

std::string_view name(ProcessEnd end) {
  switch (end) {
    case ProcessEnd::Crashed: return "crashed";
    case ProcessEnd::OutOfMemory: return "out of memory";
    case ProcessEnd::Killed: return "killed";
    case ProcessEnd::Other: return "ended";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler that
  // checks enum switches can report a newly added enumerator that has no text.
  return "ended";
}

std::string_view name(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::Refused: return "connection refused";
    case LoadFailure::HostNotFound: return "host not found";
    case LoadFailure::TimedOut: return "timed out";
    case LoadFailure::Certificate: return "untrusted certificate";
    case LoadFailure::Network: return "network error";
    case LoadFailure::ProcessGone: return "process ended repeatedly";
    case LoadFailure::ProxySignIn: return "proxy sign-in needed";
  }
  return "network error";
}

std::string_view name(IncidentKind kind) {
  switch (kind) {
    case IncidentKind::LoadFailure: return "load failure";
    case IncidentKind::CertificateError: return "certificate error";
    case IncidentKind::ProcessEnded: return "process end";
  }
  return "load failure";
}

// A certificate failure gets a kind of its own; every other failure is filed as a load failure and
// told apart by its cause text. TimedOut, for example, is stored as "load failure" with the cause
// "timed out".
void IncidentLog::loadFailed(LoadFailure failure, std::string_view uri, Clock::time_point time) {
  add({time, failure == LoadFailure::Certificate ? IncidentKind::CertificateError : IncidentKind::LoadFailure,
       std::string(name(failure)), hostOnly(uri)});
}

void IncidentLog::processEnded(ProcessEnd end, std::string_view uri, Clock::time_point time) {
  add({time, IncidentKind::ProcessEnded, std::string(name(end)), hostOnly(uri)});
}

void IncidentLog::add(Incident incident) {
  m_incidents.push_back(std::move(incident));
  // Entries come in one at a time, so dropping one from the front is enough to hold the log at
  // kMaxIncidents, with the oldest first.
  if (m_incidents.size() > kMaxIncidents) m_incidents.pop_front();
}

std::string timeText(Clock::time_point time) {
  // floor rounds towards the past, where a plain cast would round towards zero. One second before
  // the epoch thus falls on the day before at 23:59:59, not on the epoch's day with a negative
  // time.
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{std::chrono::floor<std::chrono::seconds>(time - day)};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d UTC", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

// Whole bytes below 1024, else one decimal in the largest fitting unit: 1023 gives "1023 B", 1536
// gives "1.5 KiB".
std::string sizeText(std::uintmax_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // The first division reaches KiB, which is unit 0; each further one moves up a unit. 1048576
  // becomes 1024, then 1 with unit 1: "1.0 MiB". The bound on `unit` stops at TiB, so larger
  // values just show a bigger number.
  for (value /= 1024; value >= 1024 && unit + 1 < std::size(kUnits); value /= 1024) ++unit;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

// Adds up file lengths, not the disk space taken. A folder that cannot be opened counts 0, and an
// error on the way ends the walk with the total so far.
std::uintmax_t folderBytes(const fs::path& folder) {
  std::error_code error;
  std::uintmax_t total = 0;
  // increment(error) reports a failure where `++` would throw. Linked directories are not entered,
  // as the option to follow them is not given.
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    std::error_code sizeError;
    // is_regular_file looks through a link at its target, so links need the second test to stay
    // out of the total.
    if (it->is_regular_file(sizeError) && !it->is_symlink(sizeError)) {
      const auto size = it->file_size(sizeError);
      if (!sizeError) total += size;
    }
  }
  return total;
}

// Looks at the folder itself, not at its subfolders. An empty `extension` takes every regular
// file; a folder that cannot be read gives an empty list.
std::vector<CrashDump> filesIn(const fs::path& folder, std::string_view extension) {
  std::vector<CrashDump> files;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code fileError;
    if (!it->is_regular_file(fileError)) continue;
    const std::string name = pathText(it->path().filename());
    // The length test has to come first: for a name shorter than the extension the subtraction
    // would wrap around and substr would throw. Case is ignored, so "A.DMP" matches ".dmp".
    if (!extension.empty() && (name.size() < extension.size() ||
                               !equalsIgnoringAsciiCase(std::string_view(name).substr(name.size() - extension.size()),
                                                        extension)))
      continue;
    const auto bytes = it->file_size(fileError);
    const auto time = it->last_write_time(fileError);
    files.push_back({name, fileError ? Clock::time_point{} : systemTime(time), fileError ? 0 : bytes});
  }
  // Newest first; files with equal times come in no fixed order.
  std::sort(files.begin(), files.end(), [](const CrashDump& a, const CrashDump& b) { return a.time > b.time; });
  return files;
}

// The order of the push_back calls is the order of the rows in both renderings. The folders are
// walked before this returns, so a large data folder makes the call take longer.
DiagnosticsReport gatherDiagnostics(const DiagnosticsHooks& hooks, const ProgramFacts& program,
                                    const IncidentLog& log) {
  DiagnosticsReport report;
  auto& rows = report.rows;
  rows.push_back({"产品", "Product", orNone(program.product)});
  rows.push_back({"版本", "Version", orNone(program.version)});
  rows.push_back({"构建类型", "Build type", kDebugBuild ? "debug" : "release"});
  rows.push_back({"平台版本", "Edition", orNone(hooks.edition())});
  rows.push_back({"操作系统", "Operating system", orNone(hooks.operatingSystem())});
  rows.push_back({"浏览器引擎", "Engine", orNone(hooks.engine())});
  rows.push_back({"渲染方式", "Renderer", orNone(hooks.renderer())});
  rows.push_back({"显示器", "Monitors", monitorsText(hooks.monitors())});
  rows.push_back({"输入法模块", "Input method", orNone(hooks.inputMethod())});
  const std::string start = program.startPage ? program.startPage->str() : std::string();
  // The proxy is looked up for the start page's own URL, so without a start page the hook is not
  // asked.
  const std::string proxy = start.empty() ? std::string() : hooks.proxyFor(start);
  rows.push_back({"起始页的代理", "Proxy for the start page", proxy.empty() ? std::string(kNone) : proxyText(proxy)});
  rows.push_back({"起始页主机", "Start page host", orNone(program.startPage ? program.startPage->host() : "")});
  for (const DesktopService& service : hooks.desktopServices())
    rows.push_back({service.chinese, service.english, service.answers ? "answers" : "no answer"});
  const auto data = hooks.dataFolder();
  rows.push_back({"数据文件夹", "Data folder", data ? orNone(pathText(*data)) : std::string(kNone)});
  rows.push_back({"数据大小", "Data size", data ? sizeText(folderBytes(*data)) : std::string(kNone)});
  rows.push_back({"本次启动", "Started", timeText(program.started)});
  if (const auto cores = hooks.coreDumps()) rows.push_back({"核心转储", "Core dumps", *cores});
  // An unset folder leaves `crashDumps` unset, and both renderings drop the section. A folder
  // without dumps sets an empty list instead: the row says 0 and the heading stays.
  if (const auto folder = hooks.crashDumpFolder()) {
    report.crashDumps = filesIn(*folder, ".dmp");
    rows.push_back({"崩溃转储", "Crash dumps", std::to_string(report.crashDumps->size())});
  }
  if (const auto folder = hooks.crashReportFolder())
    rows.push_back({"运行时崩溃报告", "Runtime crash reports", std::to_string(filesIn(*folder).size())});
  // A copy, so incidents logged later do not change a report already gathered.
  report.incidents.assign(log.incidents().begin(), log.incidents().end());
  return report;
}

std::string diagnosticsText(const DiagnosticsReport& report) {
  std::string text = "诊断信息 / Diagnostics\n\n";
  for (const DiagnosticsRow& row : report.rows)
    text += std::string(row.chinese) + " / " + std::string(row.english) + ": " + row.value + "\n";
  if (report.crashDumps) {
    text += "\n崩溃转储 / Crash dumps:\n";
    for (const CrashDump& dump : *report.crashDumps) text += "  " + dumpText(dump) + "\n";
  }
  text += "\n最近的故障 / Recent failures:\n";
  if (report.incidents.empty()) text += "  " + std::string(kNone) + "\n";
  for (const Incident& incident : report.incidents) text += "  " + incidentText(incident) + "\n";
  return text;
}

std::string diagnosticsPageHtml(const DiagnosticsReport& report, const DiagnosticsLinks& links) {
  // `pre-wrap` on the lists keeps the double spaces that incidentText and dumpText put between
  // their parts; HTML would otherwise fold them into one.
  std::string page =
      "<!doctype html><html lang=\"zh\"><head><meta charset=\"utf-8\">"
      "<title>诊断信息 / Diagnostics</title><style>"
      "body{font-family:sans-serif;background:#f3f6fa;color:#333;margin:0}"
      "main{max-width:760px;margin:40px auto;background:#fff;padding:32px;border-radius:8px;"
      "box-shadow:0 2px 12px rgba(0,0,0,.12)}"
      "h1{font-size:22px;margin-top:0}h2{font-size:16px}table{border-collapse:collapse;width:100%}"
      "th,td{text-align:left;padding:4px 8px;border-bottom:1px solid #e3e8ef;vertical-align:top}"
      "th{white-space:nowrap;font-weight:normal;color:#666}ul{white-space:pre-wrap}"
      "nav a{display:inline-block;margin:16px 8px 0 0;padding:8px 20px;background:#1f6fb5;color:#fff;"
      "border-radius:4px;text-decoration:none}"
      "</style></head><body><main><h1>诊断信息 / Diagnostics</h1><table id=\"facts\">";
  // Values come from the system, file names and hosts, so each goes through appendHtmlEscaped
  // before it joins the markup; appended directly, a `<` in one would be read as a tag.
  for (const DiagnosticsRow& row : report.rows) {
    page += "<tr><th>";
    appendHtmlEscaped(page, row.chinese);
    page += " / ";
    appendHtmlEscaped(page, row.english);
    page += "</th><td>";
    appendHtmlEscaped(page, row.value);
    page += "</td></tr>";
  }
  page += "</table>";
  if (report.crashDumps) {
    page += "<h2>崩溃转储 / Crash dumps</h2><ul id=\"dumps\">";
    for (const CrashDump& dump : *report.crashDumps) {
      page += "<li>";
      appendHtmlEscaped(page, dumpText(dump));
      page += "</li>";
    }
    page += "</ul>";
  }
  page += "<h2>最近的故障 / Recent failures</h2><ul id=\"incidents\">";
  if (report.incidents.empty()) page += "<li>" + std::string(kNone) + "</li>";
  for (const Incident& incident : report.incidents) {
    page += "<li>";
    appendHtmlEscaped(page, incidentText(incident));
    page += "</li>";
  }
  page += "</ul><nav>";
  const struct {
    std::string_view label;
    // Refers to the string in `links` without copying it, which holds because the array does not
    // outlive this call.
    const std::string& href;
    std::string_view downloadAs;
  } buttons[] = {{"复制 / Copy", links.copy, {}}, {"保存 / Save", links.save, links.saveAs}, {"返回 / Back", links.back, {}}};
  for (const auto& button : buttons) {
    page += "<a href=\"";
    appendHtmlEscaped(page, button.href);
    page += "\"";
    // Only the save button carries a file name; an empty one leaves the attribute out, and the
    // link then navigates as usual.
    if (!button.downloadAs.empty()) {
      page += " download=\"";
      appendHtmlEscaped(page, button.downloadAs);
      page += "\"";
    }
    page += ">";
    appendHtmlEscaped(page, button.label);
    page += "</a>";
  }
  return page + "</nav></main></body></html>";
}

}  // namespace wshell
