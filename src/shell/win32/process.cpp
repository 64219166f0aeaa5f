// The process and its threads on Windows: standard streams written as the
// program means them (console text on a console, bytes into files and
// pipes), a thread of the program's own with a named thread and an explicit
// stack reservation, and how this copy was installed.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "shell/core/platform.h"
#include "shell/win32/win32_handle.h"
#include "shell/win32/win32_text.h"

namespace wshell {
namespace {

using win32::KernelHandle;
using win32::osError;

struct ThreadStart {
  std::wstring name;
  const std::function<void()>* body;
};

// SetThreadDescription exists from Windows 10 1607 on (and not under every
// Wine): looked up at run time, so that the program starts without it.
void nameThisThread(const std::wstring& name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set != nullptr) set(GetCurrentThread(), name.c_str());
}

DWORD WINAPI threadMain(void* raw) {
  const auto* start = static_cast<const ThreadStart*>(raw);
  nameThisThread(start->name);
  (*start->body)();
  return 0;
}

// The console behind `stream`, if it is one: a handle that takes console modes.
HANDLE consoleOf(std::FILE* stream) {
  const int descriptor = _fileno(stream);
  if (descriptor < 0) return nullptr;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
}

}  // namespace

void prepareProcess() {
  // The C library would write "\r\n" for each line feed into files and pipes:
  // the program's lines are bytes, the same as on Linux. A GUI program
  // started from the desktop has no standard streams at all; writes to them
  // then fail and are dropped, which is what the program wants.
  for (std::FILE* stream : {stdout, stderr}) {
    if (_fileno(stream) >= 0) _setmode(_fileno(stream), _O_BINARY);
  }
}

bool writeStandardStream(std::FILE* stream, std::string_view text) {
  if (HANDLE console = consoleOf(stream)) {
    // Console text, in UTF-16: shown right whatever the console's code page.
    // Bytes written to the stream before go out first.
    std::fflush(stream);
    const std::optional<std::wstring> wide = win32::toWide(text);
    if (!wide) return false;
    DWORD written = 0;
    return WriteConsoleW(console, wide->data(), static_cast<DWORD>(wide->size()), &written, nullptr) != 0 &&
           written == wide->size();
  }
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

Result<void> runOnOwnThread(std::string_view name, std::size_t stackBytes, const std::function<void()>& body) {
  const std::optional<std::wstring> wideName = win32::toWide(name);
  ThreadStart start{wideName.value_or(L""), &body};
  // The size is the stack's reservation, exactly; without the flag it would
  // be the first commit and the reservation the executable's default.
  KernelHandle thread(CreateThread(nullptr, stackBytes, &threadMain, &start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) return osError(GetLastError());
  WaitForSingleObject(thread.get(), INFINITE);
  return {};
}

std::optional<std::string> bundleTypeOfThisProcess(std::string_view packageName) {
  // The installer leaves nothing the program could tell a plain copy by
  // without trusting a file or registry value anyone may write; the
  // `bundle_type` reply stays unset on Windows, as for a copy.
  (void)packageName;
  return std::nullopt;
}

}  // namespace wshell
