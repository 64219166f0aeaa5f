// The `resources` command family: close, which drops a resource of the
// caller's own table.
#pragma once

#include "shell/core/command.h"
#include "shell/core/families/command_table.h"
#include "shell/core/families/resource_table.h"

namespace wshell {

class ResourcesFamily final : public BuiltinCommandFamily<BuiltinFamily::Resources> {
 public:
  explicit ResourcesFamily(ResourceTable& table) : m_table(table) {}

  std::optional<Reply> invoke(std::string_view command, Json&& json, const Caller& caller) override;

 private:
  ResourceTable& m_table;
};

}  // namespace wshell
