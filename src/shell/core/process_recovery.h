// What a web view does when the engine's process behind its page ends
// (a crash, out of memory, killed): it brings the page back by itself, since
// the user would otherwise look at a dead picture of it until a restart. A
// page that takes its process down each time it loads would reload for ever:
// after kMaxEnds ends within kPeriod the window shows the error page with its
// Retry link instead, and the user decides.
#pragma once

#include <chrono>
#include <deque>
#include <functional>

namespace wshell {

enum class Recovery { Reload, ShowErrorPage };

class ProcessRecovery {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr int kMaxEnds = 3;
  static constexpr std::chrono::seconds kPeriod{60};

  explicit ProcessRecovery(Clock now = &std::chrono::steady_clock::now) : m_now(std::move(now)) {}

  // The process ended now: what to do about it.
  Recovery ended();

 private:
  Clock m_now;
  // The latest ends, oldest first, none older than kPeriod.
  std::deque<std::chrono::steady_clock::time_point> m_ends;
};

}  // namespace wshell
