// Whether this machine has a GPU the web engine can render with: a DRM
// render node that this user may open. Where there is none, the engine's
// DMA-BUF renderer draws in software into buffers shared with the UI process
// and costs far more memory than its other renderer, for nothing gained.
#pragma once

#include <optional>
#include <string>

namespace wshell::gtk {

// The first render node ("renderD*") in `folder` (the DRM device folder)
// that opens for reading and writing, by its path.
std::optional<std::string> usableRenderNode(const std::string& folder = "/dev/dri");
inline bool hasUsableRenderNode(const std::string& folder = "/dev/dri") { return usableRenderNode(folder).has_value(); }

// Turns the engine's DMA-BUF renderer off when there is no usable render
// node, unless the user has said either way (WEBKIT_DISABLE_DMABUF_RENDERER).
// Changes the environment: call it before any thread is started and before
// the engine is made. Says what was chosen and why, for the diagnostics page.
std::string chooseRenderer();

}  // namespace wshell::gtk
