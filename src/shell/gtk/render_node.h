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

// The engine's variables through which a user chooses its renderer: turning
// the DMA-BUF renderer off, or keeping it with shared-memory buffers.
inline constexpr const char* kRendererChoices[] = {"WEBKIT_DISABLE_DMABUF_RENDERER",
                                                   "WEBKIT_DMABUF_RENDERER_FORCE_SHM"};

// Turns the engine's DMA-BUF renderer off when `folder` holds no usable render
// node, unless the user has chosen a renderer (any of kRendererChoices set,
// whatever its value): then the client adds nothing. Changes the environment:
// call it before any thread is started and before the engine is made. Says
// what was chosen and why, for the diagnostics page.
std::string chooseRenderer(const std::string& folder = "/dev/dri");

}  // namespace wshell::gtk
