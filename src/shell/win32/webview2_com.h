// The COM pieces the WebView2 engine is made of: objects of its own that
// WebView2 calls (completion and event handlers over a std::function, the
// environment options), and the strings WebView2 hands out in task memory.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/win32/com_object.h"
#include "shell/win32/com_ptr.h"
#include "shell/win32/webview2_sdk.h"

namespace wshell::win32 {

// The parameters of a handler interface's Invoke, as a function type.
template <class Method>
struct InvokeSignature;
template <class Interface, class... Args>
struct InvokeSignature<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using type = HRESULT(Args...);
};

// A WebView2 handler (`Interface` is one of its ...Handler interfaces) that
// runs `body`. No exception may cross into WebView2, which called us: one
// that escapes `body` becomes E_UNEXPECTED.
template <class Interface, class Signature = typename InvokeSignature<decltype(&Interface::Invoke)>::type>
class Handler;

template <class Interface, class... Args>
class Handler<Interface, HRESULT(Args...)> final : public ComObject<Interface> {
 public:
  explicit Handler(std::function<HRESULT(Args...)> body) : m_body(std::move(body)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return m_body(args...);
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  std::function<HRESULT(Args...)> m_body;
};

// A handler object of `Interface` over `body`, owned by the caller's ComPtr
// (WebView2 takes references of its own).
template <class Interface, class Body>
ComPtr<Interface> makeHandler(Body&& body) {
  return ComPtr<Interface>::adopt(new Handler<Interface>(std::forward<Body>(body)));
}

// A string WebView2 gave out in task memory (an LPWSTR out parameter),
// freed with it.
class TaskString {
 public:
  TaskString() = default;
  ~TaskString() { CoTaskMemFree(m_text); }
  TaskString(const TaskString&) = delete;
  TaskString& operator=(const TaskString&) = delete;

  LPWSTR* put() {
    CoTaskMemFree(std::exchange(m_text, nullptr));
    return &m_text;
  }
  std::wstring_view view() const { return m_text == nullptr ? std::wstring_view() : std::wstring_view(m_text); }
  bool empty() const { return view().empty(); }

 private:
  LPWSTR m_text = nullptr;
};

// A copy of `text` in task memory, for an LPWSTR that WebView2 frees; nullptr
// when memory runs out.
inline LPWSTR taskCopy(std::wstring_view text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return nullptr;
  text.copy(copy, text.size());
  copy[text.size()] = L'\0';
  return copy;
}

}  // namespace wshell::win32
