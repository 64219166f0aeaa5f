// The resources command: close.
#include "shell/core/families/resources_family.h"

#include "shell/core/args.h"
#include "shell/core/families/builtin_commands.h"
#include "shell/core/families/command_table.h"

namespace wshell {

namespace {

// The page comes from the caller and not from the arguments, so a page cannot name another page's
// table.
struct ResourcesCall {
  ResourceTable& table;
  const Caller& caller;
  const CommandArgs& args;
};

constexpr CommandEntry<ResourcesCall> kResourcesCommands[] = {
    {"close",
     [](ResourcesCall& call) -> Reply {
       const std::uint64_t id = TRY(call.args.required<std::uint64_t>("rid"));
       // The id is looked up in the caller's own table, so another page's id gets the same refusal
       // as one that never existed. Closing an id twice refuses the second call, since ids are not
       // reused.
       if (!call.table.close(call.caller.page, id)) {
         return call.args.invalid("rid", "unknown resource id " + std::to_string(id));
       }
       return Json(nullptr);
     }},
};
static_assert(answersExactly(kResourcesCommands, ResourcesFamily::kCommands),
              "the table must answer exactly the commands of its list in builtin_commands.h");

}  // namespace

std::optional<Reply> ResourcesFamily::invoke(std::string_view command, Json&& json, const Caller& caller) {
  const CommandArgs args(command, json);
  ResourcesCall call{m_table, caller, args};
  return runCommand(kResourcesCommands, command, call);
}

}  // namespace wshell
