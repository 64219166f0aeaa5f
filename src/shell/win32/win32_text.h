// UTF-8 <-> UTF-16 for the Windows backend, whose system calls speak UTF-16
// while the core speaks UTF-8, and the system's own words for an error code.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace wshell::win32 {

// UTF-8 text as UTF-16. Text that is not UTF-8 or that holds a NUL gives
// nothing: a NUL-terminated copy would name something else.
std::optional<std::wstring> toWide(std::string_view text);

// UTF-16 as UTF-8; unpaired surrogates become U+FFFD.
std::string toUtf8(std::wstring_view text);

// The system's message for `code` with " (os error N)" after it.
Error osError(DWORD code);

// The same for an HRESULT (its message, or "HRESULT 0x8007...").
Error comError(HRESULT result);

}  // namespace wshell::win32
