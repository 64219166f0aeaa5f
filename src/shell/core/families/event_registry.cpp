/*
 * Keeps two lists of listeners for each page, one for events and one for application events, and
 * works out which listeners a named event reaches. Registering creates a page's record on first
 * use, with the caller's window and web view labels; removing only looks records up. Both reach
 * functions share one scan, which tests each page against the target and then each entry by name,
 * and hands back plain data for the caller to deliver. Names are stored as given, so callers check
 * them first with the free functions here, which also turn window events into names and payloads.
 */
#include "shell/core/families/event_registry.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "shell/core/families/shapes.h"

namespace wshell {

namespace {

// Compared by ranges rather than with std::isalnum, so the locale has no say and a negative char
// simply fails every test.
bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
         c == ':' || c == '_';
}

Json pathsJson(const std::vector<std::string>& paths) { return Json(paths); }

}  // namespace

Result<void> checkEventName(std::string_view name) {
  if (!name.empty() && std::all_of(name.begin(), name.end(), isNameChar)) return {};
  return fail("invalid event name `" + std::string(name) +
              "`: use one or more ASCII letters, digits, `-`, `/`, `:` and `_`");
}

Result<void> checkListensFromTop(std::string_view command, const Caller& caller) {
  if (caller.topFrame) return {};
  return fail("Command " + std::string(command) +
              " is not available to frames: only the top document of a window can listen for events");
}

Result<std::string> eventNameArgument(const CommandArgs& args, std::string_view key) {
  Result<std::string> name = args.required<std::string>(key);
  if (!name) return name;
  // A missing or mistyped argument has already returned above with its own error; here the value
  // is a string, and the reason it is no event name is reported against `key`.
  if (Result<void> valid = checkEventName(*name); !valid) return args.invalid(key, valid.error().message);
  return name;
}

EmittedEvent describeWindowEvent(const WindowEvent& event) {
  return std::visit(
      [](const auto& e) -> EmittedEvent {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::Resized>) {
          return {"wshell://resize", toJson(e.size)};
        } else if constexpr (std::is_same_v<E, event::Moved>) {
          return {"wshell://move", toJson(e.position)};
        } else if constexpr (std::is_same_v<E, event::CloseRequested>) {
          // The same constant is asked for when the shell decides on a veto, so the pages that
          // count as listening are those this event reaches.
          return {std::string(kCloseRequestedEvent), nullptr};
        } else if constexpr (std::is_same_v<E, event::Destroyed>) {
          return {"wshell://destroyed", nullptr};
        } else if constexpr (std::is_same_v<E, event::Focused>) {
          // One window event becomes two names, so a page listens for gaining and losing focus
          // separately.
          return {e.focused ? "wshell://focus" : "wshell://blur", nullptr};
        } else if constexpr (std::is_same_v<E, event::ScaleFactorChanged>) {
          return {"wshell://scale-change", Json{{"scaleFactor", e.scaleFactor}, {"size", toJson(e.newInnerSize)}}};
        } else if constexpr (std::is_same_v<E, event::DragEnter>) {
          return {"wshell://drag-enter", Json{{"paths", pathsJson(e.paths)}, {"position", toJson(e.position)}}};
        } else if constexpr (std::is_same_v<E, event::DragOver>) {
          // Carries no paths: a page that needs them during the drag has to keep those from
          // drag-enter.
          return {"wshell://drag-over", Json{{"position", toJson(e.position)}}};
        } else if constexpr (std::is_same_v<E, event::DragDrop>) {
          return {"wshell://drag-drop", Json{{"paths", pathsJson(e.paths)}, {"position", toJson(e.position)}}};
        } else if constexpr (std::is_same_v<E, event::DragLeave>) {
          return {"wshell://drag-leave", nullptr};
        } else {
          // Checked only for a type that gets past every branch above, so a new window event
          // without a branch stops the build instead of going out as a theme change.
          static_assert(std::is_same_v<E, event::ThemeChanged>, "every window event has its name");
          return {"wshell://theme-changed", toJson(e.theme)};
        }
      },
      event);
}

EventRegistry::PageListeners& EventRegistry::page(const Caller& caller) {
  // An existing record is left as it is, so the labels are those of the page's first registration.
  // Map nodes do not move, so the returned reference holds until the page is forgotten.
  auto [found, added] = m_pages.try_emplace(caller.page);
  if (added) {
    found->second.windowLabel = caller.windowLabel;
    found->second.webviewLabel = caller.webviewLabel;
  }
  return found->second;
}

ListenerId EventRegistry::listen(const Caller& caller, std::string name, HandlerId handler) {
  // The counter is shared with listenApp, so an id is unique across both lists, and it starts at
  // 1, so 0 is not handed out. Registering the same handler twice gives two ids and two entries in
  // a delivery.
  const ListenerId id = m_next++;
  page(caller).events.push_back(Entry{std::move(name), ListenerRef{id, handler}});
  return id;
}

void EventRegistry::unlisten(const Caller& caller, std::string_view name, ListenerId id) {
  const auto found = m_pages.find(caller.page);
  if (found == m_pages.end()) return;
  // Both must match: if id 5 was registered under `a`, removing 5 of `b` changes nothing.
  std::erase_if(found->second.events, [&](const Entry& entry) { return entry.ref.id == id && entry.name == name; });
}

void EventRegistry::listenApp(const Caller& caller, std::string name, HandlerId handler) {
  auto& app = page(caller).app;
  // Application listeners are removed by handler, not by id, so a repeated pair of name and
  // handler is kept once. A repeat also uses up no id.
  const bool known = std::any_of(app.begin(), app.end(), [&](const Entry& entry) {
    return entry.ref.handler == handler && entry.name == name;
  });
  if (!known) app.push_back(Entry{std::move(name), ListenerRef{m_next++, handler}});
}

void EventRegistry::unlistenApp(const Caller& caller, std::string_view name, HandlerId handler) {
  const auto found = m_pages.find(caller.page);
  if (found == m_pages.end()) return;
  std::erase_if(found->second.app,
                [&](const Entry& entry) { return entry.ref.handler == handler && entry.name == name; });
}

bool EventRegistry::addressed(const PageListeners& listeners, const EventTarget& target) {
  switch (target.kind) {
    case EventTarget::Kind::All: return true;
    case EventTarget::Kind::Window: return listeners.windowLabel == target.label;
    case EventTarget::Kind::Label:
      // A label may match on either side: `main` reaches every page of the window `main` and also
      // a web view `main` in another window.
      return listeners.windowLabel == target.label || listeners.webviewLabel == target.label;
  }
  return false;
}

// `list` picks which of the two lists is scanned. Pages without a matching listener are left out,
// and windowListens relies on that: a non-empty result means somebody listens.
std::vector<Delivery> EventRegistry::collect(std::vector<Entry> PageListeners::*list, std::string_view name,
                                             const EventTarget& target) const {
  std::vector<Delivery> deliveries;
  for (const auto& [id, listeners] : m_pages) {
    if (!addressed(listeners, target)) continue;
    Delivery delivery{id, {}};
    for (const Entry& entry : listeners.*list) {
      if (entry.name == name) delivery.listeners.push_back(entry.ref);
    }
    if (!delivery.listeners.empty()) deliveries.push_back(std::move(delivery));
  }
  return deliveries;
}

std::vector<Delivery> EventRegistry::reach(std::string_view name, const EventTarget& target) const {
  return collect(&PageListeners::events, name, target);
}

std::vector<Delivery> EventRegistry::reachApp(std::string_view name) const {
  // A default target is of kind All, so application events go to pages whatever their labels.
  return collect(&PageListeners::app, name, EventTarget{});
}

bool EventRegistry::windowListens(std::string_view windowLabel, std::string_view name) const {
  return !reach(name, EventTarget{EventTarget::Kind::Window, std::string(windowLabel)}).empty();
}

// Drops both lists and the labels together; an unknown page is no error.
void EventRegistry::forgetPage(PageId page) { m_pages.erase(page); }

}  // namespace wshell
