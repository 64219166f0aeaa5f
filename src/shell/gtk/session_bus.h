// The session bus as the tray and the diagnostics page ask it: connected
// only where one runs (never started for the asking), and whether a name on
// it has an owner.
#pragma once

#include <gio/gio.h>

#include "shell/core/result.h"
#include "shell/gtk/gobject_ptr.h"

namespace wshell::gtk {

// The bus, or why there is none.
Result<GObjectPtr<GDBusConnection>> connectSessionBus();
// Whether `name` has an owner on `bus`, asked within `timeoutMs`.
bool nameHasOwner(GDBusConnection* bus, const char* name, int timeoutMs);

}  // namespace wshell::gtk
