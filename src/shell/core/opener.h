// Asks the operating system to open a link: with the user's default handler
// for it, or with a named program given the link as its single argument.
// One implementation per platform; failures carry the system's error text.
#pragma once

#include <memory>
#include <string>

#include "shell/core/result.h"

namespace wshell {

class SystemOpener {
 public:
  virtual ~SystemOpener() = default;
  virtual Result<void> openWithDefault(const std::string& path) = 0;
  virtual Result<void> openWith(const std::string& program, const std::string& path) = 0;
};

}  // namespace wshell
