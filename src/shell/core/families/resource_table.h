// What pages create through commands (images, and whatever later families
// add) lives here, in one table per page under numeric ids. A page reaches
// only its own table; a page's table goes when the page goes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "shell/core/args.h"
#include "shell/core/command.h"
#include "shell/core/resource.h"
#include "shell/core/result.h"

namespace wshell {

using ResourceId = std::uint64_t;

// Safe to use from any thread.
class ResourceTable {
 public:
  // Ids are never reused within a run, so a stale id never names another resource.
  ResourceId add(PageId page, std::shared_ptr<Resource> resource);
  // nullptr when `page` holds no resource `id`.
  std::shared_ptr<Resource> find(PageId page, ResourceId id) const;
  // Whether `page` held `id`.
  bool close(PageId page, ResourceId id);
  void forgetPage(PageId page);

 private:
  mutable std::mutex m_lock;
  std::map<PageId, std::map<ResourceId, std::shared_ptr<Resource>>> m_pages;
  ResourceId m_next = 1;
};

// The caller's resource of type T under the id in `key`; `kind` names T in
// the refusal ("an image").
template <class T>
Result<std::shared_ptr<T>> resourceArgument(const ResourceTable& table, const CommandArgs& args, std::string_view key,
                                            PageId page, std::string_view kind) {
  const std::uint64_t id = TRY(args.required<std::uint64_t>(key));
  std::shared_ptr<Resource> found = table.find(page, id);
  if (!found) return args.invalid(key, "unknown resource id " + std::to_string(id));
  std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(found);
  if (!typed) return args.invalid(key, "resource id " + std::to_string(id) + " is not " + std::string(kind));
  return typed;
}

}  // namespace wshell
