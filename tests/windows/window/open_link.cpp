// A console program of the window tests: the link-opening plug-in with the
// system opener (ShellExecuteExW) of the Windows edition, asked to `open`
// its first argument, with the program named by its second, if any. Prints
// the command's reply: "null", or the failure text.
#include <windows.h>

#include <cstdio>
#include <string>

#include "link_opening/link_opening_plugin.h"
#include "shell/core/platform.h"
#include "shell/win32/win32_text.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 && argc != 3) return 2;
  auto plugin = qerp::makeLinkOpeningPlugin(wshell::makeSystemOpener());
  if (auto ready = plugin->initialize(nullptr); !ready) return 2;
  wshell::Json args{{"path", wshell::win32::toUtf8(argv[1])}};
  if (argc == 3) args["with"] = wshell::win32::toUtf8(argv[2]);
  const std::optional<wshell::Reply> reply = plugin->invoke("open", std::move(args), wshell::Caller{"main", "main"});
  if (!reply) return 2;
  const std::string text = (*reply ? reply->value().dump() : reply->error().message) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
