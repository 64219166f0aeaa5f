// An owning pointer to a COM interface: one reference, released when the
// pointer goes. The Windows backend holds every COM object through one.
#pragma once

#include <unknwn.h>

#include <utility>

namespace wshell::win32 {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr& other) : m_ptr(other.m_ptr) {
    if (m_ptr) m_ptr->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(m_ptr, other.m_ptr);
    return *this;
  }

  // Takes over a reference the caller owns (a factory's or a getter's out value).
  static ComPtr adopt(T* ptr) {
    ComPtr owner;
    owner.m_ptr = ptr;
    return owner;
  }
  // Takes a reference of its own (a pointer handed to a callback).
  static ComPtr share(T* ptr) {
    if (ptr) ptr->AddRef();
    return adopt(ptr);
  }

  void reset() {
    if (m_ptr) std::exchange(m_ptr, nullptr)->Release();
  }
  // For the out parameter of a call that returns a new reference.
  T** put() {
    reset();
    return &m_ptr;
  }
  // The same interface of the object under another type, or empty.
  template <class U>
  ComPtr<U> query() const {
    ComPtr<U> other;
    if (m_ptr) m_ptr->QueryInterface(__uuidof(U), reinterpret_cast<void**>(other.put()));
    return other;
  }

  T* get() const { return m_ptr; }
  T* operator->() const { return m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }

 private:
  T* m_ptr = nullptr;
};

}  // namespace wshell::win32
