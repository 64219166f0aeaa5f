// The `event` command family: pages listen for named events and emit them
// to every page or to the pages of one window or web view. The shell's own
// window events reach the pages of their window through the same registry,
// and a page that listens for the close request keeps its window open.
#pragma once

#include "shell/core/command.h"
#include "shell/core/families/command_table.h"
#include "shell/core/events.h"
#include "shell/core/families/event_registry.h"

namespace wshell {

class EventFamily final : public BuiltinCommandFamily<BuiltinFamily::Event> {
 public:
  // `registry` and `sink` must outlive the family.
  EventFamily(EventRegistry& registry, EventSink& sink) : m_registry(registry), m_sink(sink) {}

  std::optional<Reply> invoke(std::string_view command, Json&& args, const Caller& caller) override;

  // The shell's own handling of a window event: sends it to the pages of the
  // window labelled `windowLabel`. For a close request, answers whether one
  // of them vetoes the close by listening for it.
  bool forwardWindowEvent(std::string_view windowLabel, const WindowEvent& event);

  // Delivers `event` to the listeners of its name that `target` reaches.
  void send(const EmittedEvent& event, const EventTarget& target);

 private:

  EventRegistry& m_registry;
  EventSink& m_sink;
};

}  // namespace wshell
