// The core's side of an engine for tests and benchmarks that drive the
// backend without the whole runtime: it keeps the documents the web views
// show and hands their calls to a call handler.
#pragma once

#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "shell/core/call_handler.h"
#include "shell/core/platform.h"

namespace test_support {

class PagesAndCalls final : public wshell::PlatformHost {
 public:
  explicit PagesAndCalls(wshell::CallHandler& calls) : m_calls(calls) {}
  bool shown(wshell::PageId page) const { return m_shown.contains(page); }

  void windowEvent(std::string_view, const wshell::WindowEvent&) override {}
  void pageCommitted(std::string_view, wshell::PageId page) override { m_shown.insert(page); }
  void pageGone(wshell::PageId page) override { m_shown.erase(page); }
  void webviewFailed(std::string_view, const wshell::Error&) override {}
  void call(wshell::PageCall call, std::unique_ptr<wshell::CallReply> reply) override {
    m_calls.handle(std::move(call), std::move(reply));
  }
  void activated() override {}
  void menuActivated(wshell::MenuKey) override {}
  void trayClicked(const wshell::TrayClick&) override {}

 private:
  wshell::CallHandler& m_calls;
  std::set<wshell::PageId> m_shown;
};

}  // namespace test_support
