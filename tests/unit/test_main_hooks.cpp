// The program's start-up hook and window-event hook.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "main/hooks.h"

namespace qerp {
namespace {

// Stands in for the real window by keeping its title in memory. Built with refusesTitle set, it
// fails each setTitle call, so a test can follow the hook through the error path without a
// display.
class FakeWindow final : public wshell::Window {
 public:
  FakeWindow(std::string label, bool refusesTitle) : m_label(std::move(label)), m_refuses(refusesTitle) {}
  const std::string& label() const override { return m_label; }
  std::string title() const override { return m_title; }
  wshell::Result<void> setTitle(std::string_view title) override {
    // Fails before m_title is assigned, so a refused window still gives its starting title.
    if (m_refuses) return wshell::fail("refused");
    m_title = title;
    return {};
  }

 private:
  std::string m_label;
  bool m_refuses;
  // The long starting title differs from the shortened one, so a title that was never changed can
  // be told from one that was.
  std::string m_title = "QuillmereERP进销存";
};

// Hands out the same window whatever label is asked for and keeps the label for the test to check.
// The window is borrowed, may be null and must outlive the app.
class FakeApp final : public wshell::App {
 public:
  explicit FakeApp(FakeWindow* window) : m_window(window) {}
  wshell::Window* getWebviewWindow(std::string_view label) override {
    m_asked = label;
    return m_window;
  }
  std::string m_asked;

 private:
  FakeWindow* m_window;
};

struct SetupCase {
  const char* name;
  bool hasWindow;
  bool refusesTitle;
  const char* expectedTitle;
};

class StartUpHook : public testing::TestWithParam<SetupCase> {};

TEST_P(StartUpHook, ShortensTheMainTitleAndAlwaysSucceeds) {
  const SetupCase& c = GetParam();
  FakeWindow window("main", c.refusesTitle);
  // The window exists in each case. Without hasWindow the app answers null, and the title check
  // below then shows that the window was left alone.
  FakeApp app(c.hasWindow ? &window : nullptr);
  EXPECT_TRUE(setupHook(app));
  EXPECT_EQ(app.m_asked, "main");
  EXPECT_EQ(window.title(), c.expectedTitle);
}

// The last argument names each case after its name field. GoogleTest needs these names unique and
// free of spaces and dashes, hence the underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StartUpHook,
                         testing::Values(SetupCase{"ordinary", true, false, "Quillmere进销存"},
                                         SetupCase{"no_main_window", false, false, "QuillmereERP进销存"},
                                         SetupCase{"title_refused", true, true, "QuillmereERP进销存"}),
                         [](const auto& param) { return std::string(param.param.name); });

// unique_ptr skips its deleter for a null pointer, so a file that failed to open never reaches
// fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads the whole stream from its start and leaves it at the end, so a later write appends to what
// is there.
std::string contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  // c stays an int because EOF lies outside the range of byte values; a char could confuse it with
  // a real byte.
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text.push_back(static_cast<char>(c));
  return text;
}

TEST(WindowEventHook, WritesTheNineteenBytesForEachCloseRequestAndNothingElse) {
  File out(std::tmpfile());
  ASSERT_TRUE(out);
  using namespace wshell::event;
  const wshell::WindowEvent others[] = {
      Resized{{1200, 800}}, Moved{{10, 20}}, Destroyed{}, Focused{true}, ScaleFactorChanged{2.0, {2400, 1600}},
      DragEnter{{"/tmp/a"}, {1, 2}}, DragOver{{1, 2}}, DragDrop{{"/tmp/a"}, {1, 2}}, DragLeave{},
      ThemeChanged{wshell::Theme::Dark}};
  // Compares counts only: a new event kind stops the build until the list above gets an entry for
  // it.
  static_assert(std::size(others) == std::variant_size_v<wshell::WindowEvent> - 1, "every other kind");
  for (const auto& event : others) reportCloseRequest(event, out.get());
  EXPECT_EQ(contents(out.get()), "");

  reportCloseRequest(CloseRequested{}, out.get());
  reportCloseRequest(CloseRequested{}, out.get());
  const std::string written = contents(out.get());
  // Six characters of three UTF-8 bytes each and a newline make 19 bytes a line.
  EXPECT_EQ(written.size(), 2 * 19u);
  EXPECT_EQ(written, "窗口关闭请求\n窗口关闭请求\n");
}

TEST(WindowEventHook, ALineThatCannotBeWrittenIsDropped) {
  // Opened for reading only, so the hook's write has to fail.
  File readOnly(std::fopen("/dev/null", "r"));
  ASSERT_TRUE(readOnly);
  reportCloseRequest(wshell::event::CloseRequested{}, readOnly.get());
  EXPECT_FALSE(std::ferror(readOnly.get()));
}

}  // namespace
}  // namespace qerp
