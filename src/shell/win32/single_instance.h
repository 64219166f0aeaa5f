// One client at a time per user and application identifier, as on Linux
// (src/shell/gtk/single_instance.h says why: two clients on one browsing-data
// folder lose data). The first launch holds a named mutex of the user's
// session, named after the identifier and the user; a later launch finds it
// taken, asks the first one's loop window (loop.h, found by its
// class and the identifier) to bring the client forward, and ends with 0.
#pragma once

#include <windows.h>

#include <string>

#include "shell/core/platform_base.h"
#include "shell/win32/win32_handle.h"

namespace wshell::win32 {

class SingleInstance final : public InstanceLock {
 public:
  explicit SingleInstance(const std::wstring& identifier);

  // Another launch of this identifier runs for this user.
  bool isSecond() const override { return m_second; }
  // Asks the first launch to bring its window forward.
  void activateFirst() override;

 private:
  std::wstring m_identifier;
  KernelHandle m_mutex;
  bool m_second = false;
};

}  // namespace wshell::win32
