// What happens to a command call between the backend that carried it and the
// reply it carries back: the body is parsed (on a worker when it is large),
// the bridge decides, the command runs on the loop or on a worker, and the
// reply is shaped for the page. A call whose page has gone by the time it is
// decided, or by the time its command has finished, is not answered.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/core/bridge.h"
#include "shell/core/platform.h"
#include "shell/core/worker_pool.h"

namespace wshell {

// The answer a page gets for `reply`: 200 with the JSON text, or 400 with the
// failure text.
CallAnswer answerOf(const Reply& reply);

// The script that calls the page API's callback `callbackId` with `payload`.
std::string callbackScript(std::uint64_t callbackId, const Json& payload);

class CallHandler {
 public:
  // Whether a page still shows (committed, and not gone since).
  using PageShown = std::function<bool(PageId)>;

  // `bridge` decides every call; Background commands run on `workers`. Both
  // must outlive the handler, and the families the bridge names must outlive
  // `workers`. Run-loop thread only.
  CallHandler(const Bridge& bridge, WorkerPool& workers, PageShown pageShown);
  ~CallHandler();
  CallHandler(const CallHandler&) = delete;
  CallHandler& operator=(const CallHandler&) = delete;

  void handle(PageCall call, std::unique_ptr<CallReply> reply);

 private:
  class State;
  std::shared_ptr<State> m_state;
};

}  // namespace wshell
