// Decoding of command arguments and the texts of its refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "shell/core/args.h"

namespace {

using wshell::CommandArgs;
using wshell::Json;

// Checks how a command's JSON arguments become typed values and what the caller is told when they
// do not. A refusal joins an opening that names key and command to a description of the value
// found and the type wanted; the descriptions are pinned alone first, then within whole messages.
// readFailure reduces a read to its error text, so a value accepted by mistake shows up as a plain
// mismatch. The later tests cover successful reads, which take the value out of the JSON they were
// given, and optional keys.
TEST(Args, DescribesUnexpectedValuesLikeADeserialiser) {
  const struct {
    Json value;
    std::string description;
  } cases[] = {
      {Json::parse("5"), "integer `5`"},
      {Json::parse("-7"), "integer `-7`"},
      {Json::parse("18446744073709551615"), "integer `18446744073709551615`"},
      {Json::parse("1.5"), "floating point `1.5`"},
      {Json::parse("2.0"), "floating point `2.0`"},
      {Json::parse("-0.25"), "floating point `-0.25`"},
      {Json::parse("1e21"), "floating point `1000000000000000000000.0`"},
      {true, "boolean `true`"},
      {false, "boolean `false`"},
      {"x", R"(string "x")"},
      {"say \"hi\"\\\n\t\x01", R"(string "say \"hi\"\\\n\t\u{1}")"},
      {"例子", R"(string "例子")"},
      {nullptr, "null"},
      {Json::array({1, 2}), "sequence"},
      {Json::object({{"a", 1}}), "map"},
  };
  for (const auto& [value, description] : cases) {
    EXPECT_EQ(wshell::describeUnexpected(value), description) << value.dump();
  }
}

// One row per failure: what was sent under `key`, the type asked for, the reply.
template <class T>
std::string readFailure(Json args) {
  // Reading moves values out of the JSON, so `args` is this function's own copy and the constants
  // of the caller can be used again for the next type.
  auto result = CommandArgs("open", args).required<T>("path");
  return result ? "(accepted)" : result.error().message;
}

TEST(Args, RefusesWrongTypesAndMissingKeys) {
  const std::string prefix = "invalid args `path` for command `open`: ";
  const Json five = {{"path", 5}};
  const Json negative = {{"path", -5}};
  const Json huge = {{"path", Json::parse("18446744073709551615")}};
  const Json half = {{"path", 0.5}};
  const Json text = {{"path", "x"}};
  const Json null = {{"path", nullptr}};
  const Json list = {{"path", Json::array()}};
  const Json map = {{"path", Json::object()}};
  const Json yes = {{"path", true}};

  EXPECT_EQ(readFailure<std::string>(Json::object()), prefix + "command open missing required key path");
  // An array has no keys, so it is answered like an object without `path`, even though it holds
  // that text as an element. The next row shows that keys are compared with case.
  EXPECT_EQ(readFailure<std::string>(Json::array({"path"})), prefix + "command open missing required key path");
  EXPECT_EQ(readFailure<std::string>(Json{{"Path", "x"}}), prefix + "command open missing required key path");
  EXPECT_EQ(readFailure<std::string>(five), prefix + "invalid type: integer `5`, expected a string");
  EXPECT_EQ(readFailure<std::string>(half), prefix + "invalid type: floating point `0.5`, expected a string");
  EXPECT_EQ(readFailure<std::string>(yes), prefix + "invalid type: boolean `true`, expected a string");
  // For a required key null is a value of the wrong type, not a missing key; an optional key
  // treats it as absent.
  EXPECT_EQ(readFailure<std::string>(null), prefix + "invalid type: null, expected a string");
  EXPECT_EQ(readFailure<std::string>(list), prefix + "invalid type: sequence, expected a string");
  EXPECT_EQ(readFailure<std::string>(map), prefix + "invalid type: map, expected a string");
  EXPECT_EQ(readFailure<bool>(text), prefix + R"(invalid type: string "x", expected a boolean)");
  EXPECT_EQ(readFailure<double>(text), prefix + R"(invalid type: string "x", expected f64)");
  EXPECT_EQ(readFailure<std::int64_t>(half), prefix + "invalid type: floating point `0.5`, expected i64");
  // A whole number outside the range is an invalid value, while 0.5 above is an invalid type. The
  // same split applies to -5 for an unsigned integer.
  EXPECT_EQ(readFailure<std::int64_t>(huge), prefix + "invalid value: integer `18446744073709551615`, expected i64");
  EXPECT_EQ(readFailure<std::uint64_t>(negative), prefix + "invalid value: integer `-5`, expected u64");
  EXPECT_EQ(readFailure<wshell::JsonObject>(list), prefix + "invalid type: sequence, expected a map");
}

TEST(Args, ReadsValuesOfEachKind) {
  Json args = {{"s", "text"}, {"b", false},  {"d", 2},        {"i", -3},
                     {"u", 4},      {"o", {{"k", 1}}}, {"j", Json::array({1})}};
  const CommandArgs read("cmd", args);
  EXPECT_EQ(read.required<std::string>("s").value(), "text");
  // A stored `false` has to arrive as a value and not be mistaken for a failed read.
  EXPECT_EQ(read.required<bool>("b").value(), false);
  EXPECT_EQ(read.required<double>("d").value(), 2.0);  // an integer is a number too
  EXPECT_EQ(read.required<std::int64_t>("i").value(), -3);
  EXPECT_EQ(read.required<std::uint64_t>("u").value(), 4U);
  EXPECT_EQ(read.required<wshell::JsonObject>("o").value().at("k"), 1);
  EXPECT_EQ(read.required<Json>("j").value(), Json::array({1}));
}

TEST(Args, MovesValuesOutInsteadOfCopyingThem) {
  // A copy of a JSON value recurses into it: deep or large arguments must be
  // handed on, not duplicated.
  Json args = {{"text", std::string(1000, 'x')}, {"list", Json::array({1, 2, 3})}, {"map", {{"k", 1}}}};
  // Points at the string inside `args`, so that what the read leaves behind can be seen
  // afterwards.
  const std::string* const text = &args["text"].get_ref<const std::string&>();
  const CommandArgs read("cmd", args);
  const std::string moved = read.required<std::string>("text").value();
  EXPECT_EQ(moved.size(), 1000U);
  // An empty source shows that the characters were taken over; a copy would have left all 1000 in
  // place.
  EXPECT_TRUE(text->empty());
  EXPECT_EQ(read.required<Json>("list").value(), Json::array({1, 2, 3}));
  // A JSON value that has been moved from as a whole is left null.
  EXPECT_TRUE(args["list"].is_null());
  EXPECT_EQ(read.required<wshell::JsonObject>("map").value().at("k"), 1);
  // empty() is true for null as well as for an object without members, so either state passes
  // here.
  EXPECT_TRUE(args["map"].empty());
}

TEST(Args, OptionalKeysMayBeAbsentOrNullButNotOfAnotherType) {
  Json args = {{"with", nullptr}, {"other", 1}};
  const CommandArgs read("open", args);
  // There are two layers: value() says that the read succeeded, and the optional inside says
  // whether there was anything to read.
  EXPECT_FALSE(read.optional<std::string>("with").value().has_value());
  EXPECT_FALSE(read.optional<std::string>("absent").value().has_value());
  // A present value of another type is an error and is not passed over as if the key were absent.
  auto wrong = read.optional<std::string>("other");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, "invalid args `other` for command `open`: invalid type: integer `1`, expected a string");
  // The message takes the key as given and does not look at its value, which is null here. A
  // command can so report its own objections in the same form.
  EXPECT_EQ(read.invalid("with", "unknown program x").message, "invalid args `with` for command `open`: unknown program x");
}

}  // namespace
