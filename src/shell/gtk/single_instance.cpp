#include "shell/gtk/single_instance.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace wshell::gtk {
namespace {

// Cancels `cancellable` once `time` has passed, unless this goes first. The
// call it cuts short blocks the loop's thread, so the timer runs on its own.
class CancelAfter {
 public:
  CancelAfter(GCancellable* cancellable, std::chrono::milliseconds time)
      : m_thread([this, cancellable, time](std::stop_token stop) {
          std::unique_lock lock(m_mutex);
          m_wake.wait_for(lock, stop, time, [] { return false; });
          if (!stop.stop_requested()) g_cancellable_cancel(cancellable);
        }) {}

 private:
  std::mutex m_mutex;
  std::condition_variable_any m_wake;
  std::jthread m_thread;  // last: it uses the members above
};

// The registration failed because the first instance did not answer in
// time, not because the bus refused the name.
bool firstDidNotAnswer(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
}

}  // namespace

SingleInstance::SingleInstance(const std::string& identifier) {
  if (!g_application_id_is_valid(identifier.c_str())) return;
  m_application = GObjectPtr<GApplication>::adopt(g_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  // Connected before registering: a launch may ask as soon as the name is ours.
  m_activate = SignalConnection(m_application.get(), "activate", G_CALLBACK(onActivateSignal), this);
  auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  GError* raw = nullptr;
  bool registered = false;
  {
    CancelAfter timer(cancellable.get(), kAnswerTime);
    registered = g_application_register(m_application.get(), cancellable.get(), &raw);
  }
  if (!registered) {
    GErrorHandle error(raw);
    // Silent: the name is another's, who did not answer. Otherwise the name
    // could not be had (a bus that refuses it): run on our own.
    m_silent = firstDidNotAnswer(error.get());
    m_activate.disconnect();
    m_application = {};
  }
}

bool SingleInstance::isSecond() const {
  return m_application && g_application_get_is_remote(m_application.get());
}

void SingleInstance::activateFirst() {
  if (!isSecond()) return;
  g_application_activate(m_application.get());
  // The request is sent without waiting for an answer; it must have left
  // before this process ends.
  if (GDBusConnection* bus = g_application_get_dbus_connection(m_application.get()))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

void SingleInstance::tellFirstSilent(const FailureText& text) {
  const std::string message = std::string(text.chinese) + "\n\n" + std::string(text.english);
  CHandle<GtkWidget, gtk_widget_destroy> dialog(
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", message.c_str()));
  if (const char* name = g_get_application_name()) gtk_window_set_title(GTK_WINDOW(dialog.get()), name);
  gtk_window_set_position(GTK_WINDOW(dialog.get()), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog.get()));
}

void SingleInstance::onActivateSignal(GApplication*, gpointer self) {
  auto* instance = static_cast<SingleInstance*>(self);
  if (instance->m_present) instance->m_present();
}

}  // namespace wshell::gtk
