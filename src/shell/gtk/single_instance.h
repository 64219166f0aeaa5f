// One client at a time per user and application identifier. Two clients on
// one data folder lose browsing data: measured with both writing cookies and
// local storage at once, a later start found some of the cookies one of them
// had set gone, while one client alone lost none. So a second
// launch hands over to the first: GApplication's uniqueness on the session
// bus, keyed on the application identifier, brings the first instance's
// window to the front, and the second exits with code 0 before it opens
// anything. Without a session bus (or with an identifier that is no valid
// application id) every launch runs on its own, as before.
//
// A second launch learns of the first by asking it over the bus (GApplication
// asks the first for its actions while registering). A first instance that
// is stopped or hung never answers, and GDBus would give up only after its
// default of 25 s, after which GApplication reports a failure like that of a
// bus refusing the name: the second then ran an engine of its own on the
// same folder. So the asking is cut short after kAnswerTime, and a first
// that has not answered by then is silent: the second says so and ends
// (PlatformBase::start), without touching the browsing data.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <string>

#include "shell/core/platform_base.h"
#include "shell/gtk/gobject_ptr.h"

namespace wshell::gtk {

class SingleInstance final : public InstanceLock {
 public:
  explicit SingleInstance(const std::string& identifier);
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // A first instance at its loop answers at once; one still starting (its
  // window not yet made) well within this, on a loaded machine too.
  static constexpr std::chrono::seconds kAnswerTime{5};

  // Another instance of this identifier runs on this session bus.
  bool isSecond() const override;
  // Another instance holds the name but did not answer within kAnswerTime.
  bool firstSilent() const override { return m_silent; }
  // A modal message box with `text`, Chinese first; returns once closed.
  void tellFirstSilent(const FailureText& text) override;
  // Asks the first instance to bring its window forward; returns once the
  // request has left.
  void activateFirst() override;
  // `present` runs (on the loop) whenever a later launch asks; an empty
  // function stops that.
  void onActivate(std::function<void()> present) { m_present = std::move(present); }

 private:
  static void onActivateSignal(GApplication*, gpointer self);

  GObjectPtr<GApplication> m_application;
  std::function<void()> m_present;
  SignalConnection m_activate;
  bool m_silent = false;
};

}  // namespace wshell::gtk
