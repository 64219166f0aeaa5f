"""What a screen reader would read of the client: its accessibility tree over
AT-SPI, on the test's own session bus (the test runs under dbus-run-session,
and the client joins it: e2e.client_environment(..., session_bus=True)).
Waits are woken by the tree's own change events, each bounded by a deadline.
"""

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402 - the version is chosen first

import e2e_support as e2e  # noqa: E402

# The changes after which what the tree holds is read again.
EVENTS = ("object:children-changed", "object:text-changed", "object:state-changed", "object:property-change",
          "document:load-complete", "window:create", "window:activate")
# A tree deeper than this is not a page of ours; it stops a walk that loops.
MAX_DEPTH = 60


# Roles are compared as Atspi.Role values, which every at-spi version has;
# their names change (a push button is "button" from at-spi 2.56 on).
Role = Atspi.Role


class Node:
    """One accessible as read: its role (an Atspi.Role), name and text, and its
    children."""

    def __init__(self, accessible, role, name, text, children):
        self.accessible = accessible
        self.role = role
        self.name = name
        self.text = text
        self.children = children

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def find(self, predicate):
        return [node for node in self.walk() if predicate(node)]

    def all_text(self):
        """Every name and text in the tree, in document order, one per line."""
        return "\n".join(part for node in self.walk() for part in (node.name, node.text) if part)


def read(accessible, depth=0):
    try:
        role = accessible.get_role()
        name = accessible.get_name() or ""
        # Through the Text interface itself: from at-spi 2.56 on, the object
        # has a get_text() of its own that hides the interface's in Python.
        text_part = accessible.get_text_iface()
        text = Atspi.Text.get_text(text_part, 0, Atspi.Text.get_character_count(text_part)) if text_part else ""
        count = accessible.get_child_count() if depth < MAX_DEPTH else 0
    except GLib.Error:
        # Gone while being read (a menu closing, a page replaced).
        return Node(accessible, Role.INVALID, "", "", [])
    children = []
    for index in range(count):
        try:
            child = accessible.get_child_at_index(index)
        except GLib.Error:
            continue
        if child is not None:
            children.append(read(child, depth + 1))
    return Node(accessible, role, name, text or "", children)


def has_state(node, state):
    try:
        return node.accessible.get_state_set().contains(state)
    except GLib.Error:
        return False


def focused(node):
    return has_state(node, Atspi.StateType.FOCUSED)


def showing(node):
    return has_state(node, Atspi.StateType.SHOWING)


def sensitive(node):
    return has_state(node, Atspi.StateType.SENSITIVE)


def application(pid):
    """The accessible application of process `pid`, or None."""
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def tree(pid):
    app = application(pid)
    return read(app) if app is not None else Node(None, "none", "", "", [])


def wait_for(pid, predicate, seconds, what):
    """Reads the tree of process `pid` until `predicate(tree)` gives a true
    value, which it returns; read again whenever the tree reports a change."""
    deadline = e2e.Deadline(seconds)
    context = GLib.MainContext.default()
    changed = [True]

    def on_event(_event):
        changed[0] = True

    listener = Atspi.EventListener.new(on_event)
    for event in EVENTS:
        listener.register(event)
    last = None
    try:
        while True:
            if changed[0]:
                changed[0] = False
                # The cache may hold what a node was before the change.
                Atspi.get_desktop(0).clear_cache()
                last = tree(pid)
                found = predicate(last)
                if found:
                    return found
            try:
                left = deadline.left()
            except TimeoutError:
                raise AssertionError("timed out waiting for %s; the tree read:\n%s"
                                     % (what, last.all_text() if last else "")) from None
            # Woken by an event or by the deadline, whichever comes first.
            expired = []
            timer = GLib.timeout_add(int(left * 1000) + 1, lambda: expired.append(True))
            context.iteration(True)
            if not expired:
                GLib.source_remove(timer)
    finally:
        for event in EVENTS:
            listener.deregister(event)
