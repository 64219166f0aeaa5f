// The `resources` command family: close, which drops a resource of the
// caller's own table.
#pragma once

#include "shell/core/command.h"
#include "shell/core/families/resource_table.h"

namespace wshell {

class ResourcesFamily final : public CommandFamily {
 public:
  explicit ResourcesFamily(ResourceTable& table) : m_table(table) {}

  std::string_view name() const override { return "resources"; }
  std::optional<Reply> invoke(std::string_view command, Json&& json, const Caller& caller) override;

 private:
  ResourceTable& m_table;
};

}  // namespace wshell
