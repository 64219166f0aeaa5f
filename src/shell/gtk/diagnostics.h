// The facts of the diagnostics page (core/diagnostics.h) that only GTK,
// WebKitGTK, GLib and the Linux desktop can tell: the engine's run-time
// version, the renderer chosen at start and why, the input method module,
// the system's proxy for the start page, whether the session bus, a
// notification service and a tray host answer, and whether the system keeps
// core dumps.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/diagnostics.h"

namespace wshell::gtk {

class GtkDiagnostics final : public DiagnosticsHooks {
 public:
  // `renderer`: what chooseRenderer() said; `dataFolder`: the engine's, empty
  // when it keeps none.
  GtkDiagnostics(std::string renderer, std::string dataFolder)
      : m_renderer(std::move(renderer)), m_dataFolder(std::move(dataFolder)) {}

  std::string edition() const override;
  std::string operatingSystem() const override;
  std::string engine() const override;
  std::string renderer() const override { return m_renderer; }
  std::string inputMethod() const override;
  std::string proxyFor(const std::string& uri) const override;
  std::vector<DesktopService> desktopServices() const override;
  std::optional<std::filesystem::path> dataFolder() const override;
  std::optional<std::string> coreDumps() const override;
  std::optional<std::filesystem::path> crashDumpFolder() const override { return std::nullopt; }
  std::optional<std::filesystem::path> crashReportFolder() const override { return std::nullopt; }
  std::vector<Monitor> monitors() const override;

 private:
  std::string m_renderer;
  std::string m_dataFolder;
};

}  // namespace wshell::gtk
