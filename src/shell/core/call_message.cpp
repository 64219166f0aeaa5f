// The call message read by nlohmann's SAX parser with a handler of our own.
// The parser itself keeps its nesting on a heap stack; the handler bounds the
// depth, keeps only the four members the bridge uses and builds the arguments
// in place, so nothing here recurses and no value is copied.
#include "shell/core/call_message.h"

#include <exception>
#include <utility>
#include <vector>

#include "shell/core/invoke_key.h"

namespace wshell {

namespace {

constexpr std::string_view kArgs = "args";

// The longest piece of the page's text quoted in a fault's reason.
constexpr std::size_t kMaxExcerpt = 24;

// A short, printable excerpt of `text`: the reason goes into a reply, which
// must stay valid UTF-8 whatever bytes the page sent.
std::string excerpt(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (out.size() == kMaxExcerpt || byte < 0x20 || byte > 0x7e) break;
    out.push_back(c);
  }
  if (out.size() < text.size()) out += "...";
  return out;
}

// The parser's description of what is wrong, without its exception id and
// position ("[json.exception.parse_error.101] parse error at line 1, column
// 9: ") and with the token it quotes cut to an excerpt: the page learns what
// the parser found, never a copy of a large body.
std::string describeParseFault(const std::string& lastToken, const std::exception& error) {
  std::string text = error.what();
  if (text.starts_with("[json.exception.")) {
    const auto idEnd = text.find("] ");
    if (idEnd != std::string::npos) text.erase(0, idEnd + 2);
    if (text.starts_with("parse error")) {
      const auto colon = text.find(": ");
      if (colon != std::string::npos) text.erase(0, colon + 2);
    }
  }
  if (!lastToken.empty()) {
    const std::string quoted = "'" + lastToken + "'";
    const auto at = text.find(quoted);
    if (at != std::string::npos) text.replace(at, quoted.size(), "'" + excerpt(lastToken) + "'");
  }
  return "not valid JSON: " + text;
}

// Receives the parser's events. Returning false stops the parse at once.
class MessageReader {
 public:
  MessageReader(CallMessage& out, std::string_view expectedKey) : m_out(out), m_expectedKey(expectedKey) {}

  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool value) { return scalar(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return scalar(Json(value)); }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return scalar(Json(value)); }
  bool binary(Json::binary_t& value) { return scalar(Json::binary(std::move(value))); }

  bool string(Json::string_t& value) {
    if (awaitingKey()) {
      // The one member read before the key is checked; a wrong key stops here.
      takeKey(value);
      m_keyChecked = m_keyMatches;
      return m_keyChecked;
    }
    if (m_message && m_depth == 1) {
      // The key and the command name are kept as they arrive, so that a
      // fault later in the body still leaves them for the bridge.
      if (m_member == Member::Key) takeKey(value);
      if (m_member == Member::Command) m_out.command = std::move(value);
    }
    return scalar(Json(std::move(value)));
  }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& name) {
    if (!m_message) return true;
    if (m_depth == 1 && !m_expectedKey.empty() && !m_keyChecked && memberNamed(name) != Member::Key) return false;
    if (m_depth == 1) {
      // Of a member written twice the last counts, as in any JSON object:
      // what the first one set goes.
      m_member = memberNamed(name);
      if (m_member == Member::Key) {
        m_out.key.reset();
        m_keyMatches = false;
      }
      if (m_member == Member::Command) m_out.command.reset();
      if (m_member == Member::Top) m_out.topFrame = false;
      return true;
    }
    if (!buildingArgs()) return true;
    if (m_building.size() == 1) m_argument = name;
    m_slot = &m_building.back()->get_ref<Json::object_t&>()[std::move(name)];
    return true;
  }

  bool parse_error(std::size_t, const std::string& lastToken, const Json::exception& error) {
    fault(describeParseFault(lastToken, error));
    return false;
  }

  bool faulted() const { return m_out.fault.has_value(); }
  // Whether the message's key (the last one, if written twice) is the expected one.
  bool keyMatches() const { return m_keyMatches; }

  // Where a fault of the transport (the cap) lies, as for any other fault.
  void fault(std::string reason) {
    m_out.fault = CallMessage::Fault{buildingArgs() && m_argument ? *m_argument : std::string(kArgs),
                                     std::move(reason)};
  }

 private:
  enum class Member { Key, Command, Args, Top, Other };

  static Member memberNamed(std::string_view name) {
    if (name == "key") return Member::Key;
    if (name == "cmd") return Member::Command;
    if (name == kArgs) return Member::Args;
    if (name == "top") return Member::Top;
    return Member::Other;
  }

  // Whether the parser is inside the value of the message's `args`.
  bool buildingArgs() const { return m_message && m_depth >= 1 && m_member == Member::Args; }

  // Puts `value` where the arguments being built expect their next value.
  Json* place(Json&& value) {
    if (m_building.empty()) {
      m_out.args = std::move(value);
      return &m_out.args;
    }
    Json& parent = *m_building.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *m_slot = std::move(value);
    return m_slot;
  }

  // A member of `args` (an object) is read whole once its value ends at the
  // level just inside `args`.
  void valueEnded() {
    if (m_building.size() == 1) m_argument.reset();
  }

  bool scalar(Json&& value) {
    if (awaitingKey()) return false;  // a key that is not even a string
    if (!m_message || m_depth == 0) return true;
    if (m_depth == 1 && m_member == Member::Top) m_out.topFrame = value.is_boolean() && value.get<bool>();
    if (!buildingArgs()) return true;
    place(std::move(value));
    valueEnded();
    return true;
  }

  bool open(Json&& container) {
    if (awaitingKey()) return false;
    if (m_depth + 1 > kMaxNesting) {
      fault("nested more than " + std::to_string(kMaxNesting) + " levels deep");
      return false;
    }
    if (m_depth == 0) {
      m_message = container.is_object();
    } else if (buildingArgs()) {
      m_building.push_back(place(std::move(container)));
    }
    ++m_depth;
    return true;
  }

  bool close() {
    --m_depth;
    if (buildingArgs() && !m_building.empty()) {
      m_building.pop_back();
      valueEnded();
    }
    return true;
  }

  // Keeps the key as sent, and whether it is the run's.
  void takeKey(Json::string_t& value) {
    m_keyMatches = !m_expectedKey.empty() && constantTimeEquals(value, m_expectedKey);
    m_out.key = std::move(value);
  }

  // Whether the value now read is the key, which must come first and be
  // checked before anything else is read.
  bool awaitingKey() const {
    return !m_expectedKey.empty() && !m_keyChecked && m_message && m_depth == 1 && m_member == Member::Key;
  }

  CallMessage& m_out;
  std::string_view m_expectedKey;   // empty: the key is not checked here
  bool m_keyChecked = false;        // the first member was the expected key
  bool m_keyMatches = false;        // the key now kept is the expected one
  bool m_message = false;           // the body is an object
  std::size_t m_depth = 0;          // containers open, the message counted
  Member m_member = Member::Other;  // the message's member being read
  // The containers of `args` being filled, outermost first: each points
  // into its parent, whose own storage does not move while a child is open.
  std::vector<Json*> m_building;
  Json* m_slot = nullptr;                 // the member of an object whose value comes next
  std::optional<std::string> m_argument;  // the member of `args` being read
};

}  // namespace

CallMessage parseCallMessage(std::string_view body, std::optional<std::size_t> cutAtCap,
                             std::string_view expectedKey) {
  CallMessage message;
  MessageReader reader(message, expectedKey);
  try {
    Json::sax_parse(body.data(), body.data() + body.size(), &reader, Json::input_format_t::json, true, false);
  } catch (const std::exception& error) {
    // The parser reports faults through the handler; only running out of
    // memory is left, and a page's call answers even that.
    reader.fault(std::string("the call could not be read: ") + error.what());
  }
  if (!expectedKey.empty() && !reader.keyMatches()) {
    // Not a call of the page API: nothing more is said of it, or done with it.
    message.key.reset();
    message.command.reset();
    message.fault.reset();
    message.args = Json::object();
    return message;
  }
  if (cutAtCap) {
    // A body cut short is refused for its size, whatever the parser made of
    // the part that was read.
    reader.fault("the call is larger than the bridge's limit of " + std::to_string(*cutAtCap) + " bytes");
  }
  if (reader.faulted()) message.args = Json::object();
  return message;
}

}  // namespace wshell
