// Owning wrappers for the Win32 handles the backend holds: each is released
// by its own function when its owner goes, so no path forgets one.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <utility>

namespace wshell::win32 {

// One handle of type `H`, released with `release` unless it is `H{}`.
template <class H, auto release>
class Handle {
 public:
  Handle() = default;
  explicit Handle(H handle) : m_handle(handle) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : m_handle(std::exchange(other.m_handle, H{})) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      m_handle = std::exchange(other.m_handle, H{});
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  void reset(H handle = H{}) {
    if (m_handle != H{}) release(m_handle);
    m_handle = handle;
  }
  H get() const { return m_handle; }
  // Gives the handle up to another owner.
  H giveUp() { return std::exchange(m_handle, H{}); }
  explicit operator bool() const { return m_handle != H{}; }

 private:
  H m_handle{};
};

inline void closeHandle(HANDLE handle) { CloseHandle(handle); }
inline void destroyIcon(HICON icon) { DestroyIcon(icon); }
inline void deleteBitmap(HBITMAP bitmap) { DeleteObject(bitmap); }
inline void destroyWindow(HWND window) { DestroyWindow(window); }
inline void destroyMenu(HMENU menu) { DestroyMenu(menu); }
inline void freeCoTaskMemory(wchar_t* memory) { CoTaskMemFree(memory); }

// A kernel object (thread, mutex); never INVALID_HANDLE_VALUE.
using KernelHandle = Handle<HANDLE, closeHandle>;
using IconHandle = Handle<HICON, destroyIcon>;
using BitmapHandle = Handle<HBITMAP, deleteBitmap>;
using WindowHandle = Handle<HWND, destroyWindow>;
// A menu with its submenus; one set as a window's menu bar is the window's to
// destroy, so it is taken off the window first.
using MenuHandle = Handle<HMENU, destroyMenu>;
// A string the system allocated with CoTaskMemAlloc (a known folder's path).
using CoTaskString = Handle<wchar_t*, freeCoTaskMemory>;

// The thread enters a single-threaded COM apartment for the object's life,
// and leaves it again if it entered. A thread already in another apartment
// stays there: the calls still work from it.
class ComApartment {
 public:
  ComApartment() : m_entered(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (m_entered) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool m_entered;
};

}  // namespace wshell::win32
