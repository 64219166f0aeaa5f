#include "shell/core/families/event_family.h"

#include <variant>

#include "shell/core/args.h"

namespace wshell {

void EventFamily::send(const EmittedEvent& event, const EventTarget& target) {
  for (const Delivery& delivery : m_registry.reach(event.name, target)) {
    m_sink.deliver(delivery.page, event, delivery.listeners);
  }
}

std::optional<Reply> EventFamily::invoke(std::string_view command, Json&& json, const Caller& caller) {
  const CommandArgs args(command, json);
  if (command != "listen" && command != "unlisten" && command != "emit" && command != "emit_to") return std::nullopt;

  Result<std::string> name = eventNameArgument(args);
  if (!name) return Reply(name.error());

  if (command == "listen") {
    if (auto top = checkListensFromTop(command, caller); !top) return Reply(top.error());
    Result<std::uint64_t> handler = args.required<std::uint64_t>("handler");
    if (!handler) return Reply(handler.error());
    return Json(m_registry.listen(caller, std::move(name).value(), *handler));
  }
  if (command == "unlisten") {
    Result<std::uint64_t> id = args.required<std::uint64_t>("eventId");
    if (!id) return Reply(id.error());
    m_registry.unlisten(caller, *name, *id);
    return Json(nullptr);
  }

  EventTarget target;
  if (command == "emit_to") {
    Result<std::string> label = args.required<std::string>("target");
    if (!label) return Reply(label.error());
    target = EventTarget{EventTarget::Kind::Label, std::move(label).value()};
  }
  Result<std::optional<Json>> payload = args.optional<Json>("payload");
  if (!payload) return Reply(payload.error());
  send(EmittedEvent{std::move(name).value(), payload->value_or(nullptr)}, target);
  return Json(nullptr);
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
