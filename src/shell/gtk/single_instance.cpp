#include "shell/gtk/single_instance.h"

namespace wshell::gtk {

SingleInstance::SingleInstance(const std::string& identifier) {
  if (!g_application_id_is_valid(identifier.c_str())) return;
  m_application = GObjectPtr<GApplication>::adopt(g_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  // Connected before registering: a launch may ask as soon as the name is ours.
  m_activate = SignalConnection(m_application.get(), "activate", G_CALLBACK(onActivateSignal), this);
  GError* raw = nullptr;
  if (!g_application_register(m_application.get(), nullptr, &raw)) {
    // The name could not be had (a bus that refuses it): run on our own.
    GErrorHandle error(raw);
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

void SingleInstance::onActivateSignal(GApplication*, gpointer self) {
  auto* instance = static_cast<SingleInstance*>(self);
  if (instance->m_present) instance->m_present();
}

}  // namespace wshell::gtk
