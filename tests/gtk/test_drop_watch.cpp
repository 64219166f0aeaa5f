// Files dragged onto a page window in the real engine: a drag source window of
// the test's own hands over a URI list, the X server moves the pointer and
// presses the button (XTest), and the window reports the drag while its page
// still receives the drop.
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "shell/gtk/engine.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/page_window.h"
#include "support/own_display.h"
#include "support/web_view.h"

// Last: Xlib's macros (None, Bool, ...) collide with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace wshell::gtk {
namespace {

const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(
    new test_support::OwnDisplay({.ownFolders = "wshell-drop-XXXXXX", .quiet = true}));

// The window starts on kPage (nothing answers there), the service's, and is
// then given the page below at kDropAddress, or at kForeignAddress.
constexpr const char* kPage = "https://app.test/orders";
constexpr const char* kDropAddress = "https://app.test/drop";
constexpr const char* kForeignAddress = "https://other.test/drop";
// Files of the test's own, dragged among addresses that name no local file:
// a web address and a file of another host.
class DraggedFiles {
 public:
  DraggedFiles() {
    std::string folder = (std::filesystem::temp_directory_path() / "wshell-dragged-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("no folder for the dragged files");
    m_folder = folder;
    for (const char* name : {"a b.csv", "订单.csv"}) {
      const std::filesystem::path file = m_folder / name;
      std::ofstream(file) << "1,2\n";
      paths.push_back(file.string());
      GCharHandle uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
      uris.emplace_back(uri.get());
    }
    uris.insert(uris.begin() + 1, "https://example.test/report.pdf");
    uris.insert(uris.begin() + 2, "file://otherhost" + paths.front());
  }
  ~DraggedFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }

  std::vector<std::string> paths;
  std::vector<std::string> uris;

 private:
  std::filesystem::path m_folder;
};

// The page takes drops and records the types and the link the engine gives
// it for what is dropped.
constexpr const char* kDropPage = R"html(<body style="margin:0;height:100vh"><script>
  window.dropped = new Promise((resolve) => {
    document.addEventListener("dragover", (e) => e.preventDefault());
    document.addEventListener("drop", (e) => {
      e.preventDefault();
      resolve(e.dataTransfer.types.join(",") + " " + e.dataTransfer.getData("text/html"));
    });
  });
</script></body>)html";

using test_support::until;
using test_support::within;

// Whether the X server has shown a window: from then on, the pointer finds
// it. Made before the loop runs again after the window is shown.
class MapWatch {
 public:
  explicit MapWatch(GtkWidget* window)
      : m_connection(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer mapped) -> gboolean {
                       *static_cast<bool*>(mapped) = true;
                       return FALSE;
                     }),
                     &m_mapped) {}
  void wait() const {
    until([&] { return m_mapped; });
  }

 private:
  bool m_mapped = false;
  SignalConnection m_connection;
};

// A window at the screen's top left corner whose whole area is a drag source
// of a URI list.
class DragSource {
 public:
  explicit DragSource(const std::vector<std::string>& uris) {
    for (const std::string& uri : uris) m_uris.push_back(const_cast<gchar*>(uri.c_str()));
    m_uris.push_back(nullptr);
    m_window = GObjectPtr<GtkWidget>::share(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_move(GTK_WINDOW(m_window.get()), 0, 0);
    gtk_window_set_default_size(GTK_WINDOW(m_window.get()), 100, 100);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(m_window.get()), box);
    GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, &target, 1, GDK_ACTION_COPY);
    m_signals.emplace_back(box, "drag-data-get", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data,
                                                                guint, guint, gpointer self) {
                             gtk_selection_data_set_uris(data, static_cast<DragSource*>(self)->m_uris.data());
                           }), this);
    m_signals.emplace_back(box, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gpointer self) {
                             static_cast<DragSource*>(self)->m_drag = GObjectPtr<GdkDragContext>::share(context);
                             static_cast<DragSource*>(self)->m_ended = false;
                           }), this);
    m_signals.emplace_back(box, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer self) {
                             static_cast<DragSource*>(self)->m_ended = true;
                           }), this);
    const MapWatch shown(m_window.get());
    gtk_widget_show_all(m_window.get());
    shown.wait();
  }
  ~DragSource() { gtk_widget_destroy(m_window.get()); }

  GdkDragContext* drag() const { return m_drag.get(); }
  bool ended() const { return m_ended; }

 private:
  std::vector<gchar*> m_uris;  // of the caller's strings
  GObjectPtr<GtkWidget> m_window;
  std::vector<SignalConnection> m_signals;
  GObjectPtr<GdkDragContext> m_drag;
  bool m_ended = false;
};

// The pointer of the X server, moved and pressed as a user would. It is
// placed in GTK's logical pixels; the server counts physical ones.
struct Pointer {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  int scale = 1;
  void moveTo(int x, int y) const {
    XTestFakeMotionEvent(display, -1, x * scale, y * scale, CurrentTime);
    XFlush(display);
  }
  void button(bool pressed) const {
    XTestFakeButtonEvent(display, 1, pressed ? True : False, CurrentTime);
    XFlush(display);
  }
};

// Nothing of the core is needed here: the window's events come to the test.
class NoCore final : public PlatformHost {
 public:
  void windowEvent(std::string_view, const WindowEvent&) override {}
  void pageCommitted(std::string_view, PageId) override {}
  void pageGone(PageId) override {}
  void webviewFailed(std::string_view, const Error&) override {}
  void call(PageCall, std::unique_ptr<CallReply> reply) override { reply->refuse(); }
  void activated() override {}
  void menuActivated(MenuKey) override {}
  void trayClicked(const TrayClick&) override {}
};

class DropOntoPageWindow : public ::testing::Test {
 protected:
  DropOntoPageWindow()
      : m_engine(Engine::create({.identifier = "", .frontendUrl = Url::parse(kPage).value()}, m_core).value()) {
    WindowRecord record{.label = "main", .title = "orders", .width = 300, .height = 200, .x = 150, .y = 0};
    m_window = PageWindow::create(record, Url::parse(kPage).value(), IconImage{}, *m_engine,
                                  [this](PageWindow&, const WindowEvent& event) {
                                    if (std::holds_alternative<event::DragEnter>(event) ||
                                        std::holds_alternative<event::DragOver>(event) ||
                                        std::holds_alternative<event::DragDrop>(event) ||
                                        std::holds_alternative<event::DragLeave>(event)) {
                                      m_drags.push_back(event);
                                    }
                                  })
                   .value();
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(m_window->webview()));
    const MapWatch shown(toplevel);
    load(m_window->webview(), kDropPage);
    shown.wait();
    // The window's client area on the screen, to which the positions refer.
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &m_originX, &m_originY);
    m_pointer.scale = gtk_widget_get_scale_factor(toplevel);
  }

  // The window's own first load (of kPage) may end while this one runs.
  static void load(WebKitWebView* view, const char* html) { test_support::loadHtml(view, html, kDropAddress); }

  // What the page's `window.dropped` resolves with.
  std::string dropSeenByPage() { return test_support::runScript(m_window->webview(), "return await window.dropped;").text; }

  // Presses the button over the source and moves until the drag has begun.
  void startDrag() {
    m_pointer.moveTo(50, 50);
    m_pointer.button(true);
    m_pointer.moveTo(80, 50);
    until([&] { return m_source.drag() != nullptr && !m_source.ended(); });
  }

  bool seen(std::size_t count) const { return m_drags.size() >= count; }
  // A point of the client area given in logical pixels, as the events report it.
  PhysicalPosition physical(int x, int y) const { return {x * m_pointer.scale, y * m_pointer.scale}; }

  DraggedFiles m_files;
  NoCore m_core;
  std::unique_ptr<Engine> m_engine;
  std::unique_ptr<PageWindow> m_window;
  DragSource m_source{m_files.uris};
  Pointer m_pointer;
  std::vector<WindowEvent> m_drags;
  int m_originX = 0;
  int m_originY = 0;
};

TEST_F(DropOntoPageWindow, DropIsReportedWithTheLocalPathsAndReachesThePage) {
  startDrag();
  m_pointer.moveTo(m_originX + 100, m_originY + 100);
  until([&] { return seen(1); });
  const auto* enter = std::get_if<event::DragEnter>(&m_drags.front());
  ASSERT_NE(enter, nullptr);
  EXPECT_EQ(enter->paths, m_files.paths);
  EXPECT_EQ(enter->position, physical(100, 100));

  m_pointer.moveTo(m_originX + 120, m_originY + 90);
  // A drag source keeps one position message in flight, and under load the
  // drag's last motion can go unanswered: the pointer then moves off and
  // back until the window has seen it there.
  const auto overThere = [&] {
    const auto* over = std::get_if<event::DragOver>(&m_drags.back());
    return over != nullptr && over->position == physical(120, 90);
  };
  while (!within(overThere, 1000)) {
    m_pointer.moveTo(m_originX + 121, m_originY + 90);
    m_pointer.moveTo(m_originX + 120, m_originY + 90);
  }
  // The page takes the drop once the engine has told the source so.
  until([&] { return gdk_drag_context_get_selected_action(m_source.drag()) == GDK_ACTION_COPY; });

  m_pointer.button(false);
  until([&] { return m_source.ended(); });
  const std::string dropped = dropSeenByPage();
  EXPECT_EQ(dropped.rfind("text/uri-list,text/html <a ", 0), 0u) << dropped;
  EXPECT_NE(dropped.find(">" + m_files.uris.front() + "</a>"), std::string::npos) << dropped;

  ASSERT_TRUE(std::holds_alternative<event::DragDrop>(m_drags.back()));
  const auto& drop = std::get<event::DragDrop>(m_drags.back());
  EXPECT_EQ(drop.paths, m_files.paths);
  EXPECT_EQ(drop.position, physical(120, 90));
  for (std::size_t i = 1; i + 1 < m_drags.size(); ++i)
    EXPECT_TRUE(std::holds_alternative<event::DragOver>(m_drags[i])) << "event " << i;
}

// Out of the window and back in the same drag: it leaves, then enters again.
TEST_F(DropOntoPageWindow, DragThatGoesAwayLeavesAndEntersAgainOnItsWayBack) {
  startDrag();
  m_pointer.moveTo(m_originX + 100, m_originY + 100);
  until([&] { return seen(1); });
  ASSERT_TRUE(std::holds_alternative<event::DragEnter>(m_drags.front()));

  m_pointer.moveTo(50, 50);
  until([&] { return std::holds_alternative<event::DragLeave>(m_drags.back()); });
  const std::size_t left = m_drags.size() - 1;

  m_pointer.moveTo(m_originX + 60, m_originY + 40);
  until([&] { return seen(left + 2); });
  const auto* again = std::get_if<event::DragEnter>(&m_drags[left + 1]);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->paths, m_files.paths);
  EXPECT_EQ(again->position, physical(60, 40));

  until([&] { return gdk_drag_context_get_selected_action(m_source.drag()) == GDK_ACTION_COPY; });
  m_pointer.button(false);
  until([&] { return m_source.ended(); });
  EXPECT_TRUE(std::holds_alternative<event::DragDrop>(m_drags.back()));
  for (std::size_t i = 1; i + 1 < m_drags.size(); ++i) {
    if (i == left || i == left + 1) continue;
    EXPECT_TRUE(std::holds_alternative<event::DragOver>(m_drags[i])) << "event " << i;
  }
}

// A page not of the service, which the engine lets take the drop, hears
// nothing of the window's drag.
TEST_F(DropOntoPageWindow, APageOfAnotherOriginHearsNoDrag) {
  test_support::loadHtml(m_window->webview(), kDropPage, kForeignAddress);
  startDrag();
  m_pointer.moveTo(m_originX + 100, m_originY + 100);
  until([&] { return gdk_drag_context_get_selected_action(m_source.drag()) == GDK_ACTION_COPY; });
  m_pointer.button(false);
  until([&] { return m_source.ended(); });
  EXPECT_TRUE(m_drags.empty()) << m_drags.size() << " events";
}

}  // namespace
}  // namespace wshell::gtk
