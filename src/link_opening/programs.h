// The programs a page may name in the `with` argument of `open`: a closed
// set. What each one means on a platform is the system opener's business.
#pragma once

#include <optional>
#include <string_view>

namespace qerp {

enum class Program {
  Open,
  Start,
  XdgOpen,
  Gio,
  GnomeOpen,
  KdeOpen,
  Wslview,
  Firefox,
  GoogleChrome,
  Chromium,
  Safari,
};

// The program for a name as a page wrote it, compared in lower case
// ("FireFox" is firefox; "chrome" and "google chrome" are google-chrome).
std::optional<Program> findProgram(std::string_view name);

// The name of the program that is started.
std::string_view programName(Program program);

}  // namespace qerp
