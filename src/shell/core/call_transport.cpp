/*
 * Builds a reply's head from its answer and the caller's origin alone, keeping no state.
 */
#include "shell/core/call_transport.h"

#include "shell/core/platform.h"

namespace wshell {

ResponseHead responseHead(const CallAnswer& answer, const std::optional<std::string>& origin) {
  ResponseHead head;
  head.status = answer.status;
  head.reason = answer.status == 200 ? "OK" : "Bad Request";
  // Held as a view, so the text behind it must outlive the returned head.
  head.contentType = answer.contentType;
  head.headers.emplace_back("Cache-Control", "no-store");
  if (origin && origin->find_first_of("\r\n") == std::string::npos) {
    head.headers.emplace_back("Access-Control-Allow-Origin", *origin);
  }
  return head;
}

}  // namespace wshell
