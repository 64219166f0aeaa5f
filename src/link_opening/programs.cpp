// The program table of the `open` command.
#include "link_opening/programs.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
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

// Full Unicode lower-casing, the same in every locale.
std::string toLower(std::string_view text) {
  std::string lower;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  return lower;
}

}  // namespace

std::optional<Program> findProgram(std::string_view name) {
  const std::string lower = toLower(name);
  for (const auto& [known, program] : kNames) {
    if (lower == known) return program;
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
