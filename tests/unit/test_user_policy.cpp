/*
 * Pins down which UserAction decide() returns for a UserRequest, and how GestureLedger hands out
 * gestures. One table crosses the request kinds with requester, place and gesture; the tests after
 * it vary what that table holds constant: the permission, the key command, the menu item, the
 * debug flag and what a drag carries. The decide() tests build their requests afresh, whereas the
 * ledger keeps state, so in its test the order of calls matters.
 */
#include "shell/core/user_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace wshell {
namespace {

// One row of the table: a kind and its eight expected actions. Each array is indexed by the
// gesture, 0 for none and 1 for the user's, so {Refuse, Allow} as Download's last pair means that
// a foreign frame may download with a gesture and not without.
struct Case {
  RequestKind kind;
  // The action for: service top, service frame, foreign top, foreign frame;
  // each without and with the user's gesture.
  UserAction serviceTop[2];
  // The rows fill these arrays by position and all four have the same type, so swapping two of
  // them would still compile and would check the expectations against the wrong cell.
  UserAction serviceFrame[2];
  UserAction foreignTop[2];
  UserAction foreignFrame[2];
};

constexpr auto Allow = UserAction::Allow;
constexpr auto Refuse = UserAction::Refuse;
constexpr auto Error = UserAction::ShowErrorPage;
constexpr auto Recover = UserAction::RecoverProcess;

// Every kind decided by whose document asked, where and with what gesture.
// Permission asks for notifications here; key chords and menu items have a
// table of their own below.
constexpr Case kCases[] = {
    {RequestKind::Download, {Allow, Allow}, {Allow, Allow}, {Refuse, Allow}, {Refuse, Allow}},
    {RequestKind::Print, {Allow, Allow}, {Allow, Allow}, {Refuse, Refuse}, {Refuse, Refuse}},
    {RequestKind::Authentication, {Allow, Allow}, {Allow, Allow}, {Refuse, Refuse}, {Refuse, Refuse}},
    {RequestKind::ProxyAuthentication, {Allow, Allow}, {Allow, Allow}, {Allow, Allow}, {Allow, Allow}},
    {RequestKind::Permission, {Allow, Allow}, {Allow, Allow}, {Refuse, Refuse}, {Refuse, Refuse}},
    {RequestKind::NewWindow, {Refuse, Refuse}, {Refuse, Refuse}, {Refuse, Refuse}, {Refuse, Refuse}},
    {RequestKind::CertificateError, {Error, Error}, {Refuse, Refuse}, {Refuse, Refuse}, {Refuse, Refuse}},
    {RequestKind::LoadFailure, {Error, Error}, {Allow, Allow}, {Allow, Allow}, {Allow, Allow}},
    {RequestKind::ProcessGone, {Recover, Recover}, {Recover, Recover}, {Recover, Recover}, {Recover, Recover}},
    {RequestKind::ErrorPageNavigation, {Refuse, Refuse}, {Refuse, Refuse}, {Refuse, Refuse}, {Refuse, Refuse}},
    // The requester is the entry the step leads to; a frame's own history is its own.
    {RequestKind::HistoryStep, {Allow, Allow}, {Allow, Allow}, {Refuse, Refuse}, {Allow, Allow}},
    // Asked here for a drag without files: never heard (see below).
    {RequestKind::WindowDrag, {Refuse, Refuse}, {Refuse, Refuse}, {Refuse, Refuse}, {Refuse, Refuse}},
};

TEST(UserPolicy, DecidesEachKindByWhoAskedWhereAndWithWhatGesture) {
  for (const Case& c : kCases) {
    const struct {
      Requester requester;
      Place place;
      // The array decays to a pointer to its first element, so a cell reads straight from the
      // table row, which outlives the loop.
      const UserAction* expected;
    } cells[] = {{Requester::Service, Place::Top, c.serviceTop},
                 {Requester::Service, Place::Frame, c.serviceFrame},
                 {Requester::Foreign, Place::Top, c.foreignTop},
                 {Requester::Foreign, Place::Frame, c.foreignFrame}};
    for (const auto& cell : cells) {
      for (int gesture = 0; gesture < 2; ++gesture) {
        // Fields not named here keep their defaults. The permission is filled in for every kind,
        // so that the Permission row asks for something definite.
        UserRequest request{.kind = c.kind, .requester = cell.requester, .place = cell.place,
                            .gesture = gesture ? Gesture::User : Gesture::None,
                            .permission = PermissionKind::Notifications};
        // Names are compared instead of enum values so that a failure prints words, and the
        // streamed text adds the cell, such as "foreign frame gesture". False is the release
        // setting, which the menu items below contrast with true.
        EXPECT_EQ(name(decide(request, false)), name(cell.expected[gesture]))
            << name(c.kind) << (cell.requester == Requester::Service ? " service " : " foreign ")
            << (cell.place == Place::Top ? "top" : "frame") << (gesture ? " gesture" : " none");
      }
    }
  }
}

// Crosses each permission with both places and both gestures because neither may change the
// answer: a foreign page is refused even with a gesture, and a frame of the service gets what its
// top document gets.
TEST(UserPolicy, GrantsNoPermissionButTheServicesNotificationsAndLocalNetwork) {
  const struct {
    PermissionKind permission;
    UserAction service, foreign;
  } cases[] = {{PermissionKind::Notifications, Allow, Refuse},
               {PermissionKind::LocalNetwork, Allow, Refuse},
               {PermissionKind::Other, Refuse, Refuse}};
  for (const auto& c : cases) {
    for (auto place : {Place::Top, Place::Frame}) {
      for (auto gesture : {Gesture::None, Gesture::User}) {
        const UserRequest service{.kind = RequestKind::Permission, .requester = Requester::Service, .place = place,
                                  .gesture = gesture, .permission = c.permission};
        // A copy with one field changed, so a difference between the two answers can come from the
        // requester alone.
        UserRequest foreign = service;
        foreign.requester = Requester::Foreign;
        EXPECT_EQ(decide(service), c.service);
        EXPECT_EQ(decide(foreign), c.foreign);
      }
    }
  }
}

// A chord with a command turns into the action of the same name, and None into Allow. Print is the
// one row where the requester changes the answer.
TEST(UserPolicy, KeyChordsAndMenuItemsAreTheUsersWhoeverShowsThePage) {
  const struct {
    KeyCommand command;
    UserAction service, foreign;
  } chords[] = {{KeyCommand::None, Allow, Allow},
                {KeyCommand::Reload, UserAction::Reload, UserAction::Reload},
                {KeyCommand::ZoomIn, UserAction::ZoomIn, UserAction::ZoomIn},
                {KeyCommand::ZoomOut, UserAction::ZoomOut, UserAction::ZoomOut},
                {KeyCommand::ZoomReset, UserAction::ZoomReset, UserAction::ZoomReset},
                {KeyCommand::Back, UserAction::Back, UserAction::Back},
                {KeyCommand::Forward, UserAction::Forward, UserAction::Forward},
                // Ctrl+P opens the print dialog of the service's page alone.
                {KeyCommand::Print, UserAction::Print, Refuse},
                {KeyCommand::Diagnostics, UserAction::ShowDiagnostics, UserAction::ShowDiagnostics}};
  for (const auto& [command, service, foreign] : chords) {
    // Place and gesture stay at their defaults here, so this table does not tell whether they
    // matter to a chord.
    EXPECT_EQ(decide({.kind = RequestKind::KeyChord, .requester = Requester::Service, .command = command}), service);
    EXPECT_EQ(decide({.kind = RequestKind::KeyChord, .requester = Requester::Foreign, .command = command}), foreign);
  }
  const struct {
    MenuItemKind item;
    UserAction release, debug;
  } items[] = {{MenuItemKind::Ordinary, Allow, Allow},
               {MenuItemKind::OpenInNewWindow, Refuse, Refuse},
               {MenuItemKind::SaveToDisk, Refuse, Refuse},
               {MenuItemKind::Inspect, Refuse, Allow}};
  for (const auto& [item, release, debug] : items) {
    const UserRequest request{.kind = RequestKind::ContextMenuItem, .item = item};
    // The same item is decided once as release and once as debug; Inspect is the one whose answer
    // differs, Refuse against Allow.
    EXPECT_EQ(decide(request, false), release);
    EXPECT_EQ(decide(request, true), debug);
  }
}

// Both conditions have to hold, so of the four pairs one is allowed: the service's page with
// files. The service's page without files is refused just as a foreign page with them.
TEST(UserPolicy, TheServicesPagesHearTheWindowsDragsOfFiles) {
  for (auto requester : {Requester::Service, Requester::Foreign}) {
    for (auto carries : {Carries::Nothing, Carries::Files}) {
      const bool heard = requester == Requester::Service && carries == Carries::Files;
      EXPECT_EQ(decide({.kind = RequestKind::WindowDrag, .requester = requester, .carries = carries}),
                heard ? Allow : Refuse);
    }
  }
}

TEST(GestureLedger, AGestureAllowsOneRequestOfItsOwnDocument) {
  // note() marks a document instead of counting, and take() answers and clears the mark. Asking
  // for frame-b leaves frame-a's mark alone, the first take of frame-a spends it, and the next
  // finds nothing.
  GestureLedger gestures;
  gestures.note("frame-a");
  gestures.note("frame-a");  // two clicks still allow one request
  EXPECT_EQ(gestures.take("frame-b"), Gesture::None);
  EXPECT_EQ(gestures.take("frame-a"), Gesture::User);
  EXPECT_EQ(gestures.take("frame-a"), Gesture::None);
  gestures.note("frame-a");
  // forget() drops a gesture that was noted but not yet taken, so the take after it finds none.
  gestures.forget("frame-a");
  EXPECT_EQ(gestures.take("frame-a"), Gesture::None);
}

}  // namespace
}  // namespace wshell
