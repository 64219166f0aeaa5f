// Page ids worked out once for every backend (page_track.h).
#include "shell/core/page_track.h"

#include <utility>

#include "shell/core/platform.h"

namespace wshell {

void PageTrack::committed() {
  leave(m_link->nextPageId());
  if (PlatformHost* host = m_link->host()) host->pageCommitted(m_identity.label, m_identity.page);
}

// The document is gone with its process; a reload commits a new one.
void PageTrack::processGone() { leave(m_link->nextPageId()); }

void PageTrack::closed() { leave(0); }

void PageTrack::leave(PageId next) {
  const PageId previous = std::exchange(m_identity.page, next);
  if (previous == 0) return;
  if (PlatformHost* host = m_link->host()) host->pageGone(previous);
}

}  // namespace wshell
