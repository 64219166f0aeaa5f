// Window and web-view label patterns: a fuzzed pattern (the input's first
// line) compiled, then matched against each following line as a label.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "shell/core/access_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using fuzz::check;
  const auto input = fuzz::lines(fuzz::text(data, size));
  if (input.empty()) return 0;
  const std::string_view patternText = input.front();
  const auto pattern = wshell::GlobPattern::compile(patternText);
  if (!pattern) {
    check(pattern.error().message.starts_with("invalid glob pattern"), "a refusal names the pattern");
    return 0;
  }
  check(pattern->text() == patternText, "a pattern keeps its text");
  const bool wildcards = patternText.find_first_of("*?[") != std::string_view::npos;
  if (!wildcards) check(pattern->matches(patternText), "a plain pattern matches its own text");

  for (std::size_t i = 1; i < input.size(); ++i) {
    const std::string_view label = input[i];
    const bool matched = pattern->matches(label);
    if (!wildcards) check(matched == (label == patternText), "a plain pattern matches its own text only");
    // A star on either side only widens what matches.
    if (matched) {
      const auto wider = wshell::GlobPattern::compile("*" + std::string(patternText) + "*");
      check(wider && wider->matches(label), "a pattern between stars matches what it matched");
    }
  }
  return 0;
}
