// Which calling pages are the application's own: the classification of a
// calling frame's origin that every access decision starts from.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
// Safe to use from several threads.
class OriginClassifier {
 public:
  // `customProtocols`: names of the custom protocols registered with the shell.
  OriginClassifier(std::optional<Url> frontendUrl, const std::vector<std::string>& customProtocols);

  CallOrigin classify(std::optional<std::string_view> origin) const;

 private:
  bool parsedIsLocal(std::string_view origin) const;

  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };

  std::optional<Url> m_frontend;
  std::vector<std::string> m_protocolHosts;  // "<name>.localhost", lower-case
  // Local origins in the serialised form engines send: answered without parsing.
  std::vector<std::string> m_knownLocal;
  // Origins parsed before, with their answer: a page sends the same origin
  // with every call, and the answer depends on the text alone. Bounded, as
  // frames choose their origins.
  static constexpr std::size_t kSeenOrigins = 64;
  mutable std::mutex m_seenLock;
  mutable std::unordered_map<std::string, bool, TextHash, std::equal_to<>> m_seen;
};

}  // namespace wshell
