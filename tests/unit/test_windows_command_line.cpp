// Quoting one argument for a Windows command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/core/windows_command_line.h"

namespace {

// Splits a command line the way the C runtime does (the rules for
// arguments after the program name): whitespace separates outside quotes;
// 2n backslashes before a quote give n backslashes and the quote toggles
// quoting; 2n+1 give n backslashes and a literal quote; other backslashes
// are literal; "" inside quotes gives a literal quote.
std::vector<std::string> splitWindowsCommandLine(const std::string& line) {
  std::vector<std::string> args;
  std::string current;
  bool inArg = false;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (c == '\\') {
      std::size_t n = 0;
      while (i < line.size() && line[i] == '\\') ++n, ++i;
      inArg = true;
      if (i < line.size() && line[i] == '"') {
        current.append(n / 2, '\\');
        if (n % 2 == 1) {
          current += '"';
          ++i;
        }
      } else {
        current.append(n, '\\');
      }
    } else if (c == '"') {
      inArg = true;
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        current += '"';
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArg) args.push_back(std::move(current));
      current.clear();
      inArg = false;
      ++i;
    } else {
      current += c;
      inArg = true;
      ++i;
    }
  }
  if (inArg) args.push_back(std::move(current));
  return args;
}

struct QuotingCase {
  std::string argument;
  std::string quoted;
};

TEST(WindowsCommandLine, QuotesOneArgument) {
  const QuotingCase cases[] = {
      {"", R"("")"},
      {"https://example.com/a", R"("https://example.com/a")"},
      {"a b\tc", "\"a b\tc\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a\b)", R"("a\b")"},                 // a backslash before anything but a quote stays single
      {R"(a\"b)", R"("a\\\"b")"},             // backslash and quote: both escaped
      {R"(a\\"b)", R"("a\\\\\"b")"},
      {R"(dir\)", R"("dir\\")"},              // a trailing backslash must not escape the closing quote
      {R"(dir\\)", R"("dir\\\\")"},
      {R"(\\server\share\)", R"("\\server\share\\")"},
      {"https://例子.测试/路径", "\"https://例子.测试/路径\""},
  };
  for (const auto& [argument, quoted] : cases) {
    EXPECT_EQ(wshell::quoteWindowsArgument(argument), quoted) << argument;
  }
}

TEST(WindowsCommandLine, ReadsBackAsExactlyTheOneArgument) {
  const std::string arguments[] = {
      "",  " ", "plain", "two words", R"(")", R"("")", R"(\)", R"(\\)", R"(\")", R"(a\\\"b\\)",
      R"(mailto:x@y.z?subject="a b"&body=c\d)", "tab\there", R"(https://ab/ "quoted\" \\" end\)",
  };
  for (const std::string& argument : arguments) {
    const std::vector<std::string> parsed = splitWindowsCommandLine("program " + wshell::quoteWindowsArgument(argument));
    ASSERT_EQ(parsed.size(), 2U) << argument;
    EXPECT_EQ(parsed[1], argument);
  }
}

}  // namespace
