// Which server certificate an engine accepts beyond the system's trust: demo
// and test builds trust one certificate (the local stand-in's) for the
// frontend's host alone. WebKit decides this itself (the GTK engine only
// names the certificate); WebView2 asks the host, which answers here. Pure
// text work, so it lives in the core and builds everywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/core/url.h"

namespace wshell {

class CertificateTrust {
 public:
  // Trusts nothing when `frontendUrl` is absent or `pem` holds no certificate.
  CertificateTrust(const std::optional<Url>& frontendUrl, std::string_view pem);

  // Whether the certificate `pem` that the runtime could not verify for
  // `requestUrl` is the trusted one, for the frontend's host (any port).
  bool trusts(std::string_view requestUrl, std::string_view pem) const;

 private:
  std::string m_host;
  std::string m_certificate;
};

}  // namespace wshell
