/*
 * Keeps resources in one map per page and takes their ids from a single counter shared by all
 * pages, with one mutex over both. A page's map appears with its first add and is erased with its
 * last close. Lookups hand out a shared_ptr, so a closed resource lives on until its last holder
 * lets go.
 */
#include "shell/core/families/resource_table.h"

namespace wshell {

ResourceId ResourceTable::add(PageId page, std::shared_ptr<Resource> resource) {
  const std::lock_guard lock(m_lock);
  const ResourceId id = m_next++;
  m_pages[page].emplace(id, std::move(resource));
  return id;
}

std::shared_ptr<Resource> ResourceTable::find(PageId page, ResourceId id) const {
  const std::lock_guard lock(m_lock);
  const auto table = m_pages.find(page);
  if (table == m_pages.end()) return nullptr;
  const auto found = table->second.find(id);
  return found == table->second.end() ? nullptr : found->second;
}

bool ResourceTable::close(PageId page, ResourceId id) {
  // Locals are destroyed in reverse order, so declaring this before the lock frees the mutex
  // first; a resource destructor that came back to the table would otherwise deadlock.
  std::shared_ptr<Resource> dropped;  // released after the lock
  const std::lock_guard lock(m_lock);
  const auto table = m_pages.find(page);
  if (table == m_pages.end()) return false;
  const auto found = table->second.find(id);
  if (found == table->second.end()) return false;
  dropped = std::move(found->second);
  table->second.erase(found);
  if (table->second.empty()) m_pages.erase(table);
  return true;
}

void ResourceTable::forgetPage(PageId page) {
  std::map<ResourceId, std::shared_ptr<Resource>> dropped;  // released after the lock
  const std::lock_guard lock(m_lock);
  const auto table = m_pages.find(page);
  if (table == m_pages.end()) return;
  dropped = std::move(table->second);
  m_pages.erase(table);
}

}  // namespace wshell
