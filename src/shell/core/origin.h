// Which calling pages are the application's own: the classification of a
// calling frame's origin that every access decision starts from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/core/url.h"

namespace wshell {

struct LocalOrigin {
  bool operator==(const LocalOrigin&) const = default;
};
struct RemoteOrigin {
  std::string url;
  bool operator==(const RemoteOrigin&) const = default;
};
using CallOrigin = std::variant<LocalOrigin, RemoteOrigin>;

// Decides which calling pages are the application's own. `origin` is the
// calling frame's origin as the engine reports it ("https://host:port");
// absent, unparsable or "null" (sandboxed and data: frames) is never local.
class OriginClassifier {
 public:
  // `customProtocols`: names of the custom protocols registered with the shell.
  OriginClassifier(std::optional<Url> frontendUrl, const std::vector<std::string>& customProtocols);

  CallOrigin classify(std::optional<std::string_view> origin) const;

 private:
  std::optional<Url> m_frontend;
  std::vector<std::string> m_protocolHosts;  // "<name>.localhost", lower-case
  // Local origins in the serialised form engines send: answered without parsing.
  std::vector<std::string> m_knownLocal;
};

}  // namespace wshell
