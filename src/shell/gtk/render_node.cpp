#include "shell/gtk/render_node.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>

#include "shell/gtk/gobject_ptr.h"

namespace wshell::gtk {

bool hasUsableRenderNode(const std::string& folder) {
  CHandle<GDir, g_dir_close> dir(g_dir_open(folder.c_str(), 0, nullptr));
  if (!dir) return false;
  while (const gchar* name = g_dir_read_name(dir.get())) {
    if (!g_str_has_prefix(name, "renderD")) continue;
    GCharHandle path(g_build_filename(folder.c_str(), name, nullptr));
    const int node = g_open(path.get(), O_RDWR | O_CLOEXEC, 0);
    if (node < 0) continue;
    g_close(node, nullptr);
    return true;
  }
  return false;
}

void chooseRenderer(const std::string& folder) {
  // Without a GPU the DMA-BUF renderer gains nothing: it renders in software
  // all the same, into buffers that every process involved maps. Measured
  // under Xvfb it makes the client's processes take about a third more
  // memory (docs/performance.md). With a GPU it is the engine's best.
  for (const char* choice : kRendererChoices) {
    if (g_getenv(choice) != nullptr) return;
  }
  if (hasUsableRenderNode(folder)) return;
  g_setenv(kRendererChoices[0], "1", FALSE);
}

}  // namespace wshell::gtk
