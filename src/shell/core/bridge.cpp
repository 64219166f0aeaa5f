// The bridge's call handling, independent of any platform: key check,
// origin classification, the table check and the choice of family.
#include "shell/core/bridge.h"

#include <iostream>

#include "shell/core/args.h"
#include "shell/core/fatal.h"

namespace wshell {

namespace {
constexpr std::string_view kPluginPrefix = "plugin:";
}

Reply notFoundReply(std::string_view name) { return fail("Command " + std::string(name) + " not found"); }

Reply notAllowedReply(std::string_view name) {
  return fail("Command " + std::string(name) + " not allowed by ACL");
}

// The first drop is written at once; those within kInterval of the last written line are only
// counted. Counting does not move m_lastLine, so a steady stream still yields a line per interval.
// After five counted drops, the next one past the interval adds `(and 5 more since the last
// report)`. No timer flushes the count, and the counted drops may come from other windows than the
// one named. The lock covers the clock, the counters and the writing.
void DropReport::dropped(std::string_view windowLabel) {
  const std::lock_guard lock(m_lock);
  const auto now = m_clock();
  if (m_lastLine && now - *m_lastLine < kInterval) {
    ++m_unreported;
    return;
  }
  m_lastLine = now;
  m_errors << "wshell: dropped a command call with an invalid invoke key from window `" << windowLabel << "`";
  if (m_unreported > 0) m_errors << " (and " << m_unreported << " more since the last report)";
  m_errors << "\n" << std::flush;
  m_unreported = 0;
}

Bridge::Bridge(std::shared_ptr<const AccessControl> access, std::optional<Url> frontendUrl,
               const std::vector<std::string>& customProtocols, std::string invokeKey,
               const std::vector<CommandFamily*>& families, std::ostream& errors, DropReport::Clock clock)
    : m_access(std::move(access)),
      m_classifier(std::move(frontendUrl), customProtocols),
      m_invokeKey(std::move(invokeKey)),
      m_drops(errors, std::move(clock)) {
  // Fixed when the table was built; read once so that a call takes the lock once.
  m_checksAppCommands = m_access->table.checksAppCommands;
  // Only the pointers are kept, so the families must outlive the bridge and every Dispatch it
  // hands out.
  for (CommandFamily* family : families) m_families.emplace(std::string(family->name()), family);
}

Bridge::Bridge(std::shared_ptr<const AccessControl> access, std::optional<Url> frontendUrl,
               const std::vector<std::string>& customProtocols, std::string invokeKey,
               const std::vector<CommandFamily*>& families)
    : Bridge(std::move(access), std::move(frontendUrl), customProtocols, std::move(invokeKey), families, std::cerr) {}

// The grants are copies, so the caller can use them after the lock is released.
std::optional<std::vector<CommandGrant>> Bridge::findGrants(const IncomingCall& call, const CallOrigin& origin) const {
  const std::lock_guard lock(m_accessLock);
  return m_access->table.find_grants(call.command, call.windowLabel, call.webviewLabel, origin);
}

CommandFamily* Bridge::family(std::string_view name) const {
  const auto found = m_families.find(name);
  return found == m_families.end() ? nullptr : found->second;
}

// Runs no command itself: it returns a Drop, an Answer holding a finished error reply, or a
// Dispatch for runDispatched. The order matters: the table is asked before the family is looked up
// or a fault reported, so a refused plugin call learns only that it is not allowed.
Decision Bridge::decide(const IncomingCall& call) const {
  // The key's only use is here; the report names the window, never a key.
  if (!constantTimeEquals(m_invokeKey, call.invokeKey)) {
    m_drops.dropped(call.windowLabel);
    return decision::Drop{};
  }

  const CallOrigin origin = m_classifier.classify(call.origin);

  const std::string_view command = call.command;
  const bool isPlugin = command.starts_with(kPluginPrefix);
  std::string_view familyName, shortName;
  if (isPlugin) {
    // `plugin:fs|read|x` gives family `fs` and command `read`; whatever follows a second bar is
    // ignored here. Without a bar the whole rest is the family and the command stays empty.
    const std::string_view rest = command.substr(kPluginPrefix.size());
    const auto bar = rest.find('|');
    familyName = rest.substr(0, bar);
    if (bar != std::string_view::npos) {
      const std::string_view tail = rest.substr(bar + 1);
      shortName = tail.substr(0, tail.find('|'));
    }
  }

  std::vector<CommandGrant> grants;
  // Plugin commands are checked whatever the flag says, the channel fetch command excepted, which
  // goes on with no grants. The table is asked for the full name as sent, not for the short one.
  if ((isPlugin || m_checksAppCommands) && command != kChannelFetchCommand) {
    auto found = findGrants(call, origin);
    if (!found) return decision::Answer{notAllowedReply(command)};
    grants = std::move(*found);
  }

  if (!isPlugin) {
    // The application's own commands: this program installs none.
    return decision::Answer{notFoundReply(command)};
  }
  // A message that could not be read whole runs nothing; its sender learns why.
  if (call.fault) return decision::Answer{invalidArgs(shortName, call.fault->argument, call.fault->reason)};
  CommandFamily* const target = family(familyName);
  // Only an unknown family is caught here. A command its family does not know shows up later, when
  // invoke returns nothing.
  if (target == nullptr) return decision::Answer{notFoundReply(shortName)};
  // The short name is a view into the call's own text, so the Dispatch gets a string of its own
  // and can be run after the call is gone.
  return decision::Dispatch{target, std::string(shortName), target->threadFor(shortName),
                            Caller{call.windowLabel, call.webviewLabel, call.page, call.topFrame, std::move(grants)}};
}

// Turns the outcome of a command into a reply: an empty result means the family has no such
// command, and a std::exception becomes an error reply with its text. Exceptions of other types
// pass through to the caller.
Reply runDispatched(const decision::Dispatch& dispatch, Json&& args) {
  try {
    std::optional<Reply> reply = dispatch.family->invoke(dispatch.command, std::move(args), dispatch.caller);
    return reply ? std::move(*reply) : notFoundReply(dispatch.command);
  } catch (const std::exception& error) {
    return fail("Command " + dispatch.command + " failed: " + error.what());
  }
}

}  // namespace wshell
