// Who listens for which event. Pages register listeners (their own handler
// ids) under event names; an emitted event reaches the listeners of its name
// in the pages it is addressed to: every page, the pages of one window, or
// the pages of the window or web view that bears a label. A page's listeners
// go with the page. The registry only answers whom an event reaches; the
// backend carries it into those pages.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/args.h"
#include "shell/core/command.h"
#include "shell/core/events.h"
#include "shell/core/families/resource_table.h"
#include "shell/core/json.h"
#include "shell/core/result.h"

namespace wshell {

using HandlerId = std::uint64_t;   // the page's own number for one of its functions
using ListenerId = std::uint64_t;  // the registry's number for one registration

// The event the shell sends the pages of a window when a page may veto its close.
inline constexpr std::string_view kCloseRequestedEvent = "wshell://close-requested";

// Event names: one or more ASCII letters, digits, `-`, `/`, `:` and `_`.
// Gives the reason when `name` is not one.
Result<void> checkEventName(std::string_view name);

// Listeners belong to the top document of a web view. Pushed events run in
// that document, and a frame's callbacks live in the frame; so a frame may
// not listen (it would never be called back, and a number it chose could
// name one of the top document's callbacks). The refusal for `command` when
// `caller` is a frame.
Result<void> checkListensFromTop(std::string_view command, const Caller& caller);

// The event name under `key`, checked.
Result<std::string> eventNameArgument(const CommandArgs& args, std::string_view key = "event");

// An emitted event as the pages receive it.
struct EmittedEvent {
  std::string name;
  Json payload;
};

// The name and payload under which the pages of a window receive its event.
EmittedEvent describeWindowEvent(const WindowEvent& event);

struct EventTarget {
  enum class Kind {
    All,     // every page
    Window,  // the pages of the window labelled `label`
    Label,   // the pages of the window or the web view labelled `label`
  };
  Kind kind = Kind::All;
  std::string label;
};

struct ListenerRef {
  ListenerId id = 0;
  HandlerId handler = 0;
  bool operator==(const ListenerRef&) const = default;
};

// The listeners of one page that an event reaches, in registration order.
struct Delivery {
  PageId page = 0;
  std::vector<ListenerRef> listeners;
  bool operator==(const Delivery&) const = default;
};

// Carries an emitted event into one page, to the given handlers there.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void deliver(PageId page, const EmittedEvent& event, std::span<const ListenerRef> listeners) = 0;
};

// Used on the run-loop thread only.
class EventRegistry {
 public:
  // Registers `handler` of the caller's page for events named `name` (not
  // checked here); the id is never reused within a run.
  ListenerId listen(const Caller& caller, std::string name, HandlerId handler);
  // Removes the caller's own registration `id` of `name`; others' stay.
  void unlisten(const Caller& caller, std::string_view name, ListenerId id);

  // Registrations for application events, by handler.
  void listenApp(const Caller& caller, std::string name, HandlerId handler);
  void unlistenApp(const Caller& caller, std::string_view name, HandlerId handler);

  // Pages in the order of their ids, each page's listeners in registration order.
  std::vector<Delivery> reach(std::string_view name, const EventTarget& target) const;
  std::vector<Delivery> reachApp(std::string_view name) const;

  // Whether a page of the window labelled `windowLabel` listens for `name`.
  bool windowListens(std::string_view windowLabel, std::string_view name) const;

  void forgetPage(PageId page);

 private:
  struct Entry {
    std::string name;
    ListenerRef ref;
  };
  struct PageListeners {
    std::string windowLabel;
    std::string webviewLabel;
    std::vector<Entry> events;
    std::vector<Entry> app;
  };
  PageListeners& page(const Caller& caller);
  static bool addressed(const PageListeners& listeners, const EventTarget& target);
  std::vector<Delivery> collect(std::vector<Entry> PageListeners::*list, std::string_view name,
                                const EventTarget& target) const;

  std::map<PageId, PageListeners> m_pages;
  ListenerId m_next = 1;
};

}  // namespace wshell
