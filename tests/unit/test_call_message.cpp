// The call message as the transport hands it over: what a body yields (key,
// command, arguments, top frame) and the fault that refuses it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "shell/core/call_message.h"

namespace {

using wshell::CallMessage;
using wshell::Json;
using wshell::parseCallMessage;

// `levels` nested arrays around `inner`.
std::string nested(std::size_t levels, const std::string& inner = "") {
  // nested(2, "1") gives `[[1]]`, and with zero levels only `inner` is left.
  return std::string(levels, '[') + inner + std::string(levels, ']');
}

// A body of the page API's form with `args` written as given.
std::string body(const std::string& args) { return R"({"key":"k1","cmd":"plugin:event|emit","args":)" + args + R"(,"top":true})"; }

// The bridge's own words are compared exactly; what the JSON library says
// after "not valid JSON: " is its own (the texts below are nlohmann-json
// 3.11.2's; other versions word them differently), so only that it says
// something is checked there.
void expectSameReason(const std::string& actual, const std::string& expected) {
  constexpr std::string_view kLibrary = "not valid JSON: ";
  if (expected.starts_with(kLibrary)) {
    EXPECT_TRUE(actual.starts_with(kLibrary) && actual.size() > kLibrary.size()) << actual;
  } else {
    EXPECT_EQ(actual, expected);
  }
}

TEST(CallMessage, ReadsBodiesIntoTheirPartsOrAFault) {
  const std::optional<std::string> none;
  const std::string k = "k1", cmd = "plugin:event|emit";
  const struct {
    std::string name;
    std::string body;
    std::optional<std::size_t> cutAtCap;
    std::optional<std::string> key, command;
    Json args;
    bool top;
    std::optional<CallMessage::Fault> fault;
  } cases[] = {
      {"a normal call", body(R"({"event":"x","payload":[1,"ü",null]})"), {}, k, cmd,
       Json{{"event", "x"}, {"payload", {1, "ü", nullptr}}}, true, {}},
      {"members in another order, others ignored", R"({"top":false,"args":[1],"extra":{"a":[{}]},"cmd":"c","key":"k"})",
       {}, "k", "c", Json{1}, false, {}},
      {"args absent", R"({"key":"k","cmd":"c"})", {}, "k", "c", Json::object(), false, {}},
      {"top not a boolean", R"({"key":"k","cmd":"c","args":{},"top":"yes"})", {}, "k", "c", Json::object(), false, {}},
      {"the last of a member written twice", R"({"key":"a","key":5,"cmd":"c","cmd":"d","top":true,"top":1})", {}, none,
       "d", Json::object(), false, {}},
      {"depth 128 accepted", body(R"({"deep":)" + nested(126) + "}"), {}, k, cmd,
       Json::parse(R"({"deep":)" + nested(126) + "}"), true, {}},
      {"depth 129 refused, the member named", body(R"({"ok":1,"deep":)" + nested(127) + "}"), {}, k, cmd,
       Json::object(), false, CallMessage::Fault{"deep", "nested more than 128 levels deep"}},
      {"depth 129 in array arguments", body(nested(128)), {}, k, cmd, Json::object(), false,
       CallMessage::Fault{"args", "nested more than 128 levels deep"}},
      {"100,000 levels", nested(100'000), {}, none, none, Json::object(), false,
       CallMessage::Fault{"args", "nested more than 128 levels deep"}},
      {"100,000 levels in an argument", body(R"({"payload":)" + nested(100'000) + "}"), {}, k, cmd, Json::object(), false,
       CallMessage::Fault{"payload", "nested more than 128 levels deep"}},
      {"a lone surrogate in an argument", body(R"({"event":"x","payload":{"t":"\ud800"}})"), {}, k, cmd,
       Json::object(), false,
       CallMessage::Fault{"payload", "not valid JSON: syntax error while parsing value - invalid string: surrogate "
                                     "U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud800\"'"}},
      {"ill-formed UTF-8 in an argument", body("{\"event\":\"a\xff\"}"), {}, k, cmd, Json::object(), false,
       CallMessage::Fault{"event", "not valid JSON: syntax error while parsing value - invalid string: ill-formed "
                                   "UTF-8 byte; last read: '\"a...'"}},
      {"a long bad token quoted as an excerpt", body(R"({"n":1)" + std::string(5000, '0') + "e99999}"), {}, k, cmd,
       Json::object(), false,
       CallMessage::Fault{"n", "not valid JSON: number overflow parsing '100000000000000000000000...'"}},
      {"a fault between members", body(R"({"a":1 "b":2})"), {}, k, cmd, Json::object(), false,
       CallMessage::Fault{"args", "not valid JSON: syntax error while parsing object - unexpected string literal; "
                                  "expected '}'"}},
      {"cut at the cap inside an argument", body(R"({"payload":[1,2,3]})").substr(0, 58), 58, k, cmd, Json::object(),
       false, CallMessage::Fault{"payload", "the call is larger than the bridge's limit of 58 bytes"}},
      {"cut at the cap inside an argument's name", body(R"({"payload":[1,2,3]})").substr(0, 50), 50, k, cmd,
       Json::object(), false, CallMessage::Fault{"args", "the call is larger than the bridge's limit of 50 bytes"}},
      {"cut inside the command name", body("{}").substr(0, 20), 20, k, none, Json::object(), false,
       CallMessage::Fault{"args", "the call is larger than the bridge's limit of 20 bytes"}},
      {"key not a string", R"({"key":7,"cmd":"c","args":{}})", {}, none, "c", Json::object(), false, {}},
      {"not an object", R"(["k","c",{}])", {}, none, none, Json::object(), false, {}},
      {"trailing garbage", R"({"key":"k","cmd":"c","args":{}} x)", {}, "k", "c", Json::object(), false,
       CallMessage::Fault{"args", "not valid JSON: syntax error while parsing value - invalid literal; last read: "
                                  "'\"args\":{}} x'; expected end of input"}},
      {"empty", "", {}, none, none, Json::object(), false,
       CallMessage::Fault{"args", "not valid JSON: syntax error while parsing value - unexpected end of input; "
                                  "expected '[', '{', or a literal"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CallMessage message = parseCallMessage(c.body, c.cutAtCap);
    EXPECT_EQ(message.key, c.key);
    EXPECT_EQ(message.command, c.command);
    EXPECT_EQ(message.args, c.args);
    EXPECT_EQ(message.topFrame, c.top);
    ASSERT_EQ(message.fault.has_value(), c.fault.has_value());
    if (c.fault) {
      EXPECT_EQ(message.fault->argument, c.fault->argument);
      expectSameReason(message.fault->reason, c.fault->reason);
    }
  }
}

TEST(CallMessage, ReadsNoFurtherThanAWrongOrMisplacedKey) {
  // What a frame without the key sends costs the bridge no parsing: the key
  // comes first from the page API, and nothing is read past a wrong one.
  std::string big = "[1";
  // Together with the `1` already there this makes an array of 1001 numbers.
  for (int i = 0; i < 1000; ++i) big += ",1";
  big += "]";
  const struct {
    std::string name;
    std::string body;
    bool accepted;
  } cases[] = {
      {"the right key first", body(big), true},
      {"a wrong key", R"({"key":"k2","cmd":"c","args":)" + big + "}", false},
      {"the key after the arguments", R"({"cmd":"c","args":)" + big + R"(,"key":"k1"})", false},
      {"a key that is not text", R"({"key":["k1"],"cmd":"c"})", false},
      {"no key", R"({"cmd":"c","args":{}})", false},
      {"deep arguments after a wrong key", R"({"key":"x","args":)" + nested(100000) + "}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The third argument is the key to expect, which turns on the early stop. The right key placed
    // after the arguments is refused too, as its place counts as well as its text.
    const CallMessage message = parseCallMessage(c.body, std::nullopt, "k1");
    EXPECT_EQ(message.key.has_value(), c.accepted);
    EXPECT_EQ(message.command.has_value(), c.accepted);
    // Refusal over the key is not reported as a fault; key and command are just left unset. The
    // row with 100,000 levels depends on this: had its arguments been read, there would be a depth
    // fault.
    EXPECT_FALSE(message.fault.has_value());
    if (!c.accepted) {
      EXPECT_EQ(message.args, Json::object());
    }
  }
  // The counterpart with the right key: the arguments are read, and 200 arrays inside the body's
  // object make 201 levels, which is over the limit of 128.
  const CallMessage deep = parseCallMessage(R"({"key":"k1","cmd":"c","args":)" + nested(200) + "}", std::nullopt, "k1");
  ASSERT_TRUE(deep.fault.has_value());
  EXPECT_EQ(deep.fault->reason, "nested more than 128 levels deep");
}

}  // namespace
