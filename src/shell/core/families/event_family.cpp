// The event commands, and the window events the shell sends to the pages.
#include "shell/core/families/event_family.h"

#include <variant>

#include "shell/core/args.h"
#include "shell/core/families/builtin_commands.h"
#include "shell/core/families/command_table.h"

namespace wshell {

void EventFamily::send(const EmittedEvent& event, const EventTarget& target) {
  for (const Delivery& delivery : m_registry.reach(event.name, target)) {
    m_sink.deliver(delivery.page, event, delivery.listeners);
  }
}

namespace {

// What every event command is handed; `send` delivers an emitted event.
struct EventCall {
  EventFamily& family;
  EventRegistry& registry;
  const Caller& caller;
  const CommandArgs& args;
};

// emit and emit_to: the payload is read after the target.
Reply emitTo(EventCall& call, std::string name, const EventTarget& target) {
  std::optional<Json> payload = TRY(call.args.optional<Json>("payload"));
  call.family.send(EmittedEvent{std::move(name), std::move(payload).value_or(nullptr)}, target);
  return Json(nullptr);
}

constexpr CommandEntry<EventCall> kEventCommands[] = {
    {"listen",
     [](EventCall& call) -> Reply {
       std::string name = TRY(eventNameArgument(call.args));
       TRY(checkListensFromTop("listen", call.caller));
       const std::uint64_t handler = TRY(call.args.required<std::uint64_t>("handler"));
       return Json(call.registry.listen(call.caller, std::move(name), handler));
     }},
    {"unlisten",
     [](EventCall& call) -> Reply {
       const std::string name = TRY(eventNameArgument(call.args));
       const std::uint64_t id = TRY(call.args.required<std::uint64_t>("eventId"));
       call.registry.unlisten(call.caller, name, id);
       return Json(nullptr);
     }},
    {"emit",
     [](EventCall& call) -> Reply {
       std::string name = TRY(eventNameArgument(call.args));
       return emitTo(call, std::move(name), EventTarget{});
     }},
    {"emit_to",
     [](EventCall& call) -> Reply {
       std::string name = TRY(eventNameArgument(call.args));
       std::string label = TRY(call.args.required<std::string>("target"));
       return emitTo(call, std::move(name), EventTarget{EventTarget::Kind::Label, std::move(label)});
     }},
};
static_assert(answersExactly(kEventCommands, EventFamily::kCommands),
              "the table must answer exactly the commands of its list in builtin_commands.h");

}  // namespace

std::optional<Reply> EventFamily::invoke(std::string_view command, Json&& json, const Caller& caller) {
  const CommandArgs args(command, json);
  EventCall call{*this, m_registry, caller, args};
  return runCommand(kEventCommands, command, call);
}

bool EventFamily::forwardWindowEvent(std::string_view windowLabel, const WindowEvent& event) {
  const EventTarget target{EventTarget::Kind::Window, std::string(windowLabel)};
  // Asked before the event goes out, so that what a page does on receiving
  // it cannot change this close's answer.
  const bool vetoed = std::holds_alternative<event::CloseRequested>(event) &&
                      m_registry.windowListens(windowLabel, kCloseRequestedEvent);
  send(describeWindowEvent(event), target);
  return vetoed;
}

}  // namespace wshell
