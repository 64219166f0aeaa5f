#include "shell/gtk/render_node.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "shell/gtk/gobject_ptr.h"

namespace wshell::gtk {

std::optional<std::string> usableRenderNode(const std::string& folder) {
  CHandle<GDir, g_dir_close> dir(g_dir_open(folder.c_str(), 0, nullptr));
  if (!dir) return std::nullopt;
  while (const gchar* name = g_dir_read_name(dir.get())) {
    if (!g_str_has_prefix(name, "renderD")) continue;
    GCharHandle path(g_build_filename(folder.c_str(), name, nullptr));
    const int node = g_open(path.get(), O_RDWR | O_CLOEXEC, 0);
    if (node < 0) continue;
    g_close(node, nullptr);
    return std::string(path.get());
  }
  return std::nullopt;
}

std::string chooseRenderer(const std::string& folder) {
  // Without a GPU the DMA-BUF renderer gains nothing: it renders in software
  // all the same, into buffers that every process involved maps. Measured
  // under Xvfb it makes the client's processes take about a third more
  // memory (docs/performance.md). With a GPU it is the engine's best.
  for (const char* choice : kRendererChoices) {
    if (const gchar* chosen = g_getenv(choice))
      return std::string("DMA-BUF as the user chose: ") + choice + "=" + chosen + " (nothing added)";
  }
  if (const auto node = usableRenderNode(folder)) return "DMA-BUF on: render node " + *node;
  g_setenv(kRendererChoices[0], "1", FALSE);
  return std::string("DMA-BUF off: no render node opens in ") + folder;
}

}  // namespace wshell::gtk
