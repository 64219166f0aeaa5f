// Permission identifiers: the accepted forms with their separator, and each
// refused form with its fault kind.
#include <gtest/gtest.h>

#include <string>

#include "shell/core/permissions.h"

namespace wshell {
namespace {

// separator is the byte offset of the colon between prefix and name, or 0 when there is no prefix.
// The 0 is unambiguous because an identifier that starts with a colon is refused.
struct Accepted {
  std::string text;
  std::uint8_t separator;
  std::string prefix;
  std::string name;
};

TEST(PermissionIdentifier, AcceptsTheValidForms) {
  // One byte and 115 more make 116, the longest accepted length; the refusal table below goes one
  // byte further, to 117.
  const std::string longest = "a" + std::string(115, 'b');
  const Accepted cases[] = {
      {"allow-open", 0, "", "allow-open"},
      {"shell:default", 5, "shell", "default"},
      {"core:default", 4, "core", "default"},
      {"core:window:default", 11, "core:window", "default"},
      {"Core2:Allow-X9", 5, "Core2", "Allow-X9"},
      {"9a", 0, "", "9a"},
      {longest, 0, "", longest},  // 116 bytes
  };
  for (const auto& c : cases) {
    // Adds the identifier to each failure message inside the loop, which would otherwise not tell
    // which row failed.
    SCOPED_TRACE(c.text);
    auto parsed = PermissionIdentifier::parse(c.text);
    // Stops the test on a refused identifier, since std::get on the other alternative would throw.
    ASSERT_TRUE(std::holds_alternative<PermissionIdentifier>(parsed));
    const auto& id = std::get<PermissionIdentifier>(parsed);
    EXPECT_EQ(id.text(), c.text);
    // For core:window:default the second colon counts: 4 + 1 + 6 = 11, so the prefix is the 11
    // bytes before it and the name starts at byte 12.
    EXPECT_EQ(id.separator(), c.separator);
    EXPECT_EQ(id.prefix(), c.prefix);
    EXPECT_EQ(id.name(), c.name);
  }
}

// Some rows differ from an accepted form by little: two colons pass after core but not after
// shell, and a dash passes inside a name but not at its end or beside a colon.
TEST(PermissionIdentifier, RefusesEachFaultWithItsKind) {
  using F = IdentifierFault;
  const struct {
    std::string text;
    IdentifierFault fault;
  } cases[] = {
      {"", F::Empty},
      {"a" + std::string(116, 'b'), F::TooLong},  // 117 bytes
      {"shell:window:default", F::MultipleSeparators},
      {"a:b:c", F::MultipleSeparators},
      {"allow-", F::TrailingDash},
      {"core:window-", F::TrailingDash},
      {"shell:", F::TrailingSeparator},
      {"core:window:", F::TrailingSeparator},
      {"shell-:default", F::InvalidCharacter},
      {"shell:-default", F::InvalidCharacter},
      {"core:window-:default", F::InvalidCharacter},
      {"-allow-open", F::InvalidCharacter},
      {":default", F::InvalidCharacter},
      {"allow_open", F::InvalidCharacter},
      {"allow open", F::InvalidCharacter},
      {"shell:dé", F::InvalidCharacter},
      {"wshell-plugin-shell:default", F::ReservedPrefix},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = PermissionIdentifier::parse(c.text);
    ASSERT_TRUE(std::holds_alternative<IdentifierError>(parsed));
    EXPECT_EQ(std::get<IdentifierError>(parsed).fault, c.fault);
  }
}

// The error carries the full length of the refused text, not the limit it broke, and the message
// repeats that number.
TEST(PermissionIdentifier, ReportsTheLengthOfATooLongIdentifier) {
  auto parsed = PermissionIdentifier::parse(std::string(200, 'a'));
  ASSERT_TRUE(std::holds_alternative<IdentifierError>(parsed));
  const auto& error = std::get<IdentifierError>(parsed);
  EXPECT_EQ(error.length, 200u);
  EXPECT_NE(error.message().find("200"), std::string::npos) << error.message();
}

// The same check runs when the program is compiled.
static_assert(std::get<std::uint8_t>(checkPermissionIdentifier("core:window:default")) == 11);
// Evaluated by the compiler, so the check has to stay constexpr, and a wrong verdict here breaks
// the build instead of a test run.
static_assert(std::holds_alternative<IdentifierError>(checkPermissionIdentifier("a:b:c")));

}  // namespace
}  // namespace wshell
