// Opening links on Windows, through ShellExecuteExW: the user's default
// handler for the link, or a named program given the link as its single
// command-line argument. No process handle is kept and nothing is waited
// for: the opened program runs on its own. Built for Windows only.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "shell/core/platform.h"
#include "shell/core/windows_command_line.h"
#include "shell/win32/win32_handle.h"
#include "shell/win32/win32_text.h"

namespace wshell {

namespace {

using win32::osError;
using win32::toWide;

#ifdef _WIN64
static_assert(sizeof(SHELLEXECUTEINFOW) == 112, "the record has the size of the 64-bit layout");
#endif

// Runs the record; success only when the call reports exactly 1. The
// shell's verbs may hand work to COM objects, which want the calling thread
// in a single-threaded apartment.
Result<void> execute(SHELLEXECUTEINFOW& info) {
  win32::ComApartment apartment;
  if (ShellExecuteExW(&info) == 1) return {};
  return osError(GetLastError());
}

class ShellExecuteOpener final : public SystemOpener {
 public:
  Result<void> openWithDefault(const std::string& path) override {
    const std::optional<std::wstring> file = toWide(path);
    if (!file) return osError(ERROR_INVALID_PARAMETER);

    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = 0;
    info.lpFile = file->c_str();
    info.nShow = SW_SHOWNORMAL;
    // A path naming a directory (links followed) is explored as a folder;
    // anything else gets the default verb.
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::path(*file), ec)) {
      info.lpVerb = L"explore";
      info.lpClass = L"folder";
    }
    return execute(info);
  }

  Result<void> openWith(const std::string& program, const std::string& path) override {
    const std::optional<std::wstring> file = toWide(program);
    const std::optional<std::wstring> parameters = toWide(quoteWindowsArgument(path));
    if (!file || !parameters) return osError(ERROR_INVALID_PARAMETER);

    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = 0;
    info.lpVerb = nullptr;
    info.lpFile = file->c_str();
    info.lpParameters = parameters->c_str();
    info.nShow = SW_SHOWNORMAL;
    return execute(info);
  }
};

}  // namespace

std::unique_ptr<SystemOpener> makeSystemOpener() { return std::make_unique<ShellExecuteOpener>(); }

}  // namespace wshell
