// Files dragged onto a page window, on WebView2: the web view stays the drag
// destination and hands drops to the page itself; a page script in the top
// document (dragReportScript) watches the same drag beside it and posts
// each step as a web message, which this tells the core's DragGate
// (user_services_base.h), with the dropped files as paths and positions in
// physical pixels of the window's client area; the gate says which the page
// hears as the window's drag events.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/core/events.h"
#include "shell/core/user_services.h"
#include "shell/core/user_services_base.h"
#include "shell/win32/webview2_com.h"

namespace wshell::win32 {

// The drag script, for the top document.
const wchar_t* dragReportScript();

class DropWatch {
 public:
  using Sink = DragGate::Sink;

  // `service` outlives the watch.
  DropWatch(const ServiceOrigin& service, Sink sink) : m_service(service), m_gate(std::move(sink)) {}

  // Stops reporting; used when the view goes.
  void disconnect() { m_gate.disconnect(); }
  // A new document in the top frame: no drag goes on over it.
  void documentChanged() { m_gate.pageChanged(); }
  // A web message of the top document; `corner` is the web view's top left
  // corner in the window's client area. Any message but a drag step is
  // left alone.
  void messageReceived(ICoreWebView2WebMessageReceivedEventArgs* args, POINT corner);

 private:
  const ServiceOrigin& m_service;
  DragGate m_gate;
};

}  // namespace wshell::win32
