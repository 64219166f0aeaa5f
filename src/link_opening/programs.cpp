// The program table of the `open` command.
#include "link_opening/programs.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

namespace qerp {

namespace {

// Lower-case names a page may use, and the program each one starts.
constexpr std::array<std::pair<std::string_view, Program>, 12> kNames{{
    {"open", Program::Open},
    {"start", Program::Start},
    {"xdg-open", Program::XdgOpen},
    {"gio", Program::Gio},
    {"gnome-open", Program::GnomeOpen},
    {"kde-open", Program::KdeOpen},
    {"wslview", Program::Wslview},
    {"firefox", Program::Firefox},
    {"chrome", Program::GoogleChrome},
    {"google chrome", Program::GoogleChrome},
    {"chromium", Program::Chromium},
    {"safari", Program::Safari},
}};

// The name in lower case, as full Unicode lower-casing gives it, when that is
// ASCII; nothing otherwise, since every name of the table is ASCII. Of all
// code points beyond ASCII only two have a lower case with ASCII in it:
// KELVIN SIGN (U+212A, "k") and U+0130 ("i" and a combining dot above, so
// never all ASCII). This is the whole answer, without a Unicode library,
// so that both editions give it alike (the Windows one has no ICU).
std::optional<std::string> asciiLowerCase(std::string_view text) {
  constexpr std::string_view kKelvinSign = "\u212A";
  std::string lower;
  lower.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      lower += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
      ++at;
    } else if (text.substr(at, kKelvinSign.size()) == kKelvinSign) {
      lower += 'k';
      at += kKelvinSign.size();
    } else {
      return std::nullopt;
    }
  }
  return lower;
}

}  // namespace

std::optional<Program> findProgram(std::string_view name) {
  const std::optional<std::string> lower = asciiLowerCase(name);
  if (!lower) return std::nullopt;
  for (const auto& [known, program] : kNames) {
    if (*lower == known) return program;
  }
  return std::nullopt;
}

std::string_view programName(Program program) {
  switch (program) {
    case Program::Open: return "open";
    case Program::Start: return "start";
    case Program::XdgOpen: return "xdg-open";
    case Program::Gio: return "gio";
    case Program::GnomeOpen: return "gnome-open";
    case Program::KdeOpen: return "kde-open";
    case Program::Wslview: return "wslview";
    case Program::Firefox: return "firefox";
    case Program::GoogleChrome: return "google-chrome";
    case Program::Chromium: return "chromium";
    case Program::Safari: return "safari";
  }
  return {};
}

}  // namespace qerp
