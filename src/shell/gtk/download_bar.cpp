/*
 * Shows a row for each download and moves the finished file from a hidden temporary name to a free
 * final one. add() builds the row and connects the engine's signals: the destination is decided
 * first, then progress arrives, and the end or a failure settles the state, which leaves Running
 * only once. The signal and button handlers hold raw pointers to items that the bar owns, so the
 * signals are dropped before an item is cancelled or freed. refresh() follows every change in the
 * items or their states and decides which rows show.
 */
#include "shell/gtk/download_bar.h"

#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "shell/core/user_services.h"

namespace wshell::gtk {
namespace {

// Hidden while it fills, in the folder the file ends up in (so that the last
// step is a rename within one file system); unique, so that two downloads of
// one name never write into one file.
constexpr const char* kTemporaryTemplate = ".qerp-download-XXXXXX.part";

// A downloaded file is never executable, whatever the server said.
constexpr int kFileMode = 0644;

std::string joinPath(const std::string& folder, const std::string& name) {
  GCharHandle path(g_build_filename(folder.c_str(), name.c_str(), nullptr));
  return path.get();
}

// Puts `temporary` under the first free name from `name`, never replacing a
// file: a hard link fails on an existing name, atomically; where the folder
// has no hard links (FAT, some network shares) a rename after a check is the
// best there is. Gives the final path, or why it could not be placed.
Result<std::string> place(const std::string& temporary, const std::string& folder, const std::string& name) {
  std::string placed;
  int failure = 0;
  // The callback answers whether a candidate is taken: true asks for the next name, false ends the
  // search. False also covers a failed rename, so a chosen name alone does not prove success;
  // `placed` does, and otherwise `failure` holds the reason.
  const auto chosen = freeName(name, [&](const std::string& candidate) {
    const std::string path = joinPath(folder, candidate);
    if (::link(temporary.c_str(), path.c_str()) == 0) {
      // Both names now lead to the same file, so removing the temporary one loses no data.
      g_unlink(temporary.c_str());
      placed = path;
      return false;
    }
    if (errno == EEXIST) return true;
    // The link failed for some reason other than a clash. A rename would replace an existing file,
    // so the name is checked first.
    if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return true;
    if (g_rename(temporary.c_str(), path.c_str()) == 0) {
      placed = path;
    } else {
      // Not a clash of names, so another candidate is not tried.
      failure = errno;
    }
    return false;
  });
  if (!chosen) return fail("no free name for " + name);
  if (placed.empty()) return fail(g_strerror(failure));
  // Sets the mode whatever it was while the file filled; the result is not checked, so a folder
  // that refuses the change still keeps the download.
  g_chmod(placed.c_str(), kFileMode);
  return placed;
}

}  // namespace

// Gives the user's download folder, created if need be, or the home folder when none is set or it
// cannot be created. It does not test for write access: that shows when the temporary file is
// made.
std::string downloadFolder() {
  const gchar* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (configured != nullptr && *configured != '\0' && g_mkdir_with_parents(configured, 0755) == 0) return configured;
  return g_get_home_dir();
}

// One download with its row. The bar holds each item by unique_ptr, so its address stays the same
// while the list grows and can serve as the handlers' data.
struct DownloadBar::Item {
  enum class State { Running, Done, Failed };

  DownloadBar* bar = nullptr;
  GObjectPtr<WebKitDownload> download;
  std::string folder;
  std::string name;
  std::string chosenName;  // the shell's own name for it, when it has one
  std::string temporary;
  std::string path;  // the final file, once done
  State state = State::Running;
  std::vector<SignalConnection> signals;

  GObjectPtr<GtkWidget> row;
  // These widgets belong to the row they are packed in and must not be used after it is destroyed.
  GtkWidget* label = nullptr;
  GtkWidget* progress = nullptr;
  GtkWidget* status = nullptr;
  GtkWidget* open = nullptr;
  GtkWidget* show = nullptr;

  // Forgets the path as well, so a repeated call does nothing. Failure, dismissal and the bar's
  // destructor all come through here.
  void removeTemporary() {
    if (!temporary.empty()) g_unlink(temporary.c_str());
    temporary.clear();
  }

  static gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* item = static_cast<Item*>(data);
    item->folder = downloadFolder();
    // The shell's own name wins over the engine's suggestion; with neither, an empty string is
    // cleaned. The result is only the wished-for name, since place() may settle on another.
    item->name = cleanDownloadName(!item->chosenName.empty() ? item->chosenName.c_str()
                                   : suggested == nullptr    ? ""
                                                             : suggested);
    gtk_label_set_text(GTK_LABEL(item->label), item->name.c_str());
    GCharHandle path(g_build_filename(item->folder.c_str(), kTemporaryTemplate, nullptr));
    // g_mkstemp writes the unique name into `path` in place, so from here on `path` names the file
    // just created.
    const int fd = g_mkstemp(path.get());
    if (fd < 0) {
      webkit_download_cancel(download);
      item->fail(g_strerror(errno));
      return TRUE;
    }
    // Only the reserved name is needed; the engine opens the file by its address.
    close(fd);
    item->temporary = path.get();
    GCharHandle uri(g_filename_to_uri(path.get(), nullptr, nullptr));
    // The temporary file is ours and empty: the engine may write over it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    return TRUE;
  }

  static void onReceived(WebKitDownload* download, guint64, gpointer data) {
    auto* item = static_cast<Item*>(data);
    // The progress bar takes fractions from 0 to 1, so an estimate of 1.02 is drawn as 1.
    const double fraction = std::clamp(webkit_download_get_estimated_progress(download), 0.0, 1.0);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(item->progress), fraction);
  }

  static void onFailed(WebKitDownload*, GError* error, gpointer data) {
    static_cast<Item*>(data)->fail(error != nullptr ? error->message : "");
  }

  static void onFinished(WebKitDownload*, gpointer data) {
    auto* item = static_cast<Item*>(data);
    // The engine reports "finished" after a failure as well.
    if (item->state != State::Running) return;
    auto placed = place(item->temporary, item->folder, item->name);
    if (!placed) {
      item->fail(placed.error().message);
      return;
    }
    // The file has left this name, so later clean-up must find nothing to delete.
    item->temporary.clear();
    item->path = *placed;
    item->state = State::Done;
    // place() may have had to pick another name than the one asked for, so the label is set again
    // from the final path.
    GCharHandle base(g_path_get_basename(item->path.c_str()));
    item->name = base.get();
    gtk_label_set_text(GTK_LABEL(item->label), item->name.c_str());
    gtk_widget_hide(item->progress);
    gtk_label_set_text(GTK_LABEL(item->status), "已完成 / Done");
    gtk_widget_show(item->status);
    gtk_widget_show(item->open);
    gtk_widget_show(item->show);
    item->bar->refresh();
  }

  void fail(const std::string& reason) {
    // The first outcome stands: a later report neither replaces the reason shown nor turns a
    // finished download into a failed one.
    if (state != State::Running) return;
    state = State::Failed;
    removeTemporary();
    gtk_widget_hide(progress);
    const std::string text = "下载失败 / Download failed: " + reason;
    gtk_label_set_text(GTK_LABEL(status), text.c_str());
    gtk_widget_show(status);
    bar->refresh();
  }
};

DownloadBar::DownloadBar(SystemOpener& opener)
    : m_opener(opener),
      m_box(GObjectPtr<GtkWidget>::share(gtk_box_new(GTK_ORIENTATION_VERTICAL, 2))),
      m_folded(GObjectPtr<GtkWidget>::share(gtk_label_new(""))) {
  // Keeps a gtk_widget_show_all on a parent from revealing an empty bar; refresh() alone shows the
  // box.
  gtk_widget_set_no_show_all(m_box.get(), TRUE);
  gtk_label_set_xalign(GTK_LABEL(m_folded.get()), 0);
  gtk_widget_set_margin_start(m_folded.get(), 8);
  // Packed from the end while rows are packed from the start, so the folded count stays below
  // them.
  gtk_box_pack_end(GTK_BOX(m_box.get()), m_folded.get(), FALSE, FALSE, 0);
}

DownloadBar::~DownloadBar() {
  for (auto& item : m_items) {
    // Cancelling makes the engine report a failure, and its handler would call refresh() on a bar
    // that is going away; hence the signals go first.
    item->signals.clear();
    if (item->state == Item::State::Running) webkit_download_cancel(item->download.get());
    item->removeTemporary();
  }
}

void DownloadBar::add(WebKitDownload* download, std::string_view name) {
  auto item = std::make_unique<Item>();
  Item* raw = item.get();
  raw->bar = this;
  raw->chosenName = name;
  raw->download = GObjectPtr<WebKitDownload>::share(download);

  raw->row = GObjectPtr<GtkWidget>::share(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  gtk_container_set_border_width(GTK_CONTAINER(raw->row.get()), 4);
  raw->label = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(raw->label), PANGO_ELLIPSIZE_MIDDLE);
  raw->progress = gtk_progress_bar_new();
  gtk_widget_set_valign(raw->progress, GTK_ALIGN_CENTER);
  gtk_widget_set_hexpand(raw->progress, TRUE);
  raw->status = gtk_label_new("");
  gtk_widget_set_hexpand(raw->status, TRUE);
  gtk_label_set_xalign(GTK_LABEL(raw->status), 0);
  raw->open = gtk_button_new_with_label("打开 / Open");
  raw->show = gtk_button_new_with_label("在文件夹中显示 / Show in folder");
  GtkWidget* dismiss = gtk_button_new_with_label("关闭 / Dismiss");
  for (GtkWidget* child : {raw->label, raw->progress, raw->status, raw->open, raw->show, dismiss})
    gtk_box_pack_start(GTK_BOX(raw->row.get()), child, child == raw->progress || child == raw->status, TRUE, 0);
  // Shows the children once, then hides those that only a finished or failed download needs. This
  // must come before no-show-all is set on the row, which would make the call pass it by.
  gtk_widget_show_all(raw->row.get());
  gtk_widget_hide(raw->status);
  gtk_widget_hide(raw->open);
  gtk_widget_hide(raw->show);
  // Shown or folded by refresh().
  gtk_widget_set_no_show_all(raw->row.get(), TRUE);
  gtk_box_pack_start(GTK_BOX(m_box.get()), raw->row.get(), FALSE, FALSE, 0);

  // The swapped connection passes the item as the first argument. The button stays hidden until
  // the download is done, so `path` is set by then.
  g_signal_connect_swapped(raw->open, "clicked", G_CALLBACK(+[](Item* row) {
                             (void)row->bar->m_opener.openWithDefault(row->path);
                           }),
                           raw);
  g_signal_connect_swapped(raw->show, "clicked", G_CALLBACK(+[](Item* row) {
                             (void)row->bar->m_opener.openWithDefault(row->folder);
                           }),
                           raw);
  g_signal_connect_swapped(dismiss, "clicked", G_CALLBACK(+[](Item* row) { row->bar->dismiss(row); }), raw);

  raw->signals.emplace_back(download, "decide-destination", G_CALLBACK(Item::onDecideDestination), raw);
  raw->signals.emplace_back(download, "received-data", G_CALLBACK(Item::onReceived), raw);
  raw->signals.emplace_back(download, "failed", G_CALLBACK(Item::onFailed), raw);
  raw->signals.emplace_back(download, "finished", G_CALLBACK(Item::onFinished), raw);
  // The list takes ownership before refresh(), which walks the list to show the new row.
  m_items.push_back(std::move(item));
  refresh();
}

// Runs from a click on a button inside the row that it destroys; GObject keeps the button alive
// until the signal has been delivered.
void DownloadBar::dismiss(Item* item) {
  // Dismissing a running download cancels it: nothing would show it any more.
  item->signals.clear();
  if (item->state == Item::State::Running) webkit_download_cancel(item->download.get());
  item->removeTemporary();
  gtk_widget_destroy(item->row.get());
  // Frees the item, so `item` must not be used after this line.
  std::erase_if(m_items, [&](const std::unique_ptr<Item>& held) { return held.get() == item; });
  refresh();
}

void DownloadBar::refresh() {
  if (m_items.empty()) {
    gtk_widget_hide(m_box.get());
    return;
  }
  std::vector<bool> running;
  running.reserve(m_items.size());
  for (const auto& item : m_items) running.push_back(item->state == Item::State::Running);
  // Holds one flag for each item, in the same order. If 3 of 5 rows are to show, the loop hides
  // the other 2 and the label reports 2 folded downloads.
  const std::vector<bool> shown = shownDownloads(running);
  std::size_t folded = 0;
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    gtk_widget_set_visible(m_items[i]->row.get(), shown[i]);
    if (!shown[i]) ++folded;
  }
  gtk_label_set_text(GTK_LABEL(m_folded.get()), foldedDownloadsText(folded).c_str());
  gtk_widget_set_visible(m_folded.get(), folded > 0);
  gtk_widget_show(m_box.get());
}

}  // namespace wshell::gtk
