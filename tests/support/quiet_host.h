// A host that hears nothing: a test's host overrides what its case is about.
#pragma once

#include <memory>
#include <string_view>

#include "shell/core/platform.h"

namespace unittest {

struct QuietHost : wshell::PlatformHost {
  void windowEvent(std::string_view, const wshell::WindowEvent&) override {}
  void pageCommitted(std::string_view, wshell::PageId) override {}
  void pageGone(wshell::PageId) override {}
  void webviewFailed(std::string_view, const wshell::Error&) override {}
  void call(wshell::PageCall, std::unique_ptr<wshell::CallReply>) override {}
  void activated() override {}
  void menuActivated(wshell::MenuKey) override {}
  void trayClicked(const wshell::TrayClick&) override {}
};

}  // namespace unittest
