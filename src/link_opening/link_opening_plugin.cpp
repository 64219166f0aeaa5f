// The `shell` plug-in. Its state (the path check) is fixed at set-up and only
// read afterwards, so `open` calls may run side by side on background threads.
#include "link_opening/link_opening_plugin.h"

#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "link_opening/path_validator.h"
#include "link_opening/programs.h"
#include "shell/core/args.h"

namespace qerp {

// Defined in the source generated from page_script.js.
extern const std::string_view kLinkOpeningPageScript;

std::string_view linkOpeningPageScript() { return kLinkOpeningPageScript; }

namespace {

constexpr std::string_view kOpen = kLinkOpeningCommands[0];
static_assert(std::size(kLinkOpeningCommands) == 1, "invoke() runs `open` alone");

// Commands of the family that run processes for pages. This program never
// lets a page run a process: none of them is granted, and should a call ever
// reach one, it is refused here as well.
constexpr std::string_view kProcessCommands[] = {"execute", "spawn", "stdin_write", "kill"};

class LinkOpeningPlugin final : public wshell::Plugin {
 public:
  explicit LinkOpeningPlugin(std::unique_ptr<wshell::SystemOpener> opener) : m_opener(std::move(opener)) {}

  std::string_view name() const override { return kLinkOpeningPluginName; }

  wshell::Result<void> initialize(const wshell::Json* settings) override {
    const wshell::Json* open = nullptr;
    if (settings != nullptr && !settings->is_null()) {
      if (!settings->is_object()) {
        return wshell::fail("invalid settings of plug-in `shell`: " + wshell::invalidType(*settings, "a map"));
      }
      auto it = settings->find("open");
      if (it != settings->end()) open = &*it;
    }
    m_validator = TRY(PathValidator::fromSetting(open));
    return {};
  }

  std::string_view pageScript() const override { return linkOpeningPageScript(); }

  wshell::CommandThread threadFor(std::string_view command) const override {
    // Opening waits for the system; the window's thread must not.
    return command == kOpen ? wshell::CommandThread::Background : wshell::CommandThread::Main;
  }

  std::optional<wshell::Reply> invoke(std::string_view command, wshell::Json&& args,
                                      const wshell::Caller&) override {
    if (command == kOpen) return open(args);
    for (std::string_view refused : kProcessCommands) {
      if (command == refused) {
        return wshell::fail("Command " + std::string(command) +
                            " is not available: this application runs no processes for pages");
      }
    }
    return std::nullopt;
  }

 private:
  wshell::Reply open(wshell::Json& json) const {
    const wshell::CommandArgs args(kOpen, json);
    const std::string path = TRY(args.required<std::string>("path"));
    const std::optional<std::string> with = TRY(args.optional<std::string>("with"));
    std::optional<Program> program;
    if (with) {
      program = findProgram(*with);
      if (!program) return args.invalid("with", "unknown program " + *with);
    }

    // Switched off (or never set up), the check refuses every path. Being
    // switched off would also deserve a warning, but this application
    // installs no log sink to receive one.
    if (!m_validator.accepts(path)) {
      return wshell::fail("Scoped command argument at position 0 was found, but failed regex validation " +
                          m_validator.patternText());
    }

    wshell::Result<void> opened = program ? m_opener->openWith(std::string(programName(*program)), path)
                                          : m_opener->openWithDefault(path);
    if (!opened) return wshell::fail("Scoped shell IO error: " + opened.error().message);
    return wshell::Json(nullptr);
  }

  std::unique_ptr<wshell::SystemOpener> m_opener;
  PathValidator m_validator = PathValidator::switchedOff();
};

}  // namespace

std::unique_ptr<wshell::Plugin> makeLinkOpeningPlugin(std::unique_ptr<wshell::SystemOpener> opener) {
  return std::make_unique<LinkOpeningPlugin>(std::move(opener));
}

}  // namespace qerp
