// The facts of the diagnostics page (core/diagnostics.h) that only Windows
// and the WebView2 runtime can tell: the system's version, the runtime's
// version string (the environment's BrowserVersionString), the keyboard's
// input method, the proxy the user's settings give, and where crash dumps
// are: the folder the installers have Windows Error Reporting keep this
// program's mini dumps in (LocalDumps), and the runtime's own crash reports
// (the environment's FailureReportFolderPath).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/diagnostics.h"
#include "shell/win32/webview2_com.h"

namespace wshell::win32 {

class WebView2Diagnostics final : public DiagnosticsHooks {
 public:
  // `dataFolder`: the engine's browsing-data folder, %LOCALAPPDATA%\<identifier>.
  explicit WebView2Diagnostics(std::optional<std::filesystem::path> dataFolder) : m_dataFolder(std::move(dataFolder)) {}

  // What the environment tells once it is made (again after a lost browser process).
  void environmentMade(ICoreWebView2Environment& environment);

  std::string edition() const override { return "Windows (Win32, WebView2)"; }
  std::string operatingSystem() const override;
  std::string engine() const override;
  std::string renderer() const override { return "WebView2's GPU process, as the runtime chooses"; }
  std::string inputMethod() const override;
  std::string proxyFor(const std::string& uri) const override;
  std::vector<DesktopService> desktopServices() const override { return {}; }
  std::optional<std::filesystem::path> dataFolder() const override { return m_dataFolder; }
  std::optional<std::string> coreDumps() const override { return std::nullopt; }
  std::optional<std::filesystem::path> crashDumpFolder() const override;
  std::optional<std::filesystem::path> crashReportFolder() const override { return m_reports; }
  std::vector<Monitor> monitors() const override;

 private:
  std::optional<std::filesystem::path> m_dataFolder;
  std::string m_version;
  std::optional<std::filesystem::path> m_reports;
};

}  // namespace wshell::win32
