// The shared tables of tests/support/edition_cases.h as a console program:
// one line per case with the answer this build gives, and exit code 1 when
// an answer differs from the table. Built natively (the Linux edition's
// answers) and with the mingw-w64 cross compiler (the Windows edition's, run
// under Wine); tests/windows/run_under_wine.sh compares the two outputs.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link_opening/path_validator.h"
#include "link_opening/programs.h"
#include "shell/core/families/path_text.h"
#include "shell/core/json.h"
#include "shell/core/url.h"
#include "support/edition_cases.h"

namespace {

// Runs path validation, URL handling, program lookup and path-text functions over fixed tables and
// prints how each answer compares. The entry point builds the validators first and stops there if
// a pattern does not compile; after that a wrong answer does not end the run. Answers go through
// one reporting function, which writes a tab-separated line and counts mismatches in the global
// counter. That counter gives the closing line and the exit code.
int g_mismatches = 0;

// Control characters and bytes above ASCII as \xNN, so that every case is one line.
std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Where char is signed, a byte such as 0xE4 would be negative: it would count as below 0x20
    // and print as FFFFFFE4.
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped as well, as \x5C, so input that literally contains \x41 cannot be
    // mistaken for an escaped byte. A tab becomes \x09, which keeps real tabs as column
    // separators.
    if (byte < 0x20 || byte >= 0x7F || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

// The last parameter says whether the answer matched the table; it is not the expected answer
// itself.
void report(std::string_view kind, std::string_view input, std::string_view answer, bool expected) {
  if (!expected) ++g_mismatches;
  // The copies to std::string supply the terminating null that %s needs and a string_view does not
  // promise.
  std::printf("%s\t%s\t%s%s\n", std::string(kind).c_str(), printable(input).c_str(), printable(answer).c_str(),
              expected ? "" : "\tUNEXPECTED");
}

void runPaths(std::string_view kind, const qerp::PathValidator& validator,
              std::span<const qerp::cases::PathCase> cases) {
  for (const auto& [path, accepted] : cases) {
    const bool answer = validator.accepts(path);
    report(kind, path, answer ? "accepted" : "refused", answer == accepted);
  }
}

// Several results are glued into one string per case, so a single wrong part marks the whole line,
// and the line still shows which part it was.
void runPathText(std::string_view kind, wshell::paths::Rules rules, std::span<const qerp::cases::NormalizeCase> normalize,
                 std::span<const qerp::cases::SplitCase> split, std::span<const qerp::cases::PathListCase> lists,
                 std::string_view cwd) {
  namespace paths = wshell::paths;
  const std::string prefix(kind);
  for (const auto& [path, normalized] : normalize) {
    const std::string answer = paths::normalize(rules, path);
    report(prefix + " normalize", path, answer, answer == normalized);
  }
  for (const auto& c : split) {
    const std::string answer = paths::dirname(rules, c.path) + " | " + paths::basename(rules, c.path) + " | " +
                               paths::extname(rules, c.path) + " | " +
                               (paths::isAbsolute(rules, c.path) ? "absolute" : "relative");
    // Built with the same separators as the answer: a row with /a, b.txt, .txt and true becomes
    // "/a | b.txt | .txt | absolute".
    const std::string expected = std::string(c.dirname) + " | " + std::string(c.basename) + " | " +
                                 std::string(c.extname) + " | " + (c.absolute ? "absolute" : "relative");
    report(prefix + " split", c.path, answer, answer == expected);
  }
  for (const auto& c : lists) {
    const std::vector<std::string> parts(std::begin(c.parts), std::end(c.parts));
    std::string input;
    // The separator follows every part, the last included, so an empty part stays visible: "a" and
    // "" print as "a |  | ".
    for (const std::string& part : parts) input += part + " | ";
    const std::string answer = paths::join(rules, parts) + " ; " + paths::resolve(rules, parts, cwd);
    report(prefix + " join ; resolve", input, answer, answer == std::string(c.joined) + " ; " + std::string(c.resolved));
  }
}

}  // namespace

int main() {
  const auto byDefault = qerp::PathValidator::fromSetting(nullptr);
  const std::string_view custom = qerp::cases::kCustomPattern;
  // Takes all but the first and last character: a pattern of 10 characters gives the 8 that start
  // at index 1.
  const wshell::Json customSetting = std::string(custom.substr(1, custom.size() - 2));  // without ^ and $
  const auto own = qerp::PathValidator::fromSetting(&customSetting);
  if (!byDefault || !own) {
    // If the default validator exists, the custom one must be the one that failed, so error() is
    // read only from a failed result.
    std::printf("cannot compile the patterns: %s\n", (!byDefault ? byDefault : own).error().message.c_str());
    return 1;
  }
  runPaths("default", *byDefault, qerp::cases::kDefaultPattern);
  runPaths("default", *byDefault, qerp::cases::kDefaultPatternEdges);
  runPaths("custom", *own, qerp::cases::kCustomPatternCases);
  runPaths("off", qerp::PathValidator::switchedOff(), qerp::cases::kMatchNothingCases);

  for (const std::string_view text : qerp::cases::kNotAbsoluteUrls) {
    const auto url = wshell::Url::parse(text);
    // This table has no column for the answer: each text in it must be refused.
    report("url", text, url ? "parsed" : "refused", !url.ok());
  }
  const auto base = wshell::Url::parse(qerp::cases::kJoinBase);
  for (const auto& [reference, expected] : qerp::cases::kJoins) {
    const auto joined = base->join(reference);
    // A failure becomes text and is compared like any other answer, so a row can expect an error
    // by its exact message.
    const std::string answer = joined ? joined->str() : "error: " + joined.error().message;
    report("join", reference, answer, answer == expected);
  }
  for (const auto& [text, origin] : qerp::cases::kOrigins) {
    const auto url = wshell::Url::parse(text);
    const std::string answer = url ? url->origin() : "error: " + url.error().message;
    report("origin", text, answer, answer == origin);
  }
  const auto start = wshell::Url::parse(qerp::cases::kSameOriginStart);
  for (const auto& [other, same] : qerp::cases::kSameOrigins) {
    const auto url = wshell::UrlView::parse(other);
    // A URL that does not parse counts as another origin, and the short circuit keeps it from
    // being dereferenced.
    const bool answer = url && start->sameOrigin(*url);
    report("same-origin", other, answer ? "same" : "other", answer == same);
  }
  for (const auto& [name, expected] : qerp::cases::kProgramNames) {
    const auto program = qerp::findProgram(name);
    const std::string_view answer = program ? qerp::programName(*program) : std::string_view();
    // An unknown name is an empty string in the comparison; "unknown" is only what gets printed.
    report("program", name, answer.empty() ? "unknown" : answer, answer == expected);
  }
  // The rules are an argument, not a property of the build, so each build runs both the POSIX and
  // the Windows tables.
  runPathText("posix", wshell::paths::Rules::Posix, qerp::cases::kPosixNormalize, qerp::cases::kPosixSplit,
              qerp::cases::kPosixLists, qerp::cases::kPosixCwd);
  runPathText("windows", wshell::paths::Rules::Windows, qerp::cases::kWindowsNormalize, qerp::cases::kWindowsSplit,
              qerp::cases::kWindowsLists, qerp::cases::kWindowsCwd);
  std::printf("%d unexpected\n", g_mismatches);
  // The count itself would not do as exit code: Linux keeps only the low 8 bits, so 256 mismatches
  // would read as success.
  return g_mismatches == 0 ? 0 : 1;
}
