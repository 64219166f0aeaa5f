// A request of the call scheme on its way to the host (receiveCall), through
// a request whose readSome gives the body as each case says: the POST check,
// the Origin header, the body read a mebibyte a turn of the loop and no
// further than the cap, and what is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/call_transport.h"
#include "unit/loop_turns.h"
#include "support/quiet_host.h"

namespace {

using wshell::CallRequest;
using wshell::kMaxCallBytes;
using wshell::kReadChunk;

constexpr std::size_t kMiB = 1024 * 1024;

// What happened to one request: what was read of it, and how it ended.
struct Seen {
  std::size_t read = 0;
  std::size_t reads = 0;
  bool refused = false;
  bool answered = false;
};

// A body of `size` bytes ('x' but for a first '{'), in reads of at most
// `piece` bytes, each given at once or (`waits`) at the loop's next turn;
// reads fail from `failAt` bytes on.
struct Body {
  std::size_t size = 0;
  std::size_t piece = SIZE_MAX;
  bool waits = false;
  std::optional<std::size_t> failAt;
};

class FakeRequest final : public CallRequest {
 public:
  FakeRequest(std::string method, std::optional<std::string> origin, Body body, Seen& seen)
      : m_method(std::move(method)), m_origin(std::move(origin)), m_body(body), m_seen(seen) {}

  std::string method() const override { return m_method; }
  std::optional<std::string> header(std::string_view name) const override {
    return name == "Origin" ? m_origin : std::nullopt;
  }
  void readSome(std::span<char> into, ReadDone done) override {
    EXPECT_FALSE(into.empty());
    ++m_seen.reads;
    std::optional<std::size_t> count;
    if (!m_body.failAt || m_seen.read < *m_body.failAt) {
      count = std::min({into.size(), m_body.piece, m_body.size - m_seen.read});
      std::memset(into.data(), 'x', *count);
      if (m_seen.read == 0 && *count > 0) into[0] = '{';
      m_seen.read += *count;
    }
    if (!m_body.waits) return done(count);
    wshell::dispatchToLoop([done = std::move(done), count] { done(count); });
  }

 private:
  std::string m_method;
  std::optional<std::string> m_origin;
  Body m_body;
  Seen& m_seen;
};

class FakeReply final : public wshell::CallReply {
 public:
  explicit FakeReply(Seen& seen) : m_seen(seen) {}
  void finish(wshell::CallAnswer, const std::optional<std::string>&) override { m_seen.answered = true; }
  void refuse() override { m_seen.refused = true; }

 private:
  Seen& m_seen;
};

struct CallHost final : unittest::QuietHost {
  void call(wshell::PageCall call, std::unique_ptr<wshell::CallReply> reply) override {
    calls.push_back(std::move(call));
    replies.push_back(std::move(reply));
  }

  std::vector<wshell::PageCall> calls;
  std::vector<std::unique_ptr<wshell::CallReply>> replies;
};

class CallTransport : public ::testing::Test {
 protected:
  Seen& receive(Body body, std::string method = "POST",
                std::optional<std::string> origin = std::string("https://localhost:47443")) {
    auto& seen = *m_seen.emplace_back(std::make_unique<Seen>());
    wshell::receiveCall(link, "main", 7, std::make_unique<FakeRequest>(method, origin, body, seen),
                        std::make_unique<FakeReply>(seen));
    return seen;
  }
  ~CallTransport() override { looptest::runAllTurns(); }

  CallHost host;
  std::shared_ptr<wshell::HostLink> link = std::make_shared<wshell::HostLink>(host);

 private:
  std::vector<std::unique_ptr<Seen>> m_seen;
};

TEST_F(CallTransport, ASmallBodyIsHandedOverInTheTurnItCameWithTheEnginesOrigin) {
  const Seen& seen = receive({.size = 300, .piece = 100});
  ASSERT_EQ(host.calls.size(), 1U);
  EXPECT_EQ(host.calls[0].origin, "https://localhost:47443");
  EXPECT_EQ(host.calls[0].label, "main");
  EXPECT_EQ(host.calls[0].page, 7U);
  EXPECT_EQ(host.calls[0].body.text(), "{" + std::string(299, 'x'));
  EXPECT_FALSE(host.calls[0].body.overCap());
  EXPECT_FALSE(seen.refused);

  // Without an Origin header the call has no origin (and is never local).
  receive({.size = 10}, "POST", std::nullopt);
  ASSERT_EQ(host.calls.size(), 2U);
  EXPECT_EQ(host.calls[1].origin, std::nullopt);
}

TEST_F(CallTransport, ALargeBodyIsReadAChunkATurnAndOneThatWaitsAtTheTurnItEnds) {
  const std::size_t size = 3 * kMiB + kMiB / 2;
  const Seen& seen = receive({.size = size, .piece = 64 * 1024});
  std::vector<std::size_t> readByTurn{seen.read};
  while (host.calls.empty() && looptest::runTurn() > 0) readByTurn.push_back(seen.read);
  EXPECT_EQ(readByTurn, (std::vector<std::size_t>{kReadChunk, 2 * kReadChunk, 3 * kReadChunk, size}));
  ASSERT_EQ(host.calls.size(), 1U);
  EXPECT_EQ(host.calls[0].body.size(), size);

  // Reads that wait: each goes on at the turn it ends.
  const Seen& waiting = receive({.size = 250, .piece = 100, .waits = true});
  EXPECT_EQ(host.calls.size(), 1U);
  EXPECT_EQ(looptest::runAllTurns(), 4U);  // 100, 100, 50, then the end
  ASSERT_EQ(host.calls.size(), 2U);
  EXPECT_EQ(host.calls[1].body.size(), 250U);
  EXPECT_EQ(waiting.reads, 4U);
}

TEST_F(CallTransport, NothingPastTheCapIsRead) {
  const Seen& seen = receive({.size = kMaxCallBytes + kMiB});
  looptest::runAllTurns();
  ASSERT_EQ(host.calls.size(), 1U);
  EXPECT_EQ(seen.read, kMaxCallBytes + 1);
  EXPECT_TRUE(host.calls[0].body.overCap());
  EXPECT_EQ(host.calls[0].body.text().size(), kMaxCallBytes);
}

TEST_F(CallTransport, WhatIsNoCallOrCannotBeReadIsRefusedAndReachesNoOne) {
  const struct {
    const char* name;
    std::string method;
    Body body;
    bool anyRead;
  } cases[] = {
      {"a load of the scheme", "GET", {.size = 10}, false},
      {"no method told", "", {.size = 10}, false},
      {"a body that cannot be read", "POST", {.size = 10, .failAt = 0}, true},
      {"a body that breaks off", "POST", {.size = 3 * kMiB, .piece = kMiB, .waits = true, .failAt = kMiB}, true},
  };
  for (const auto& each : cases) {
    const Seen& seen = receive(each.body, each.method);
    looptest::runAllTurns();
    EXPECT_TRUE(seen.refused) << each.name;
    EXPECT_EQ(seen.reads > 0, each.anyRead) << each.name;
  }
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(CallTransport, ABodyWhoseEngineGoesMeanwhileIsRefused) {
  const Seen& during = receive({.size = 3 * kMiB});
  EXPECT_EQ(during.read, kReadChunk);
  link->detach();
  looptest::runAllTurns();
  EXPECT_TRUE(during.refused);
  EXPECT_EQ(during.read, kReadChunk);

  const Seen& after = receive({.size = 10});
  EXPECT_TRUE(after.refused);
  EXPECT_EQ(after.reads, 0U);
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
