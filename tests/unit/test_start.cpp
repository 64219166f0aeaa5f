// The entry's fatal report for whatever exception reaches it: the fatal
// error's own message, any other exception's text, and a name for one that
// carries none. The exit code itself is checked through the real executable
// (tests/e2e/test_window.py, the fault cases).
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "main/start.h"
#include "shell/core/fatal.h"

namespace qerp {
namespace {

TEST(FatalReport, NamesEveryKindOfExceptionInOneLine) {
  const struct {
    const char* name;
    std::function<void()> raise;
    std::string report;
  } cases[] = {
      {"fatal error", [] { throw wshell::FatalError("Failed to setup app: no page"); }, "Failed to setup app: no page\n"},
      {"other std::exception", [] { throw std::runtime_error("a fault"); }, "a fault\n"},
      {"not a std::exception", [] { throw 7; }, std::string(kUnknownExceptionMessage) + "\n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStderr();
    try {
      c.raise();
    } catch (...) {
      reportCaughtException();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.name;
  }
}

}  // namespace
}  // namespace qerp
