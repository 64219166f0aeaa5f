// The bridge's call handling: what happens to a command call that a page
// sends, before any command runs. Checks the invoke key, classifies the
// calling page, decides the call from the command access table and names the
// family that runs it, or the reply that the page gets instead. Backends only
// carry messages to and from decide().
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/core/access_table.h"
#include "shell/core/call_message.h"
#include "shell/core/command.h"
#include "shell/core/invoke_key.h"
#include "shell/core/json.h"
#include "shell/core/url.h"

namespace wshell {

// The bridge's own family and its internal channel-data fetch command, which
// is dispatched whatever the table says.
inline constexpr std::string_view kChannelFamily = "__wshell_channel";
inline constexpr std::string_view kChannelFetchCommand = "plugin:__wshell_channel|fetch";

// One call as the backend received it.
struct IncomingCall {
  std::string command;
  Json args;
  std::string invokeKey;
  // The calling frame's origin as the engine reports it ("https://host:port");
  // absent, or "null" for sandboxed and data: frames, which are never local.
  std::optional<std::string> origin;
  std::string windowLabel;
  std::string webviewLabel;
  // Whether the calling frame is the top document of its web view.
  bool topFrame = true;
  // The document that sent it.
  PageId page = 0;
  // Set when the message could not be read whole: a call with the right key
  // that the table allows is answered with this argument error and runs nothing.
  std::optional<CallMessage::Fault> fault;
};

namespace decision {
// Wrong invoke key: no reply at all (reported on standard error).
struct Drop {};
// Answer the page at once without running anything.
struct Answer {
  Reply reply;
};
// Run `command` of `family` on `thread`, and answer with its reply (or, when
// the family has no such command, with notFoundReply(command)).
struct Dispatch {
  CommandFamily* family;
  std::string command;
  CommandThread thread;
  Caller caller;
};
}  // namespace decision

using Decision = std::variant<decision::Drop, decision::Answer, decision::Dispatch>;

// Runs a dispatched command on the calling thread and returns its reply:
// notFoundReply when its family has no such command, and "Command <name>
// failed: <what>" when it throws, so that no command's fault reaches the
// run loop.
Reply runDispatched(const decision::Dispatch& dispatch, Json&& args);

// "Command <name> not found": a call that passed the check but that no family handles.
Reply notFoundReply(std::string_view name);
// "Command <name> not allowed by ACL", naming the command exactly as sent.
Reply notAllowedReply(std::string_view name);

// Reports calls dropped for a wrong invoke key on the error stream, at most one
// line a second (kDropReportInterval): a frame that floods the bridge with
// such calls must not flood the log as well. A line after a quiet spell says
// how many calls were dropped without a line of their own since the last one.
class DropReport {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds kInterval{1};

  DropReport(std::ostream& errors, Clock clock) : m_errors(errors), m_clock(std::move(clock)) {}
  void dropped(std::string_view windowLabel);

 private:
  std::mutex m_lock;
  std::ostream& m_errors;
  Clock m_clock;
  std::optional<std::chrono::steady_clock::time_point> m_lastLine;
  std::uint64_t m_unreported = 0;
};

class Bridge {
 public:
  // `families`: the built-in families and the plug-ins, looked up by name();
  // they must outlive the bridge. `errors` receives the dropped-call reports,
  // paced by `clock`.
  Bridge(std::shared_ptr<const AccessControl> access, std::optional<Url> frontendUrl,
         const std::vector<std::string>& customProtocols, std::string invokeKey,
         const std::vector<CommandFamily*>& families, std::ostream& errors,
         DropReport::Clock clock = std::chrono::steady_clock::now);
  Bridge(std::shared_ptr<const AccessControl> access, std::optional<Url> frontendUrl,
         const std::vector<std::string>& customProtocols, std::string invokeKey,
         const std::vector<CommandFamily*>& families);

  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  Decision decide(const IncomingCall& call) const;

  // What decide() would make of the calling page.
  CallOrigin classify(std::optional<std::string_view> origin) const { return m_classifier.classify(origin); }

  // The key that pages must send with every call (handed to them by the backend).
  const std::string& invokeKey() const { return m_invokeKey; }

 private:
  std::optional<std::vector<CommandGrant>> findGrants(const IncomingCall& call, const CallOrigin& origin) const;
  CommandFamily* family(std::string_view name) const;

  // Guards the access-control object: held for one lookup at a time.
  mutable std::mutex m_accessLock;
  std::shared_ptr<const AccessControl> m_access;
  OriginClassifier m_classifier;
  std::string m_invokeKey;
  bool m_checksAppCommands = false;
  std::map<std::string, CommandFamily*, std::less<>> m_families;
  mutable DropReport m_drops;
};

}  // namespace wshell
