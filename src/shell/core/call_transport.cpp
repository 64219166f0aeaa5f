#include "shell/core/call_transport.h"

#include <algorithm>
#include <utility>

namespace wshell {
namespace {

// One call's body on its way in, kept by whichever step runs next: the read
// under way, or the loop's next turn.
class BodyRead final : public std::enable_shared_from_this<BodyRead> {
 public:
  BodyRead(std::weak_ptr<HostLink> link, std::unique_ptr<CallRequest> request, std::unique_ptr<CallReply> reply,
           PageCall call)
      : m_link(std::move(link)), m_request(std::move(request)), m_reply(std::move(reply)), m_call(std::move(call)) {}

  // Reads on, `budget` bytes at most in this turn of the loop: as long as
  // reads give at once, then at the next turn (the chunk is read) or when a
  // read that waited ends.
  void readOn(std::size_t budget) {
    for (;;) {
      if (host() == nullptr) {
        // The engine is gone: nothing more is read, and the page sees a failed call.
        m_reply->refuse();
        return;
      }
      if (budget == 0) {
        dispatchToLoop([self = shared_from_this()] { self->readOn(kReadChunk); });
        return;
      }
      const std::span<char> free = m_call.body.free();
      m_reading = true;
      m_cameAtOnce = false;
      m_request->readSome(free.first(std::min(free.size(), budget)),
                          [self = shared_from_this()](std::optional<std::size_t> count) { self->came(count); });
      m_reading = false;
      if (!m_cameAtOnce) return;  // came() goes on when the read ends
      if (!takeIn(m_count)) return;
      budget -= *m_count;
    }
  }

 private:
  PlatformHost* host() const {
    const auto link = m_link.lock();
    return link ? link->host() : nullptr;
  }

  void came(std::optional<std::size_t> count) {
    if (m_reading) {
      m_cameAtOnce = true;
      m_count = count;
      return;
    }
    // A read that waited: this is a turn of its own.
    if (takeIn(count)) readOn(kReadChunk - *count);
  }

  // Takes what one read gave. False once the body is done with: handed to
  // the host, or refused.
  bool takeIn(std::optional<std::size_t> count) {
    if (!count) {
      // The body cannot be read: the page sees a failed call.
      m_reply->refuse();
      return false;
    }
    m_call.body.filled(*count);
    // Nothing past the cap is read: the call is refused on what came before it.
    if (*count != 0 && !m_call.body.overCap()) return true;
    if (PlatformHost* to = host()) {
      to->call(std::move(m_call), std::move(m_reply));
    } else {
      m_reply->refuse();
    }
    return false;
  }

  std::weak_ptr<HostLink> m_link;
  std::unique_ptr<CallRequest> m_request;
  std::unique_ptr<CallReply> m_reply;
  PageCall m_call;
  // The read under way has not returned yet / it gave at once, and what.
  bool m_reading = false;
  bool m_cameAtOnce = false;
  std::optional<std::size_t> m_count;
};

}  // namespace

void receiveCall(const std::shared_ptr<HostLink>& link, std::string label, PageId page,
                 std::unique_ptr<CallRequest> request, std::unique_ptr<CallReply> reply) {
  if (!link || link->host() == nullptr || request->method() != "POST") {
    reply->refuse();
    return;
  }
  PageCall call;
  call.origin = request->header("Origin");
  call.label = std::move(label);
  call.page = page;
  const auto read = std::make_shared<BodyRead>(link, std::move(request), std::move(reply), std::move(call));
  read->readOn(kReadChunk);
}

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
