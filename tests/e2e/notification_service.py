#!/usr/bin/python3
"""A desktop notification service of the test's own: owns
org.freedesktop.Notifications on the session bus it is started on (a private
one, from dbus-run-session) and writes every notification it is asked to show
as one JSON line to standard output: {"event": "notify", "id", "app", "icon",
"summary", "body", "actions", "hints" (those of text or
number), "image" (whether it carries image data)}; every other call as
{"event": "call", "method", "sender"}. The first line is {"event": "ready"}
once the name is owned. A line "click ID" on standard input answers as a
user's click on notification ID would (ActionInvoked "default").
"""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402 - the version is chosen first

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
INTERFACE = """
<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/><arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface></node>
"""


def emit(record):
    sys.stdout.write(json.dumps(record, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def main():
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    ids = iter(range(1, 1 << 31))

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method != "Notify":
            emit({"event": "call", "method": method, "sender": sender})
        if method == "Notify":
            app, _replaces, icon, summary, body, actions, hints, _timeout = parameters.unpack()
            number = next(ids)
            emit({"event": "notify", "id": number, "sender": sender, "app": app, "icon": icon,
                  "summary": summary, "body": body, "actions": actions,
                  "hints": {key: value for key, value in hints.items() if isinstance(value, (str, int))},
                  "image": "image-data" in hints or "image_data" in hints})
            invocation.return_value(GLib.Variant("(u)", (number,)))
        elif method == "CloseNotification":
            invocation.return_value(None)
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        else:
            invocation.return_value(GLib.Variant("(ssss)", ("test", "e2e", "1", "1.2")))

    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    bus.register_object(PATH, node.interfaces[0], on_call, None, None)

    def on_input(channel, _condition):
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if len(words) == 2 and words[0] == "click":
            bus.emit_signal(None, PATH, NAME, "ActionInvoked", GLib.Variant("(us)", (int(words[1]), "default")))
            bus.flush_sync(None)
            emit({"event": "clicked", "id": int(words[1])})
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                      on_input)
    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: emit({"event": "ready"}), lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
