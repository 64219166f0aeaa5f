// Which document each web view shows, as the host knows it. A backend only
// reports what its engine tells: a document committed, the web process gone,
// the view closed. The ids, and the host's pageCommitted and pageGone that go
// with them, are worked out here, alike for every backend.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/core/command.h"

namespace wshell {

class PlatformHost;

// The host as an engine's parts reach it (its web views, its transport):
// the host while the engine lives, nothing after, so that a late report or
// call goes nowhere. Page ids are handed out here, once in a run each.
class HostLink {
 public:
  explicit HostLink(PlatformHost& host) : m_host(&host) {}
  // Null once the engine is gone.
  PlatformHost* host() const { return m_host; }
  void detach() { m_host = nullptr; }
  PageId nextPageId() { return ++m_lastPageId; }

 private:
  PlatformHost* m_host;
  PageId m_lastPageId = 0;
};

// What a web view says about itself to the bridge: its label, and the
// document it shows now.
struct WebviewIdentity {
  std::string label;
  // A new id each time the web view commits a new document (or its web
  // process ends), never reused within a run; 0 before the first document
  // and once the view has closed.
  PageId page = 0;
};

// One web view's documents.
class PageTrack {
 public:
  PageTrack(std::shared_ptr<HostLink> link, std::string label)
      : m_link(std::move(link)), m_identity{std::move(label), 0} {}

  const WebviewIdentity& identity() const { return m_identity; }
  const std::string& label() const { return m_identity.label; }
  PageId current() const { return m_identity.page; }
  const std::shared_ptr<HostLink>& link() const { return m_link; }

  // The view shows a new document: the one before is gone.
  void committed();
  // The web process ended and its document with it; the view shows nothing
  // the host knows until it commits again.
  void processGone();
  // The view is closed (or lost with its browser process): no document.
  void closed();

 private:
  void leave(PageId next);

  std::shared_ptr<HostLink> m_link;
  WebviewIdentity m_identity;
};

}  // namespace wshell
