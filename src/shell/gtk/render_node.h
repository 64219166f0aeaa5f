// Whether this machine has a GPU the web engine can render with: a DRM
// render node that this user may open. Where there is none, the engine's
// DMA-BUF renderer draws in software into buffers shared with the UI process
// and costs far more memory than its other renderer, for nothing gained.
#pragma once

#include <string>

namespace wshell::gtk {

// Whether `folder` (the DRM device folder) holds a render node ("renderD*")
// that opens for reading and writing.
bool hasUsableRenderNode(const std::string& folder = "/dev/dri");

// Turns the engine's DMA-BUF renderer off when there is no usable render
// node, unless the user has said either way (WEBKIT_DISABLE_DMABUF_RENDERER).
// Changes the environment: call it before any thread is started and before
// the engine is made.
void chooseRenderer();

}  // namespace wshell::gtk
