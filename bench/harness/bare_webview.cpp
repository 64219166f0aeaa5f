// The yardstick for the client's start-up and memory: one GTK window, one web
// view, the same start page, nothing else. It trusts the stand-in's
// certificate for the start host exactly as the client does, so that both
// load the same page; its browsing data goes where the engine puts it by
// default.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "build_settings.h"
#include "shell/gtk/gobject_ptr.h"

using wshell::gtk::GObjectPtr;

int main() {
  gtk_init(nullptr, nullptr);
  auto context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
  if (!qerp::build::kTrustedCertificatePem.empty()) {
    const std::string pem(qerp::build::kTrustedCertificatePem);
    auto certificate = GObjectPtr<GTlsCertificate>::adopt(g_tls_certificate_new_from_pem(pem.c_str(), -1, nullptr));
    if (certificate) {
      webkit_web_context_allow_tls_certificate_for_host(context.get(), certificate.get(),
                                                        std::string(qerp::build::kStartHost).c_str());
    }
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* view = webkit_web_view_new_with_context(context.get());
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), std::string(qerp::build::kStartUrl).c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
