// Owning wrappers for the GTK backend's C handles: GObjectPtr for GObject
// references, CHandle for every other C handle with its own free function,
// and SignalConnection for a signal handler that must not outlive its target.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace wshell::gtk {

// One strong reference to a GObject.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (a full "transfer full" return).
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  // Takes a new reference; sinks a floating one (new widgets, user scripts).
  static GObjectPtr share(T* object) {
    if (object != nullptr) g_object_ref_sink(object);
    return GObjectPtr(object);
  }

  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      m_object = std::exchange(other.m_object, nullptr);
    }
    return *this;
  }
  ~GObjectPtr() { reset(); }

  void reset() {
    if (m_object != nullptr) g_object_unref(std::exchange(m_object, nullptr));
  }
  T* get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  explicit GObjectPtr(T* object) : m_object(object) {}
  T* m_object = nullptr;
};

template <auto Free>
struct CFree {
  template <class T>
  void operator()(T* handle) const {
    Free(handle);
  }
};

// Any other C handle, released by `Free` (g_free, g_error_free, g_main_loop_unref, ...).
template <class T, auto Free>
using CHandle = std::unique_ptr<T, CFree<Free>>;

using GErrorHandle = CHandle<GError, g_error_free>;
using GCharHandle = CHandle<gchar, g_free>;

// A handler connected to `instance`, disconnected when this goes, so that a
// late emission never reaches a destroyed C++ object.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, const char* signal, GCallback callback, gpointer data)
      : m_instance(GObjectPtr<GObject>::share(G_OBJECT(instance))),
        m_id(g_signal_connect(instance, signal, callback, data)) {}
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  SignalConnection(SignalConnection&& other) noexcept
      : m_instance(std::move(other.m_instance)), m_id(std::exchange(other.m_id, 0)) {}
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      m_instance = std::move(other.m_instance);
      m_id = std::exchange(other.m_id, 0);
    }
    return *this;
  }
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (m_instance && m_id != 0 && g_signal_handler_is_connected(m_instance.get(), m_id))
      g_signal_handler_disconnect(m_instance.get(), m_id);
    m_id = 0;
    m_instance.reset();
  }

 private:
  GObjectPtr<GObject> m_instance;
  gulong m_id = 0;
};

}  // namespace wshell::gtk
