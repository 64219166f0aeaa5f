// TRY for COM calls: `TRY(comResult(call))` passes a failed HRESULT on in
// one line, from a function that returns a Result (as comError's text) or an
// HRESULT (as the code itself), so that each call reads as one line, not as
// an assignment and a test.
#pragma once

#include <windows.h>

#include "shell/core/result.h"
#include "shell/win32/win32_text.h"

namespace wshell::win32 {

// A failed call's code, as what the enclosing function returns.
struct ComFailure {
  HRESULT code;
  operator HRESULT() const { return code; }  // NOLINT: implicit by design
  template <class T>
  operator Result<T>() const {  // NOLINT: implicit by design
    return comError(code);
  }
};

// One call's HRESULT in the form TRY takes.
class [[nodiscard]] ComResult {
 public:
  explicit ComResult(HRESULT code) : m_code(code) {}
  explicit operator bool() const { return SUCCEEDED(m_code); }
  ComFailure error() const { return ComFailure{m_code}; }
  // Nothing to give: a call's result is in its out parameters.
  void value() const {}

 private:
  HRESULT m_code;
};

inline ComResult comResult(HRESULT code) { return ComResult(code); }

}  // namespace wshell::win32
