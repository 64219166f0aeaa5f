// The download bar: a row per download below the web view, with its name and
// progress, then "打开 / Open" and "在文件夹中显示 / Show in folder", or why
// it failed; each row can be dismissed. It shows kShownDownloads rows at
// most (core/user_services.h says which) and folds the rest into one line,
// so that thirty downloads take no more room than three. It also saves the files: into the
// user's download folder under a clean name that clashes with nothing, by
// way of a hidden temporary file in the same folder that becomes the final
// name only when every byte has arrived, so a download that stops half-way
// (a failure, the window closing) never leaves a half file under the name
// the user will look for, and never replaces a file that was there.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/opener.h"
#include "shell/gtk/gobject_ptr.h"

namespace wshell::gtk {

class DownloadBar {
 public:
  explicit DownloadBar(SystemOpener& opener);
  // Downloads still running are cancelled and their temporary files removed.
  ~DownloadBar();
  DownloadBar(const DownloadBar&) = delete;
  DownloadBar& operator=(const DownloadBar&) = delete;

  GtkWidget* widget() const { return m_box.get(); }
  // Saved under `name` when given, else under the name the server suggests.
  void add(WebKitDownload* download, std::string_view name = {});

 private:
  struct Item;
  void dismiss(Item* item);
  void refresh();

  SystemOpener& m_opener;
  GObjectPtr<GtkWidget> m_box;
  GObjectPtr<GtkWidget> m_folded;  // "另有 N 个下载 / N more downloads"
  std::vector<std::unique_ptr<Item>> m_items;
};

// The folder downloads go to: the user's XDG download folder (created when
// missing), or the home folder when none is configured.
std::string downloadFolder();

}  // namespace wshell::gtk
