// The bridge's access-control object for this program: the permission
// catalogue joined with the command access table expanded from the grant.
#pragma once

#include <memory>

#include "shell/core/access_table.h"

namespace qerp::access {

// One entry per command of the expanded grant, each with one grant per
// context of the capability (here: local), carrying its window and web-view
// patterns, compiled once. Throws FatalError on a pattern that does not compile.
wshell::CommandAccessTable buildCommandAccessTable();

wshell::AccessControl buildAccessControl();

}  // namespace qerp::access
