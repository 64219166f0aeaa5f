#include "shell/core/process_recovery.h"

namespace wshell {

Recovery ProcessRecovery::ended() {
  const auto now = m_now();
  // "Within 60 seconds" includes the sixtieth second itself.
  while (!m_ends.empty() && now - m_ends.front() > kPeriod) m_ends.pop_front();
  m_ends.push_back(now);
  return static_cast<int>(m_ends.size()) >= kMaxEnds ? Recovery::ShowErrorPage : Recovery::Reload;
}

}  // namespace wshell
