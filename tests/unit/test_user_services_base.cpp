/*
 * Drives UserServicesBase through a subclass whose hooks write down what they were asked, and
 * checks commandOf() and DragGate beside it. A test tells the backend what an engine would report,
 * such as a failed load, a commit or a key, and compares the record it takes with the expected
 * words. The order of calls matters: loadFailed() asks for the error page, but committed(true) is
 * what makes it the page shown and sets its timer. The backend works on the fixture's process
 * recovery and diagnostics, whose state lasts for one test.
 */
#include "shell/core/user_services_base.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace wshell {
namespace {

// The service's origin comes from kService and the start page from kStart. They share a host but
// differ in path, so a recorded load shows which of the two was meant.
const char* const kService = "https://erp.example.test/orders";
const char* const kForeign = "https://elsewhere.example.test/";
const char* const kStart = "https://erp.example.test/login";

// A backend of the test's own: each hook records what it was asked.
class Recorder final : public UserServicesBase {
 public:
  Recorder(const ServiceOrigin& service, ProcessRecovery& recovery, RunDiagnostics& diagnostics)
      : UserServicesBase(service, recovery, diagnostics) {}

  // What an engine would report, set by hand. Nothing in this class changes top or loading, so
  // after a navigation the test itself has to move top.
  std::string top = kService;
  bool loading = false;
  // False plays an engine that has a dialog of its own for the key: openPrintDialogImpl() then
  // answers that it opened none.
  bool printsItself = true;
  double zoom = kDefaultZoom;
  std::vector<std::string> asked;

 protected:
  std::string topAddressImpl() const override { return top; }
  void loadImpl(const std::string& uri) override { asked.push_back("load " + uri); }
  void reloadImpl() override { asked.push_back("reload"); }
  bool loadingImpl() const override { return loading; }
  void showErrorPageImpl(bool newCause) override {
    // Ten letters tell a server failure from an ended process, "The server" against "The page s".
    // Refused and HostNotFound share theirs, so there the words new and again make the difference.
    asked.push_back(std::string("error page ") + (newCause ? "new " : "again ") +
                    std::string(failureText(errorPageFailure()).english.substr(0, 10)));
  }
  void startRetryTimerImpl(unsigned seconds) override { asked.push_back("timer " + std::to_string(seconds)); }
  void stopRetryTimerImpl() override { asked.push_back("timer off"); }
  double zoomImpl() const override { return zoom; }
  void setZoomImpl(double level) override {
    // The level is kept because zoomImpl() is where the next step starts; without this a second
    // zoom in would give 110 again instead of 125.
    zoom = level;
    asked.push_back("zoom " + std::to_string(static_cast<int>(level * 100)));
  }
  void goImpl(bool forward) override { asked.push_back(forward ? "forward" : "back"); }
  bool openPrintDialogImpl() override {
    asked.push_back("print dialog");
    return printsItself;
  }
  void showDiagnosticsImpl() override { asked.push_back("diagnostics"); }
};

// The facts of a machine of the test's own.
class Facts final : public DiagnosticsHooks {
 public:
  // Fixed answers keep the report independent of the machine that runs the tests. The empty lists
  // and nullopt below also make the report cope with facts that are absent.
  std::string edition() const override { return "test"; }
  std::string operatingSystem() const override { return "test"; }
  std::string engine() const override { return "test"; }
  std::string renderer() const override { return "test"; }
  std::string inputMethod() const override { return "test"; }
  std::string proxyFor(const std::string&) const override { return "direct://"; }
  std::vector<DesktopService> desktopServices() const override { return {}; }
  std::optional<std::filesystem::path> dataFolder() const override { return std::nullopt; }
  std::optional<std::string> coreDumps() const override { return std::nullopt; }
  std::optional<std::filesystem::path> crashDumpFolder() const override { return std::nullopt; }
  std::optional<std::filesystem::path> crashReportFolder() const override { return std::nullopt; }
  std::vector<Monitor> monitors() const override { return {}; }
};

class UserServicesBaseTest : public ::testing::Test {
 protected:
  std::chrono::steady_clock::time_point now{};
  ServiceOrigin service = ServiceOrigin(Url::parse(kService).value());
  // The clock reads now at each call, so a test moves time by adding to it and need not wait.
  ProcessRecovery recovery{[this] { return now; }};
  RunDiagnostics diagnostics{ProgramFacts{"product", "1.0.0", Url::parse(kStart).value(), {}},
                             std::make_unique<Facts>()};
  // Declared last on purpose: it is given references to the three members above, so it must be
  // built after them and destroyed before them.
  Recorder backend{service, recovery, diagnostics};

  // Hands back the record and leaves it empty, so each comparison sees just the calls made since
  // the last one.
  std::vector<std::string> take() { return std::exchange(backend.asked, {}); }
  using Asked = std::vector<std::string>;
};

TEST_F(UserServicesBaseTest, TheErrorPageShowsForTheServicesTopDocumentAlone) {
  // A failure outside the service returns false and asks nothing of the hooks.
  EXPECT_FALSE(backend.loadFailed(kForeign, LoadFailure::Refused));
  EXPECT_TRUE(take().empty());
  ASSERT_TRUE(backend.loadFailed(kService, LoadFailure::Refused));
  EXPECT_EQ(take(), Asked{"error page new The server"});
  EXPECT_TRUE(backend.errorPageOpening());
  backend.committed(true);
  // The timer is set at the commit and not at the failure, and is first switched off so that no
  // earlier one stays beside the new one.
  EXPECT_EQ(take(), (Asked{"timer off", "timer 5"}));
  EXPECT_FALSE(backend.errorPageOpening());
  // top still holds the service's address here, so this answer comes from what was committed and
  // not from the address.
  EXPECT_EQ(backend.topRequester(), Requester::Foreign) << "the error page is never the service's";
  // The same failure again (a retry that failed) shows the page again; a
  // new cause shows it anew.
  EXPECT_TRUE(backend.loadFailed(kService, LoadFailure::Refused));
  EXPECT_TRUE(backend.loadFailed(kService, LoadFailure::HostNotFound));
  EXPECT_EQ(take(), (Asked{"error page again The server", "error page new The server"}));
}

TEST_F(UserServicesBaseTest, RetriesByTimerNetworkAndReloadAsEachFailureAllows) {
  const struct {
    LoadFailure failure;
    bool timer, network;
  } cases[] = {{LoadFailure::Refused, true, true},       {LoadFailure::TimedOut, true, true},
               {LoadFailure::Network, true, true},       {LoadFailure::Certificate, false, true},
               {LoadFailure::ProcessGone, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(failureText(c.failure).english);
    // Leaves the error page of the round before, so that each failure starts from an ordinary
    // page.
    backend.committed(false);
    // An ended process has no failed load to report, so it comes in by a call of its own.
    if (c.failure == LoadFailure::ProcessGone) {
      backend.showProcessGone(kService);
    } else {
      ASSERT_TRUE(backend.loadFailed(kService, c.failure));
    }
    // Drops the request to show the page, so that the next comparison holds just what its commit
    // asked.
    take();
    backend.committed(true);
    EXPECT_EQ(take(), c.timer ? (Asked{"timer off", "timer 5"}) : Asked{"timer off"});
    backend.retryDue();
    backend.networkBack();
    // Both triggers were fired, the timer first. Refused gives two loads, Certificate one, from
    // the network, and ProcessGone none. The recorder leaves loading false, so the first load does
    // not hold back the second.
    Asked expected;
    if (c.timer) expected.push_back(std::string("load ") + kService);
    if (c.network) expected.push_back(std::string("load ") + kService);
    EXPECT_EQ(take(), expected);
    // F5 and Ctrl+R on the error page are its Retry, whatever the failure.
    EXPECT_TRUE(backend.keyPressed({.key = Key::F5}));
    EXPECT_TRUE(backend.keyPressed({.key = Key::R, .control = true}));
    EXPECT_EQ(take(), (Asked{std::string("load ") + kService, std::string("load ") + kService}));
  }
  // A retry under way is waited for.
  backend.loading = true;
  backend.committed(true);
  take();
  backend.retryDue();
  EXPECT_TRUE(take().empty());
  // Away from the error page nothing retries, and F5 reloads.
  backend.committed(false);
  take();
  backend.retryDue();
  backend.networkBack();
  EXPECT_TRUE(backend.keyPressed({.key = Key::F5}));
  EXPECT_EQ(take(), Asked{"reload"});
}

TEST_F(UserServicesBaseTest, AnEndedProcessReloadsThenShowsTheErrorPageOnTheThirdEndWithinAMinute) {
  // The three ends fall at 0, 30 and 60 seconds, so one exactly a minute after the first still
  // counts with it.
  EXPECT_EQ(backend.processEnded(), Recovery::Reload);
  now += std::chrono::seconds(30);
  EXPECT_EQ(backend.processEnded(), Recovery::Reload);
  now += std::chrono::seconds(30);
  EXPECT_EQ(backend.processEnded(), Recovery::ShowErrorPage);
  backend.showProcessGone(kService);
  EXPECT_EQ(take(), Asked{"error page new The page s"});
  backend.committed(true);
  // Its Retry loads the page that kept ending, though the error page showed.
  backend.showProcessGone("https://erp.example.test/other");
  take();
  backend.retry();
  EXPECT_EQ(take(), Asked{std::string("load ") + kService});
}

// The way into the error page opens with the shell's own request and closes with the commit; a
// navigation there at another time is refused.
TEST_F(UserServicesBaseTest, OnlyTheShellOpensTheErrorPage) {
  EXPECT_FALSE(backend.mayEnterErrorPage());
  ASSERT_TRUE(backend.loadFailed(kService, LoadFailure::Refused));
  EXPECT_TRUE(backend.mayEnterErrorPage());
  backend.committed(true);
  EXPECT_FALSE(backend.mayEnterErrorPage());
}

// The modifiers have to match as a set, so an extra one turns a chord into None: Ctrl+R reloads
// and Ctrl+Shift+R does nothing. The equal key is the exception, as it zooms in with Shift or
// without.
TEST_F(UserServicesBaseTest, OneTableOfChords) {
  const struct {
    KeyChord chord;
    KeyCommand command;
  } cases[] = {
      {{.key = Key::F5}, KeyCommand::Reload},
      {{.key = Key::F5, .control = true}, KeyCommand::None},
      {{.key = Key::R, .control = true}, KeyCommand::Reload},
      {{.key = Key::R, .control = true, .shift = true}, KeyCommand::None},
      {{.key = Key::Plus, .control = true}, KeyCommand::ZoomIn},
      {{.key = Key::Equal, .control = true}, KeyCommand::ZoomIn},
      // Plus is Shift+equal on most layouts; Ctrl+Alt is AltGr on Windows.
      {{.key = Key::Equal, .control = true, .shift = true}, KeyCommand::ZoomIn},
      {{.key = Key::Plus, .control = true, .alt = true}, KeyCommand::None},
      {{.key = Key::Plus, .control = true, .shift = true, .alt = true}, KeyCommand::None},
      {{.key = Key::Plus}, KeyCommand::None},
      {{.key = Key::Minus, .control = true}, KeyCommand::ZoomOut},
      {{.key = Key::Minus, .control = true, .shift = true}, KeyCommand::None},
      {{.key = Key::Zero, .control = true}, KeyCommand::ZoomReset},
      {{.key = Key::Left, .alt = true}, KeyCommand::Back},
      {{.key = Key::Right, .alt = true}, KeyCommand::Forward},
      {{.key = Key::Left, .control = true, .alt = true}, KeyCommand::None},
      {{.key = Key::P, .control = true}, KeyCommand::Print},
      {{.key = Key::P, .control = true, .shift = true}, KeyCommand::None},
      {{.key = Key::R, .control = true, .other = true}, KeyCommand::None},
      {{.key = Key::Other, .control = true}, KeyCommand::None},
  };
  for (const auto& [chord, command] : cases) {
    EXPECT_EQ(commandOf(chord), command) << static_cast<int>(chord.key) << chord.control << chord.shift << chord.alt;
  }
}

TEST_F(UserServicesBaseTest, ZoomKeysAndWheelWalkTheSteps) {
  EXPECT_TRUE(backend.keyPressed({.key = Key::Equal, .control = true, .shift = true}));
  EXPECT_TRUE(backend.keyPressed({.key = Key::Plus, .control = true}));
  EXPECT_FALSE(backend.keyPressed({.key = Key::Plus, .control = true, .alt = true}));
  backend.zoomStep(ZoomDirection::Out);
  EXPECT_TRUE(backend.keyPressed({.key = Key::Zero, .control = true}));
  // Starting at 1.0 the zoom goes to 1.1, 1.25, back to 1.1 and to 1.0. The press with Alt
  // returned false and left no record between them.
  EXPECT_EQ(take(), (Asked{"zoom 110", "zoom 125", "zoom 110", "zoom 100"}));
}

TEST_F(UserServicesBaseTest, CtrlPOpensOnePrintDialogOfTheServicesPage) {
  // True means that the key is taken from the page, whether or not anything came of it, so the
  // single record below is what proves that one dialog opened.
  EXPECT_TRUE(backend.keyPressed({.key = Key::P, .control = true}));
  EXPECT_TRUE(backend.keyPressed({.key = Key::P, .control = true})) << "taken, and nothing opens";
  EXPECT_FALSE(backend.printRequested(Requester::Service)) << "nor does window.print() meanwhile";
  EXPECT_EQ(take(), Asked{"print dialog"});
  // printClosed() clears the way for the next dialog. A granted printRequested() occupies it just
  // as the key does, which the refusal right after it shows.
  backend.printClosed();
  EXPECT_TRUE(backend.printRequested(Requester::Service));
  EXPECT_FALSE(backend.printRequested(Requester::Service));
  backend.printClosed();
  // No dialog is open by now, so this refusal comes from the requester alone.
  EXPECT_FALSE(backend.printRequested(Requester::Foreign));
  // A foreign page's Ctrl+P is taken and does nothing.
  backend.top = kForeign;
  EXPECT_TRUE(backend.keyPressed({.key = Key::P, .control = true}));
  EXPECT_TRUE(take().empty());
  // An engine that opens its own dialog for the key gets it.
  backend.top = kService;
  backend.printsItself = false;
  // False leaves the key to the engine. Since the hook opened no dialog, none is counted as open:
  // the second press passes the same way, and the page's own request is granted without a
  // printClosed() first.
  EXPECT_FALSE(backend.keyPressed({.key = Key::P, .control = true}));
  EXPECT_FALSE(backend.keyPressed({.key = Key::P, .control = true}));
  EXPECT_TRUE(backend.printRequested(Requester::Service));
}

TEST_F(UserServicesBaseTest, HistoryStepsOfTheTopStayWithinTheService) {
  EXPECT_TRUE(backend.keyPressed({.key = Key::Left, .alt = true}));
  EXPECT_TRUE(backend.keyPressed({.key = Key::Right, .alt = true}));
  EXPECT_EQ(take(), (Asked{"back", "forward"}));
  // The address judged is the one the step leads to, not the page shown. At the top the shell's
  // error address and about:blank are refused like any foreign page, while in a frame a foreign
  // address passes.
  EXPECT_TRUE(backend.historyStepAllowed(kService));
  EXPECT_FALSE(backend.historyStepAllowed(kForeign));
  EXPECT_FALSE(backend.historyStepAllowed("wshell-error://page/"));
  EXPECT_FALSE(backend.historyStepAllowed("about:blank"));
  EXPECT_TRUE(backend.historyStepAllowed(kForeign, Place::Frame));
}

TEST_F(UserServicesBaseTest, OneGestureOneDownloadPerDocument) {
  // The service's document needs no gesture, whereas a foreign frame without one is refused.
  EXPECT_TRUE(backend.downloadAllowed(Requester::Service, Place::Top, "service"));
  EXPECT_FALSE(backend.downloadAllowed(Requester::Foreign, Place::Frame, "frame"));
  backend.noteGesture("frame");
  backend.noteGesture("frame");
  // Gestures are kept by document name, so this request finds none and leaves the one noted for
  // "frame" unspent for the next line.
  EXPECT_FALSE(backend.downloadAllowed(Requester::Foreign, Place::Frame, "other frame"));
  EXPECT_TRUE(backend.downloadAllowed(Requester::Foreign, Place::Frame, "frame"));
  EXPECT_FALSE(backend.downloadAllowed(Requester::Foreign, Place::Frame, "frame")) << "two downloads, one click";
  backend.noteGesture("frame");
  backend.forgetGesture("frame");
  EXPECT_FALSE(backend.downloadAllowed(Requester::Foreign, Place::Frame, "frame"));
}

TEST(DragGate, TheServicesPagesHearDragsOfFiles) {
  std::vector<WindowEvent> heard;
  // The gate calls this function for each event it lets through, so the size of heard tells which
  // steps passed.
  DragGate gate([&](const WindowEvent& event) { heard.push_back(event); });
  const std::vector<std::string> files{"/home/u/a.csv"};
  const PhysicalPosition at{10, 20};
  constexpr auto kFiles = Carries::Files;
  // A foreign page, or a drag without files, hears nothing of the drag.
  for (auto [page, carries] :
       {std::pair{Requester::Foreign, Carries::Files}, std::pair{Requester::Service, Carries::Nothing}}) {
    gate.step(DragStep::Enter, page, carries, {}, at);
    gate.step(DragStep::Over, page, carries, {}, at);
    gate.step(DragStep::Drop, page, carries, files, at);
    gate.step(DragStep::Leave, page, carries);
  }
  EXPECT_TRUE(heard.empty());
  // An engine that shows the files on the drop alone enters without them.
  gate.step(DragStep::Enter, Requester::Service, kFiles, {}, at);
  gate.step(DragStep::Over, Requester::Service, kFiles, {}, {11, 21});
  gate.step(DragStep::Drop, Requester::Service, kFiles, {}, at);  // a drop without files is none
  gate.step(DragStep::Drop, Requester::Service, kFiles, files, at);
  gate.step(DragStep::Leave, Requester::Service, kFiles);  // the drag ended with its drop
  // Five steps gave three events: the enter, the over and the drop that had files. The test stops
  // here on a mismatch because the lines below index into the vector.
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_TRUE(std::get<event::DragEnter>(heard[0]).paths.empty());
  EXPECT_TRUE(std::holds_alternative<event::DragOver>(heard[1]));
  EXPECT_EQ(std::get<event::DragDrop>(heard[2]).paths, files);
  // A step of a page not heard changes nothing of the drag under way.
  gate.step(DragStep::Enter, Requester::Service, kFiles, files, at);
  gate.step(DragStep::Enter, Requester::Foreign, kFiles, files, at);
  gate.step(DragStep::Leave, Requester::Foreign, kFiles);
  gate.step(DragStep::Leave, Requester::Service, kFiles);
  // Two more than before, the service's enter and its leave. The foreign steps between them
  // neither began a drag nor ended this one.
  ASSERT_EQ(heard.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<event::DragLeave>(heard[4]));
  // Cuts back to the first three events, so the enter that follows is heard[3].
  heard.resize(3);
  // A page that changes mid-drag hears no more of it.
  gate.step(DragStep::Enter, Requester::Service, kFiles, files, at);
  // Ends the drag for the gate without sending an event: the count goes from three to four through
  // the enter alone, and the over and the leave add nothing.
  gate.pageChanged();
  gate.step(DragStep::Over, Requester::Service, kFiles, {}, at);
  gate.step(DragStep::Leave, Requester::Service, kFiles);
  EXPECT_EQ(heard.size(), 4u);
  EXPECT_EQ(std::get<event::DragEnter>(heard[3]).paths, files);
  // Step names are matched in their exact letter case, and an unknown one gives nullopt.
  EXPECT_EQ(dragStepNamed("drop"), DragStep::Drop);
  EXPECT_EQ(dragStepNamed("Drop"), std::nullopt);
}

TEST_F(UserServicesBaseTest, TheDiagnosticsPageOpensOnAnyPageAndGoesBackToIt) {
  const KeyChord chord{.key = Key::D, .control = true, .shift = true, .alt = true};
  EXPECT_EQ(commandOf(chord), KeyCommand::Diagnostics);
  EXPECT_EQ(commandOf({.key = Key::D, .control = true, .shift = true}), KeyCommand::None);
  for (const char* page : {kService, kForeign}) {
    backend.top = page;
    EXPECT_TRUE(backend.keyPressed(chord));
    EXPECT_EQ(take(), Asked{"diagnostics"});
    // The report is there as soon as the page is asked for, before its commit, so the page has
    // something to show when it loads.
    ASSERT_NE(backend.diagnosticsReport(), nullptr);
    EXPECT_TRUE(backend.mayEnterDiagnostics());
    // The recorder does not navigate, so the test plays the engine: it moves top and then commits
    // with the second argument true, which marks the diagnostics page.
    backend.top = "wshell-error://diagnostics/";
    backend.committed(false, true);
    EXPECT_FALSE(backend.mayEnterDiagnostics()) << "only the shell opens it";
    // F5 gathers the facts anew and keeps where Back goes.
    EXPECT_TRUE(backend.keyPressed({.key = Key::F5}));
    backend.committed(false, true);
    take();
    backend.diagnosticsBack();
    EXPECT_EQ(take(), Asked{std::string("load ") + page});
    backend.committed(false);
    take();
  }
  // From a page that is no web address: the start page.
  backend.top = "about:blank";
  backend.openDiagnostics();
  backend.committed(false, true);
  take();
  backend.diagnosticsBack();
  // This address comes from the ProgramFacts handed to diagnostics and not from the service's
  // address, whose path is another.
  EXPECT_EQ(take(), Asked{std::string("load ") + kStart});
  backend.committed(false);
  take();
  backend.diagnosticsBack();
  EXPECT_TRUE(take().empty()) << "Back acts on the diagnostics page alone";
}

TEST_F(UserServicesBaseTest, TheDiagnosticsPageGoesBackToTheErrorPageAndListsTheIncidentsByHost) {
  // Path, query and fragment hold words that can be searched for later; of this address just the
  // host may reach the report.
  const std::string secret = "https://erp.example.test/orders/4711?token=abc#customer";
  backend.top = secret;
  ASSERT_TRUE(backend.loadFailed(secret, LoadFailure::Refused));
  backend.committed(true);
  // False because the address is not the service's, so no error page is asked for, yet the failure
  // is still listed, as incidents[1] shows.
  EXPECT_FALSE(backend.loadFailed("https://user:pw@elsewhere.example.test/x?y#z", LoadFailure::TimedOut));
  EXPECT_EQ(backend.processEnded(ProcessEnd::Crashed), Recovery::Reload);
  take();
  backend.openDiagnostics();
  backend.committed(false, true);
  EXPECT_EQ(take(), (Asked{"diagnostics", "timer off"})) << "no retry while the diagnostics page shows";
  const auto* report = backend.diagnosticsReport();
  ASSERT_NE(report, nullptr);
  // The incidents stand in the order they happened: the refused load, the foreign timeout and the
  // crash. The count is asserted because the lines below index into them.
  ASSERT_EQ(report->incidents.size(), 3u);
  EXPECT_EQ(report->incidents[0].host, "erp.example.test");
  EXPECT_EQ(report->incidents[1].host, "elsewhere.example.test");
  EXPECT_EQ(report->incidents[2].kind, IncidentKind::ProcessEnded);
  EXPECT_EQ(report->incidents[2].host, "erp.example.test") << "the failed page's, not the error page's";
  const std::string text = diagnosticsText(*report);
  // These parts come from both addresses above: path, query and fragment of the first, user name
  // and password of the second.
  for (const char* part : {"orders", "4711", "token", "abc", "customer", "user", "pw"})
    EXPECT_EQ(text.find(part), std::string::npos) << part;
  // Back loads nothing here but asks for the error page with its cause kept, hence again and not
  // new. That request also opens the way into the error page once more, which the earlier commit
  // had closed.
  backend.diagnosticsBack();
  EXPECT_EQ(take(), Asked{"error page again The server"});
  EXPECT_TRUE(backend.mayEnterErrorPage());
}

}  // namespace
}  // namespace wshell
