/*
 * Each conversion asks the system twice, first for the length and then to fill a string of exactly
 * that size. The error builders fetch the system's message as UTF-16, trim its line end and pass
 * it through toUtf8; each has its own fallback when there is no text for the code.
 */
#include "shell/win32/win32_text.h"

#include <cstdio>
#include <iterator>

#include "shell/core/os_error.h"

namespace wshell::win32 {

std::optional<std::wstring> toWide(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // The system call reports a zero length as an error, so empty text is answered here and not
  // taken for malformed input.
  if (text.empty()) return std::wstring();
  const int size =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string toUtf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
  }
  return utf8;
}

namespace {

std::string systemMessage(DWORD code) {
  wchar_t buffer[512];
  // No arguments are supplied for placeholders such as %1, so they are left as they stand. A
  // failure gives length 0 and so an empty text, which both callers test for.
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  std::wstring_view message(buffer, length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.remove_suffix(1);
  }
  return toUtf8(message);
}

}  // namespace

Error osError(DWORD code) {
  std::string text = systemMessage(code);
  // Qualified, because the plain name would find this one-argument function.
  return wshell::osError(text.empty() ? "Unknown error" : text, static_cast<long>(code));
}

Error comError(HRESULT result) {
  std::string text = systemMessage(static_cast<DWORD>(result));
  if (text.empty()) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "HRESULT 0x%08lX", static_cast<unsigned long>(result));
    text = hex;
  }
  return Error{std::move(text)};
}

}  // namespace wshell::win32
