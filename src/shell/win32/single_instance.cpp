#include "shell/win32/single_instance.h"

#include "shell/win32/loop.h"

namespace wshell::win32 {
namespace {

std::wstring userName() {
  wchar_t name[257] = {};
  DWORD size = static_cast<DWORD>(std::size(name));
  return GetUserNameW(name, &size) ? std::wstring(name) : std::wstring();
}

}  // namespace

SingleInstance::SingleInstance(const std::wstring& identifier) : m_identifier(identifier) {
  // "Local\": the user's session. The user's name too, for the rare second
  // user in one session (a program started as another user).
  const std::wstring name = L"Local\\" + identifier + L"." + userName();
  m_mutex.reset(CreateMutexW(nullptr, FALSE, name.c_str()));
  // Without a mutex (the system refused) every launch runs on its own.
  m_second = m_mutex && GetLastError() == ERROR_ALREADY_EXISTS;
}

void SingleInstance::activateFirst() {
  HWND first = FindWindowExW(HWND_MESSAGE, nullptr, kLoopWindowClass, m_identifier.c_str());
  if (first == nullptr) return;  // still starting: it comes to the front on its own
  DWORD process = 0;
  GetWindowThreadProcessId(first, &process);
  // Only a process the user just started may take the foreground; this one
  // lends that right to the first launch.
  AllowSetForegroundWindow(process);
  PostMessageW(first, kActivateMessage, 0, 0);
}

}  // namespace wshell::win32
