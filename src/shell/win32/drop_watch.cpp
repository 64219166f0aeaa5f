#include "shell/win32/drop_watch.h"

#include "shell/core/json.h"
#include "shell/win32/win32_text.h"

namespace wshell::win32 {
namespace {

// Files dragged onto the window from outside. WebView2 takes such a drag into
// the page itself while the controller's AllowExternalDrop is TRUE ("dragging
// objects from outside the bounds of webview2 and dropping into webview2 is
// allowed", the default), so that the page gets its ordinary HTML5 drops, and
// tells the host nothing of it. The host hears of it from this script in the
// top document, which watches the drag in the capture phase without taking
// it from the page, and posts each step as a web message; the dropped files
// travel as the DOM File objects themselves ("You can use this object to
// obtain the path of a File dropped on WebView2", ICoreWebView2File), so a
// path comes from the engine, never from text a page wrote. A drag that
// carries no files is the page's alone. Positions are the page's CSS pixels
// times devicePixelRatio: physical pixels from the web view's corner.
// The host's own OLE drop target is no alternative: the web view's window
// takes the drag before its parent does, and turning external drops off to
// reach the parent takes the HTML5 drops away from the page.
constexpr wchar_t kDragReportScript[] =
    LR"JS((() => {
  if (window !== window.top || !window.chrome || !window.chrome.webview) return;
  const host = window.chrome.webview;
  let depth = 0;
  let last = "";
  const carriesFiles = (event) =>
    !!event.dataTransfer && Array.prototype.indexOf.call(event.dataTransfer.types || [], "Files") >= 0;
  const report = (drag, event, files) => {
    const scale = window.devicePixelRatio || 1;
    const message = {wshellDrag: drag, x: Math.round(event.clientX * scale), y: Math.round(event.clientY * scale)};
    try {
      host.postMessageWithAdditionalObjects(message, files || []);
    } catch (e) {}
  };
  window.addEventListener("dragenter", (event) => {
    if (!carriesFiles(event)) return;
    if (depth++ === 0) {
      last = "";
      report("enter", event, event.dataTransfer.files);
    }
  }, true);
  window.addEventListener("dragover", (event) => {
    if (depth === 0) return;
    const where = event.clientX + "," + event.clientY;
    if (where === last) return;
    last = where;
    report("over", event);
  }, true);
  window.addEventListener("dragleave", (event) => {
    if (depth > 0 && --depth === 0) report("leave", event);
  }, true);
  window.addEventListener("drop", (event) => {
    if (depth === 0) return;
    depth = 0;
    report("drop", event, event.dataTransfer.files);
  }, true);
  // A file drag the page does not take is still the window's: after the
  // page's own handlers (bubbling, on the window) it is accepted, so that the
  // drop happens at all and the engine does not open the file in place of
  // the service.
  const takeUnclaimed = (event) => {
    if (carriesFiles(event) && !event.defaultPrevented) event.preventDefault();
  };
  window.addEventListener("dragover", takeUnclaimed);
  window.addEventListener("drop", takeUnclaimed);
})();)JS";

// The paths of the File objects that came with a web message, in order;
// "Entries in the collection can be `nullptr`" and other objects are skipped.
std::vector<std::string> droppedPaths(ICoreWebView2WebMessageReceivedEventArgs* args) {
  std::vector<std::string> paths;
  const auto withObjects =
      ComPtr<ICoreWebView2WebMessageReceivedEventArgs>::share(args).query<ICoreWebView2WebMessageReceivedEventArgs2>();
  ComPtr<ICoreWebView2ObjectCollectionView> objects;
  UINT32 count = 0;
  if (!withObjects || FAILED(withObjects->get_AdditionalObjects(objects.put())) || !objects ||
      FAILED(objects->get_Count(&count))) {
    return paths;
  }
  for (UINT32 i = 0; i < count; ++i) {
    ComPtr<IUnknown> object;
    if (FAILED(objects->GetValueAtIndex(i, object.put())) || !object) continue;
    const auto file = object.query<ICoreWebView2File>();
    TaskString path;
    if (file && SUCCEEDED(file->get_Path(path.put())) && !path.view().empty()) paths.push_back(toUtf8(path.view()));
  }
  return paths;
}

}  // namespace

const wchar_t* dragReportScript() { return kDragReportScript; }

// "the top-level document of the WebView runs `window.chrome.webview.postMessage`"
// (WebMessageReceived), so frames' messages never come here. The message's
// source is the page's address; the paths are the File objects' own, never
// text a page wrote.
void DropWatch::messageReceived(ICoreWebView2WebMessageReceivedEventArgs* args, POINT corner) {
  TaskString source;
  TaskString text;
  if (FAILED(args->get_Source(source.put())) || FAILED(args->get_WebMessageAsJson(text.put()))) return;
  const Json message = Json::parse(toUtf8(text.view()), nullptr, false);
  if (!message.is_object() || !message.contains("wshellDrag")) return;
  const Json& name = message["wshellDrag"];
  const Json& x = message.value("x", Json());
  const Json& y = message.value("y", Json());
  if (!name.is_string() || !x.is_number_integer() || !y.is_number_integer()) return;
  const auto step = dragStepNamed(name.get_ref<const std::string&>());
  if (!step) return;
  const PhysicalPosition position{static_cast<int>(x.get<std::int64_t>() + corner.x),
                                  static_cast<int>(y.get<std::int64_t>() + corner.y)};
  // The script reports drags that carry files alone; the engine shows their
  // File objects on the drop (and where it chooses, on the enter).
  const bool withFiles = *step == DragStep::Enter || *step == DragStep::Drop;
  m_gate.step(*step, m_service.requester(toUtf8(source.view())), Carries::Files,
              withFiles ? droppedPaths(args) : std::vector<std::string>{}, position);
}

}  // namespace wshell::win32
