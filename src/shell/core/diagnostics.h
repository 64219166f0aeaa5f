// The shell's diagnostics page: what a support team asks when something goes
// wrong at a desk (which engine and version, which proxy, which scale, what
// failed and when), gathered by the core from the backend's hooks and shown,
// copied and saved in one wording for both editions.
//
// Nothing private reaches it: addresses are cut to their host before they
// are kept (no user, password, path, query or fragment), a proxy to its
// scheme, host and port, and nothing of a page, a cookie or a download is
// asked for at all. The record keeps what this run saw and is lost with it:
// the program still writes no file of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/user_services.h"
#include "shell/core/windowing.h"

namespace wshell {

using Clock = std::chrono::system_clock;

// The host of `uri`, lower-cased, and nothing else of it; empty when it has
// none or its host is anything but a plain name or address (a host written
// with escapes could carry what it was not meant to).
std::string hostOnly(std::string_view uri);

// A proxy the system names for an address ("http://user:secret@proxy:3128",
// "direct://"), as the page shows it: "direct" or scheme://host:port.
std::string proxyText(std::string_view proxyUri);

// How a web process ended, as far as its engine tells.
enum class ProcessEnd { Crashed, OutOfMemory, Killed, Other };
std::string_view name(ProcessEnd end);
std::string_view name(LoadFailure failure);

// What went wrong in this run: a load that failed, a certificate refused, an
// engine process that ended.
enum class IncidentKind { LoadFailure, CertificateError, ProcessEnded };
std::string_view name(IncidentKind kind);

struct Incident {
  Clock::time_point time;
  IncidentKind kind;
  std::string cause;  // the failure's or the end's name
  std::string host;   // only the host of the address
};

// The run's last kMaxIncidents incidents, oldest first. Belongs to the
// engine's web views on the loop's thread.
class IncidentLog {
 public:
  static constexpr std::size_t kMaxIncidents = 20;

  void loadFailed(LoadFailure failure, std::string_view uri, Clock::time_point time = Clock::now());
  void processEnded(ProcessEnd end, std::string_view uri, Clock::time_point time = Clock::now());
  const std::deque<Incident>& incidents() const { return m_incidents; }

 private:
  void add(Incident incident);
  std::deque<Incident> m_incidents;
};

// A desktop service the window relies on and whether it answers (Linux: the
// session bus, the notification service, a tray host).
struct DesktopService {
  std::string_view chinese;
  std::string_view english;
  bool answers = false;
};

// What only a backend can tell. Each hook gives a platform fact; the core
// does the rest (redaction, sizes, listing dumps, the words).
class DiagnosticsHooks {
 public:
  virtual ~DiagnosticsHooks() = default;
  // "Linux (GTK 3, WebKitGTK)", "Windows (Win32, WebView2)".
  virtual std::string edition() const = 0;
  virtual std::string operatingSystem() const = 0;
  // The engine by name and the version it runs with.
  virtual std::string engine() const = 0;
  // How the engine draws, and why.
  virtual std::string renderer() const = 0;
  virtual std::string inputMethod() const = 0;
  // The proxy the system gives for `uri`, as the system writes it (the core
  // cuts it to scheme, host and port); empty when it cannot tell.
  virtual std::string proxyFor(const std::string& uri) const = 0;
  virtual std::vector<DesktopService> desktopServices() const = 0;
  // The engine's browsing-data folder; unset when it keeps none.
  virtual std::optional<std::filesystem::path> dataFolder() const = 0;
  // Linux: whether the system keeps core dumps; unset elsewhere.
  virtual std::optional<std::string> coreDumps() const = 0;
  // Windows: where the installers have Windows keep this program's crash
  // dumps, and where the engine's runtime keeps its own crash reports.
  virtual std::optional<std::filesystem::path> crashDumpFolder() const = 0;
  virtual std::optional<std::filesystem::path> crashReportFolder() const = 0;
  // The monitors and their scale factors (desktop.h's, which the backend defines).
  virtual std::vector<Monitor> monitors() const = 0;
};

// What the core itself knows of the program.
struct ProgramFacts {
  std::string product;
  std::string version;
  std::optional<Url> startPage;
  Clock::time_point started;
};

struct CrashDump {
  std::string name;
  Clock::time_point time;
  std::uintmax_t bytes = 0;
};

struct DiagnosticsRow {
  std::string_view chinese;
  std::string_view english;
  std::string value;
};

struct DiagnosticsReport {
  std::vector<DiagnosticsRow> rows;
  // Windows: the crash dumps present, newest first (unset where the platform
  // keeps none for the program).
  std::optional<std::vector<CrashDump>> crashDumps;
  std::vector<Incident> incidents;
};

DiagnosticsReport gatherDiagnostics(const DiagnosticsHooks& hooks, const ProgramFacts& program,
                                    const IncidentLog& log);

// What a run's diagnostics page is made from: the program, the backend's
// hooks and the run's incidents. Made by the engine, on the loop's thread.
class RunDiagnostics {
 public:
  RunDiagnostics(ProgramFacts program, std::unique_ptr<DiagnosticsHooks> hooks)
      : m_program(std::move(program)), m_hooks(std::move(hooks)) {}

  IncidentLog& incidents() { return m_incidents; }
  const ProgramFacts& program() const { return m_program; }
  DiagnosticsReport gather() const { return gatherDiagnostics(*m_hooks, m_program, m_incidents); }

 private:
  ProgramFacts m_program;
  std::unique_ptr<DiagnosticsHooks> m_hooks;
  IncidentLog m_incidents;
};

// "2027-01-03 23:38:11 UTC".
std::string timeText(Clock::time_point time);
// Bytes in the units a reader takes in at once: "812 B", "4.2 MiB".
std::string sizeText(std::uintmax_t bytes);
// The bytes of every file under `folder`, links not followed; 0 when it cannot be read.
std::uintmax_t folderBytes(const std::filesystem::path& folder);
// The files directly in `folder` that end in `extension` (any when empty),
// newest first; none when it cannot be read.
std::vector<CrashDump> filesIn(const std::filesystem::path& folder, std::string_view extension = {});

// The report as text, one "label / label: value" line per fact, for the
// clipboard and the saved file.
std::string diagnosticsText(const DiagnosticsReport& report);

// The addresses the page's links lead to; the shell acts on each itself.
struct DiagnosticsLinks {
  std::string copy;
  std::string save;
  std::string back;
  // When given, the save link is one the engine downloads under this name
  // (`save` then holds the text itself, a data: address).
  std::string saveAs;
};

// The page's whole document: Chinese first, English beside, every fact, the
// recent incidents and the dumps, "复制 / Copy", "保存 / Save" and
// "返回 / Back". Needs no script.
std::string diagnosticsPageHtml(const DiagnosticsReport& report, const DiagnosticsLinks& links);

// The name the saved report is offered under, in the download folder.
inline constexpr std::string_view kDiagnosticsFileName = "diagnostics.txt";
// The link's words on the error page.
inline constexpr std::string_view kDiagnosticsLinkText = "诊断信息 / Diagnostics";

}  // namespace wshell
