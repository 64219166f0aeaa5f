// The link-opening plug-in's commands as a page calls them: `open` with
// fuzzed arguments against the program's own path check, and the process
// commands it refuses. Each input line is `<command> <arguments>`. The
// opener is a fake that runs nothing; it fails for some links so that the
// reply of a system error is reached too.
#include <memory>
#include <string>
#include <utility>

#include "fuzz_support.h"
#include "link_opening/link_opening_plugin.h"

namespace {

class FakeOpener final : public wshell::SystemOpener {
 public:
  wshell::Result<void> openWithDefault(const std::string& path) override { return answer(path); }
  wshell::Result<void> openWith(const std::string& program, const std::string& path) override {
    fuzz::check(!program.empty(), "a named program has a name");
    return answer(path);
  }

 private:
  static wshell::Result<void> answer(const std::string& path) {
    fuzz::check(!path.empty(), "only a link that passed the check is opened");
    if (path.size() % 3 == 0) return wshell::fail("Operation not supported");
    return {};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Set up as the program sets it up: no settings of its own, the default check.
  static const std::unique_ptr<wshell::Plugin> plugin = [] {
    auto made = qerp::makeLinkOpeningPlugin(std::make_unique<FakeOpener>());
    fuzz::check(made->initialize(nullptr).ok(), "the plug-in sets up without settings");
    return made;
  }();
  const wshell::Caller caller{"main", "main", 1};
  for (std::string_view line : fuzz::lines(fuzz::text(data, size))) {
    fuzz::Call call;
    if (!fuzz::readCall(line, call)) continue;
    fuzz::checkReply(plugin->invoke(call.command, std::move(call.args), caller));
  }
  return 0;
}
