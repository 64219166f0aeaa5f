#include "shell/core/call_handler.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "shell/core/call_message.h"

namespace wshell {

CallAnswer answerOf(const Reply& reply) {
  if (reply) return CallAnswer{200, "application/json", jsonText(reply.value())};
  return CallAnswer{400, "text/plain; charset=utf-8", reply.error().message};
}

std::string callbackScript(std::uint64_t callbackId, const Json& payload) {
  // JSON text is a JavaScript expression as it stands.
  return "window.__wshell__.runCallback(" + std::to_string(callbackId) + ", " + jsonText(payload) + ");";
}

namespace {

// One call from its arrival to its decision. Owned by whichever step runs next.
struct Arrival {
  PageCall call;
  std::unique_ptr<CallReply> reply;
  IncomingCall incoming;
};

// The call as the page sent it. A body that is not the message form carries
// no key, so the bridge drops it like any call with a wrong key.
void parse(Arrival& arrival, std::string_view invokeKey) {
  CallBody& body = arrival.call.body;
  CallMessage message = parseCallMessage(
      body.text(), body.overCap() ? std::optional<std::size_t>(kMaxCallBytes) : std::nullopt, invokeKey);
  body.release();  // the text is not needed once parsed
  IncomingCall& call = arrival.incoming;
  if (message.key) call.invokeKey = std::move(*message.key);
  if (message.command) call.command = std::move(*message.command);
  call.args = std::move(message.args);
  call.topFrame = message.topFrame;
  call.fault = std::move(message.fault);
  call.origin = arrival.call.origin;
  call.windowLabel = arrival.call.label;
  call.webviewLabel = arrival.call.label;
  call.page = arrival.call.page;
}

}  // namespace

// Lives on the loop's thread. Workers never touch it: a finished background
// step posts its result back through dispatchToLoop, which finds the state
// again only if the handler still exists.
class CallHandler::State : public std::enable_shared_from_this<CallHandler::State> {
 public:
  State(const Bridge& bridge, WorkerPool& workers, PageShown pageShown)
      : m_bridge(bridge), m_workers(workers), m_pageShown(std::move(pageShown)) {}

  void arrived(std::unique_ptr<Arrival> arrival) {
    // The bridge, which outlives the workers, holds the key.
    const std::string_view invokeKey = m_bridge.invokeKey();
    if (arrival->call.body.size() <= kParseOnLoopBytes) {
      parse(*arrival, invokeKey);
      decide(std::move(arrival));
      return;
    }
    m_workers.run([state = weak_from_this(), arrival = std::shared_ptr<Arrival>(std::move(arrival)),
                   invokeKey]() mutable {
      parse(*arrival, invokeKey);
      // The worker keeps nothing of the call: whatever is left of it goes on the loop.
      dispatchToLoop([state = std::move(state), arrival = std::move(arrival)] {
        auto alive = state.lock();
        if (!alive) {
          arrival->reply->refuse();
          return;
        }
        alive->decide(std::make_unique<Arrival>(std::move(*arrival)));
      });
    });
  }

 private:
  void decide(std::unique_ptr<Arrival> arrival) {
    // A page that went while its call was read gets nothing.
    if (!m_pageShown(arrival->call.page)) {
      arrival->reply->refuse();
      return;
    }
    IncomingCall& call = arrival->incoming;
    Decision decision = m_bridge.decide(call);
    std::visit(
        [&](auto& chosen) {
          using Chosen = std::decay_t<decltype(chosen)>;
          if constexpr (std::is_same_v<Chosen, decision::Drop>) {
            arrival->reply->refuse();  // the bridge has reported it
          } else if constexpr (std::is_same_v<Chosen, decision::Answer>) {
            arrival->reply->finish(answerOf(chosen.reply), call.origin);
          } else {
            dispatch(std::move(arrival), std::move(chosen));
          }
        },
        decision);
  }

  struct PendingCall {
    std::unique_ptr<CallReply> reply;
    PageId page;
    std::optional<std::string> origin;
  };

  void dispatch(std::unique_ptr<Arrival> arrival, decision::Dispatch chosen) {
    IncomingCall& call = arrival->incoming;
    switch (chosen.thread) {
      case CommandThread::Main:
        arrival->reply->finish(answerOf(runDispatched(chosen, std::move(call.args))), call.origin);
        return;
      case CommandThread::Background: {
        const std::uint64_t id = ++m_lastCallId;
        m_pending.emplace(id, PendingCall{std::move(arrival->reply), call.page, std::move(call.origin)});
        m_workers.run([state = weak_from_this(), id, chosen = std::move(chosen), args = std::move(call.args)]() mutable {
          Reply reply = runDispatched(chosen, std::move(args));
          dispatchToLoop([state, id, reply = std::move(reply)] {
            if (auto alive = state.lock()) alive->complete(id, reply);
          });
        });
        return;
      }
    }
  }

  // A background command has finished: answer its page if that page is
  // still there; a page that has gone took its request with it.
  void complete(std::uint64_t id, const Reply& reply) {
    auto found = m_pending.find(id);
    if (found == m_pending.end()) return;
    PendingCall pending = std::move(found->second);
    m_pending.erase(found);
    if (!m_pageShown(pending.page)) return;
    pending.reply->finish(answerOf(reply), pending.origin);
  }

  const Bridge& m_bridge;
  WorkerPool& m_workers;
  PageShown m_pageShown;
  std::map<std::uint64_t, PendingCall> m_pending;
  std::uint64_t m_lastCallId = 0;
};

CallHandler::CallHandler(const Bridge& bridge, WorkerPool& workers, PageShown pageShown)
    : m_state(std::make_shared<State>(bridge, workers, std::move(pageShown))) {}

CallHandler::~CallHandler() = default;

void CallHandler::handle(PageCall call, std::unique_ptr<CallReply> reply) {
  auto arrival = std::make_unique<Arrival>();
  arrival->call = std::move(call);
  arrival->reply = std::move(reply);
  m_state->arrived(std::move(arrival));
}

}  // namespace wshell
