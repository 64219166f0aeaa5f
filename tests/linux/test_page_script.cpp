// The link-opening page script in the real engine: a web view of our own (on
// an Xvfb of our own) loads a page with a stand-in bridge that records calls,
// then the test clicks each element of the page and reads what happened.
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <string>

#include "shell/gtk/gobject_ptr.h"
#include "link_opening/link_opening_plugin.h"
#include "shell/core/json.h"
#include "support/own_display.h"
#include "support/web_view.h"

namespace {

using wshell::Json;
using wshell::gtk::GObjectPtr;

const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new wshell::test_support::OwnDisplay);

// Stands in for the bridge: records each call and refuses it, as the bridge
// would for a page it does not trust; the script must not care.
constexpr const char* kRecordingBridge = R"js(
window.__wshell__ = {
  calls: [],
  invoke: function (command, args) {
    this.calls.push({ command: command, args: args });
    return Promise.reject(new Error("refused"));
  },
};)js";

// Notes the document's ready state just before the page script runs.
constexpr const char* kNoteReadyState = "window.__wshell__.readyStateAtInstall = document.readyState;";

// Clicks every element with a data-case attribute and reports, per case, the
// calls it caused and whether the click's default action was cancelled. The
// listener on window comes last and cancels every click itself afterwards,
// so that no click navigates away while the cases run.
constexpr const char* kClickEveryCase = R"js(
(function () {
  var results = {};
  var cancelled = false;
  window.addEventListener("click", function (event) {
    cancelled = event.defaultPrevented;
    event.preventDefault();
  });
  document.querySelectorAll("[data-case]").forEach(function (element) {
    var before = window.__wshell__.calls.length;
    cancelled = null;
    element.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, view: window }));
    results[element.dataset.case] = { cancelled: cancelled, calls: window.__wshell__.calls.slice(before) };
  });
  return JSON.stringify({ readyStateAtInstall: window.__wshell__.readyStateAtInstall, results: results });
})())js";

constexpr const char* kPage = R"html(<!doctype html>
<html><body>
<a data-case="web" href="https://erp.example.com/orders/7" target="_blank">web</a>
<a href="http://erp.example.com/a b" target="_blank"><span><b data-case="inside">inside</b></span></a>
<a data-case="mail" href="mailto:buyer@example.com?subject=PO 7" target="_blank">mail</a>
<a data-case="phone" href="tel:01088886666" target="_blank">phone</a>
<a data-case="relative" href="/orders/8" target="_blank">relative</a>
<a data-case="same-window" href="https://erp.example.com/orders/9">same window</a>
<a data-case="named-window" href="https://erp.example.com/orders/10" target="report">named</a>
<a data-case="capitals" href="https://erp.example.com/orders/11" target="_BLANK">capitals</a>
<a data-case="no-href" target="_blank">no href</a>
<a data-case="empty-href" href="" target="_blank">empty href</a>
<a data-case="ftp" href="ftp://files.example.com/a" target="_blank">ftp</a>
<a data-case="script" href="javascript:void(0)" target="_blank">script</a>
<a data-case="file" href="file:///etc/hosts" target="_blank">file</a>
<button data-case="no-link">not a link</button>
</body></html>)html";

// Loads kPage into a web view that runs the bridge stand-in and the page
// script (injected at `when`), clicks every case and returns the report.
Json clickEveryCase(WebKitUserScriptInjectionTime when) {
  auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  const std::string script(qerp::linkOpeningPageScript());
  for (auto [source, time] : {std::pair{kRecordingBridge, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START},
                              std::pair{kNoteReadyState, when}, std::pair{script.c_str(), when}}) {
    WebKitUserScript* user = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, time, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), user);
    webkit_user_script_unref(user);
  }
  auto view = GObjectPtr<WebKitWebView>::share(WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content.get())));
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view.get()));
  gtk_widget_show_all(window);

  wshell::test_support::loadHtml(view.get(), kPage, "https://erp.example.com/login");
  const auto evaluation = wshell::test_support::runScript(view.get(), std::string("return (") + kClickEveryCase + ");");
  gtk_widget_destroy(window);
  EXPECT_EQ(evaluation.error, "");
  return evaluation.text.empty() ? Json() : Json::parse(evaluation.text);
}

Json opened(const std::string& path) {
  return {{"cancelled", true}, {"calls", Json::array({{{"command", "plugin:shell|open"}, {"args", {{"path", path}}}}})}};
}
const Json kUntouched = {{"cancelled", false}, {"calls", Json::array()}};

void expectEveryCase(const Json& report) {
  const Json& results = report.at("results");
  const struct {
    const char* name;
    Json outcome;
  } cases[] = {
      {"web", opened("https://erp.example.com/orders/7")},
      {"inside", opened("http://erp.example.com/a%20b")},  // the address as the page resolved it
      {"mail", opened("mailto:buyer@example.com?subject=PO%207")},
      {"phone", opened("tel:01088886666")},
      {"relative", opened("https://erp.example.com/orders/8")},
      {"same-window", kUntouched},
      {"named-window", kUntouched},
      {"capitals", kUntouched},
      {"no-href", kUntouched},
      {"empty-href", kUntouched},
      {"ftp", kUntouched},
      {"script", kUntouched},
      {"file", kUntouched},
      {"no-link", kUntouched},
  };
  for (const auto& [name, outcome] : cases) {
    EXPECT_EQ(results.at(name), outcome) << name;
  }
}

TEST(PageScript, InstalledWhileTheDocumentLoads) {
  const Json report = clickEveryCase(WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report.at("readyStateAtInstall"), "loading");  // so it waits for DOMContentLoaded
  expectEveryCase(report);
}

TEST(PageScript, InstalledAtOnceIntoALoadedDocument) {
  const Json report = clickEveryCase(WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END);
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report.at("readyStateAtInstall"), "interactive");
  expectEveryCase(report);
}

}  // namespace
