// The one certificate of demo and test builds (certificate_trust.h).
#include "shell/core/certificate_trust.h"

namespace wshell {
namespace {

// The base64 text of the first certificate of a PEM text, without its line
// breaks: two PEM texts of one certificate give the same, whatever their
// line ends. Empty when there is none.
std::string certificateBase64(std::string_view pem) {
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  const auto begin = pem.find(kBegin);
  if (begin == std::string_view::npos) return {};
  const auto end = pem.find(kEnd, begin);
  if (end == std::string_view::npos) return {};
  std::string base64;
  for (const char c : pem.substr(begin + kBegin.size(), end - begin - kBegin.size())) {
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') base64 += c;
  }
  return base64;
}

}  // namespace

CertificateTrust::CertificateTrust(const std::optional<Url>& frontendUrl, std::string_view pem)
    : m_host(frontendUrl ? frontendUrl->host() : std::string()), m_certificate(certificateBase64(pem)) {}

bool CertificateTrust::trusts(std::string_view requestUrl, std::string_view pem) const {
  if (m_host.empty() || m_certificate.empty()) return false;
  const auto url = Url::parse(requestUrl);
  return url && url->host() == m_host && certificateBase64(pem) == m_certificate;
}

}  // namespace wshell
