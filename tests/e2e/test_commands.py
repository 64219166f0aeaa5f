#!/usr/bin/python3
"""End-to-end cases of the built-in command families through the real bridge:
the real client, its main window under an Xvfb of its own, pages of the HTTPS
stand-in that run the test's scripts (the stand-in's driven pages). Replies are
checked against what X, the environment and the build say from outside. One
case per invocation (one CTest entry each).

usage: test_commands.py CASE --client EXE --cert PEM --key PEM --start-url URL
                        --identifier ID --name NAME --version VERSION
                        --icon ICO --devtools on|off
"""

import json
import os
import select
import ssl
import struct
import subprocess
import sys
import time
import urllib.request
import zlib
from contextlib import contextmanager
from urllib.parse import urlsplit

from Xlib import X

import e2e_support as e2e

CLOSE_LINE = "窗口关闭请求\n".encode("utf-8")
FINAL_TITLE = "Quillmere进销存"
CLOSE_EVENT = "wshell://close-requested"
# A close request this soon after a vetoed one closes the window anyway.
INSISTENCE_SECONDS = 3


class CommandFailed(Exception):
    """A command's failure text, as the page received it."""


class Session:
    """One run of the client whose start page is a driven page named "login"."""

    def __init__(self, args, server, screen, client, window, home):
        self.args = args
        self.server = server
        self.screen = screen
        self.client = client
        self.window = window
        self.home = home
        self._stdout = b""
        parts = urlsplit(args.start_url)
        self.origin = "%s://%s" % (parts.scheme, parts.netloc)
        self.tls = ssl.create_default_context(cafile=args.cert)

    def send(self, page, code):
        """Queues `code` for the driven page `page`; gives the job's id."""
        request = urllib.request.Request("%s/_control/run?name=%s" % (self.origin, page), data=code.encode(),
                                         method="POST")
        with urllib.request.urlopen(request, context=self.tls, timeout=30) as response:
            return json.load(response)["id"]

    def run(self, page, code, seconds=60):
        """Runs `code` (the body of an async function of `driver`) in `page`;
        gives its value or raises CommandFailed with the page's error text."""
        job = self.send(page, code)
        result = self.server.wait_for(lambda e: e["event"] == "result" and e.get("id") == job, seconds,
                                      "the outcome of script %d in page %s" % (job, page))
        if not result["ok"]:
            raise CommandFailed(result["error"])
        return result["value"]

    def call(self, command, args=None, page="login"):
        return self.run(page, "return await driver.invoke(%s, %s);" % (json.dumps(command), json.dumps(args or {})))

    def failure(self, command, args=None, page="login"):
        try:
            value = self.call(command, args, page)
        except CommandFailed as failed:
            return str(failed)
        raise AssertionError("%s answered %r instead of failing" % (command, value))

    def until_event(self, event, count=1, page="login"):
        """Waits until `page` has received `count` of `event`; gives those it received."""
        return self.run(page, "return await driver.until(function (e) { return e.event == '%s'; }, %d);"
                        % (event, count))

    def configure(self, event, **geometry):
        """Changes the window's geometry as a window manager would; gives what
        the page then received of `event`."""
        self.window.configure(**geometry)
        self.screen.display.sync()
        return self.until_event(event)

    def navigate(self, page, to):
        """Sends the driven page `page` to the driven page `to` and waits until it runs."""
        seen = len(self.server.events)
        self.send(page, "setTimeout(function () { location.assign('/driver?name=%s'); }, 0);" % to)
        wait_for_driver(self.server, to, seen)

    def close_lines(self, count, seconds=60):
        """Waits until the client has written `count` close lines; gives all it wrote."""
        deadline = e2e.Deadline(seconds)
        fd = self.client.stdout.fileno()
        try:
            while self._stdout.count(CLOSE_LINE) < count:
                ready, _, _ = select.select([fd], [], [], deadline.left())
                chunk = os.read(fd, 4096) if ready else b""
                if not chunk:
                    raise AssertionError("the client's output ended at %r" % self._stdout)
                self._stdout += chunk
        except TimeoutError:
            raise AssertionError("expected %d close lines, got %r" % (count, self._stdout)) from None
        return self._stdout

    def finish(self, lines):
        """Asks the window to close and checks an ordinary exit after `lines` close lines in all."""
        code, out, err = e2e.close_and_collect(self.screen, self.window, self.client)
        self._stdout += out
        err = err.decode(errors="replace")
        assert code == 0, "exit code %d, stderr: %s" % (code, err)
        assert self._stdout == CLOSE_LINE * lines, self._stdout


def wait_for_driver(server, name, start=0):
    return server.wait_for(lambda e: e["event"] == "driver-ready" and e.get("name") == name, 60,
                           "the driven page %s to run" % name, start)


@contextmanager
def session(args, prepare_home=None, session_bus=False):
    with e2e.home_folder() as home, e2e.xvfb() as display, e2e.standin(args.cert, args.key) as server:
        if prepare_home:
            prepare_home(home)
        screen = e2e.Screen(display)
        drive(args)
        client = subprocess.Popen([args.client], env=e2e.client_environment(display, home, session_bus), cwd=home,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            window = screen.wait_for_mapped_window()
            wait_for_driver(server, "login")
            yield Session(args, server, screen, client, window, home)
        finally:
            if client.poll() is None:
                client.kill()
                client.wait()
            screen.close()


def drive(args):
    """Turns the stand-in's start page into a driven page."""
    parts = urlsplit(args.start_url)
    request = urllib.request.Request("%s://%s/_control/drive" % (parts.scheme, parts.netloc), data=b"",
                                     method="POST")
    urllib.request.urlopen(request, context=ssl.create_default_context(cafile=args.cert), timeout=30).close()


def size(width, height):
    return {"width": width, "height": height}


def position(x, y):
    return {"x": x, "y": y}


def invalid(key, command, reason):
    return "invalid args `%s` for command `%s`: %s" % (key, command, reason)


def check_errors(s, table):
    for command, arguments, expected in table:
        text = s.failure(command, arguments)
        assert text == expected, "%s %s: %r" % (command, arguments, text)


def xrandr_monitor_names(screen):
    monitors = screen.root.xrandr_get_monitors().monitors
    return [screen.display.get_atom_name(monitor.name) for monitor in monitors]


# --- window ---------------------------------------------------------------

def case_window(args):
    with session(args) as s:
        s.screen.wait_for_property(s.window, "_NET_WM_NAME", FINAL_TITLE)
        x, y, width, height = s.screen.root_position(s.window)
        screen_width, screen_height = e2e.SCREEN
        names = xrandr_monitor_names(s.screen)
        assert len(names) == 1, names
        monitor = {"name": names[0], "position": position(0, 0), "size": size(screen_width, screen_height),
                   "workArea": {"position": position(0, 0), "size": size(screen_width, screen_height)},
                   "scaleFactor": 1.0}

        # The pointer, moved from outside.
        s.screen.root.warp_pointer(123, 456)
        s.screen.display.sync()
        focused = s.screen.display.get_input_focus().focus == s.window

        expected = {
            "get_all_windows": ["main"],
            "title": FINAL_TITLE,
            "scale_factor": 1.0,
            "inner_size": size(width, height),
            "inner_position": position(x, y),
            # No window manager draws a frame here: the frame is the window.
            "outer_size": size(width, height),
            "outer_position": position(x, y),
            "available_monitors": [monitor],
            "primary_monitor": monitor,
            "current_monitor": monitor,
            "cursor_position": position(123, 456),
            "theme": "light",
            "is_focused": focused,
            "is_visible": True,
            "is_decorated": True,
            "is_resizable": True,
            "is_maximizable": True,
            "is_minimizable": True,
            "is_closable": True,
            "is_enabled": True,
            "is_fullscreen": False,
            "is_minimized": False,
            "is_maximized": False,
            "is_always_on_top": False,
        }
        for command, value in expected.items():
            answer = s.call("plugin:window|" + command)
            assert answer == value, "%s: %r, expected %r" % (command, answer, value)
        assert s.call("plugin:window|inner_size", {"label": "main"}) == size(width, height)
        assert focused, "the main window does not have the input focus"

        for point, found in [((0, 0), monitor), ((screen_width - 1, screen_height - 1), monitor),
                             ((screen_width, 0), None), ((-1, 5), None)]:
            answer = s.call("plugin:window|monitor_from_point", {"x": point[0], "y": point[1]})
            assert answer == found, "monitor_from_point %s: %r" % (point, answer)

        check_errors(s, [
            ("plugin:window|inner_size", {"label": "other"},
             invalid("label", "inner_size", "no window labelled `other`")),
            ("plugin:window|is_visible", {"label": "Main"},
             invalid("label", "is_visible", "no window labelled `Main`")),
            ("plugin:window|title", {"label": 1},
             invalid("label", "title", "invalid type: integer `1`, expected a string")),
            ("plugin:window|monitor_from_point", {"y": 1},
             invalid("x", "monitor_from_point", "command monitor_from_point missing required key x")),
            ("plugin:window|monitor_from_point", {"x": "left", "y": 1},
             invalid("x", "monitor_from_point", 'invalid type: string "left", expected f64')),
        ])
        s.finish(1)


def case_window_maximize(args):
    """internal_toggle_maximize asks the window manager (here: the test) to
    maximise the window, and to restore it once the window is maximised."""
    with session(args) as s:
        state = s.screen.atom("_NET_WM_STATE")
        vertical = s.screen.atom("_NET_WM_STATE_MAXIMIZED_VERT")
        horizontal = s.screen.atom("_NET_WM_STATE_MAXIMIZED_HORZ")

        def state_request():
            deadline = e2e.Deadline(60)
            while True:
                event = s.screen.next_event(deadline)
                if event.type == X.ClientMessage and event.window == s.window and event.client_type == state:
                    action, first, second = event.data[1][:3]
                    return action, {first, second}

        s.run("login", "await driver.listen('wshell://resize');")
        assert s.call("plugin:window|internal_toggle_maximize") is None
        assert state_request() == (1, {vertical, horizontal})  # _NET_WM_STATE_ADD

        # What a window manager does next: mark the window maximised and
        # give it the screen.
        s.window.change_property(state, s.screen.atom("ATOM"), 32, [vertical, horizontal])
        resized = s.configure("wshell://resize", x=0, y=0, width=e2e.SCREEN[0], height=e2e.SCREEN[1])
        assert resized[0]["payload"] == size(*e2e.SCREEN), resized
        assert s.call("plugin:window|is_maximized") is True

        assert s.call("plugin:window|internal_toggle_maximize") is None
        assert state_request() == (0, {vertical, horizontal})  # _NET_WM_STATE_REMOVE
        s.finish(1)


# --- webview --------------------------------------------------------------

def case_webview(args):
    with session(args) as s:
        _, _, width, height = s.screen.root_position(s.window)
        assert s.call("plugin:webview|get_all_webviews") == [{"label": "main", "windowLabel": "main"}]
        assert s.call("plugin:webview|webview_size") == size(width, height)
        assert s.call("plugin:webview|webview_position") == position(0, 0)
        assert s.call("plugin:webview|webview_size", {"label": "main"}) == size(width, height)
        check_errors(s, [
            ("plugin:webview|webview_size", {"label": "other"},
             invalid("label", "webview_size", "no webview labelled `other`")),
            ("plugin:webview|internal_toggle_devtools", {"label": "other"},
             invalid("label", "internal_toggle_devtools", "no webview labelled `other`")),
            ("plugin:webview|webview_position", {"label": False},
             invalid("label", "webview_position", "invalid type: boolean `false`, expected a string")),
        ])

        # The developer tools open docked in the web view, which leaves the
        # page less room; a second call closes them. Only builds that have
        # developer tools open them.
        toggle = """
            var resized = new Promise(function (done) { addEventListener('resize', done, {once: true}); });
            await driver.invoke('plugin:webview|internal_toggle_devtools');
            %s
            return [innerWidth, innerHeight];"""
        if args.devtools == "on":
            width_left, height_left = s.run("login", toggle % "await resized;")
            assert width_left == width and height_left < height, (width_left, height_left)
            assert s.run("login", toggle % "await resized;") == [width, height]
        else:
            assert s.run("login", toggle % "await driver.invoke('plugin:webview|webview_size');") == [width, height]
        s.finish(1)


# --- app ------------------------------------------------------------------

def case_app(args):
    with session(args) as s:
        assert s.call("plugin:app|version") == args.version
        assert s.call("plugin:app|name") == args.name
        assert s.call("plugin:app|identifier") == args.identifier
        # Run from the build tree, not installed by a package.
        assert s.call("plugin:app|bundle_type") is None
        shell_version = s.call("plugin:app|wshell_version")
        assert [part.isdigit() for part in shell_version.split(".")] == [True] * 3, shell_version

        assert s.call("plugin:app|register_listener", {"event": "app:resumed", "handler": 7}) is None
        assert s.call("plugin:app|remove_listener", {"event": "app:resumed", "handler": 7}) is None
        check_errors(s, [
            ("plugin:app|register_listener", {"event": "app resumed", "handler": 7},
             invalid("event", "register_listener", "invalid event name `app resumed`: use one or more ASCII "
                                                   "letters, digits, `-`, `/`, `:` and `_`")),
            ("plugin:app|register_listener", {"event": "app:resumed"},
             invalid("handler", "register_listener", "command register_listener missing required key handler")),
        ])
        s.finish(1)


# --- event ----------------------------------------------------------------

def case_event_window(args):
    """Window events reach the listening page with the window's new geometry,
    as X reports it."""
    with session(args) as s:
        s.run("login", "await driver.listen('wshell://resize'); await driver.listen('wshell://move');")

        resized = s.configure("wshell://resize", width=900, height=700)
        _, _, width, height = s.screen.root_position(s.window)
        assert (width, height) == (900, 700)
        assert resized[0]["payload"] == size(900, 700), resized
        assert s.call("plugin:window|inner_size") == size(900, 700)

        moved = s.configure("wshell://move", x=40, y=30)
        x, y, _, _ = s.screen.root_position(s.window)
        assert (x, y) == (40, 30)
        assert moved[0]["payload"] == position(40, 30), moved
        assert s.call("plugin:window|inner_position") == position(40, 30)
        s.finish(1)


def case_event_emit(args):
    with session(args) as s:
        first = s.run("login", "return await driver.listen('order:saved', 'first');")
        second = s.run("login", "return await driver.listen('order:saved', 'second');")
        assert first != second

        received = s.run("login", """
            await driver.invoke('plugin:event|emit', {event: 'order:saved', payload: {n: 1}});
            return await driver.until(function (e) { return e.payload && e.payload.n == 1; }, 2);""")
        assert [(e["listener"], e["event"], e["id"], e["payload"]) for e in received] == [
            ("first", "order:saved", first, {"n": 1}), ("second", "order:saved", second, {"n": 1})], received

        # emit_to reaches the pages of its target only: an event to another
        # label never arrives, though the next one to this window does.
        received = s.run("login", """
            await driver.invoke('plugin:event|emit_to', {target: 'elsewhere', event: 'order:saved', payload: {n: 2}});
            await driver.invoke('plugin:event|emit_to', {target: 'main', event: 'order:saved', payload: {n: 3}});
            await driver.until(function (e) { return e.payload && e.payload.n == 3; }, 2);
            return driver.received.map(function (e) { return e.payload.n; });""")
        assert received == [1, 1, 3, 3], received

        # An event without listeners reaches no one; the unlistened one stops.
        received = s.run("login", """
            await driver.invoke('plugin:event|unlisten', {event: 'order:saved', eventId: %d});
            await driver.invoke('plugin:event|emit', {event: 'order:deleted', payload: {n: 4}});
            await driver.invoke('plugin:event|emit', {event: 'order:saved', payload: {n: 5}});
            await driver.until(function (e) { return e.payload.n == 5; });
            return driver.received.slice(4);""" % first)
        assert [(e["listener"], e["payload"]) for e in received] == [("second", {"n": 5})], received

        check_errors(s, [
            ("plugin:event|listen", {"event": "order saved", "handler": 1},
             invalid("event", "listen", "invalid event name `order saved`: use one or more ASCII letters, digits, "
                                        "`-`, `/`, `:` and `_`")),
            ("plugin:event|listen", {"event": "order:saved"},
             invalid("handler", "listen", "command listen missing required key handler")),
            ("plugin:event|emit_to", {"event": "order:saved"},
             invalid("target", "emit_to", "command emit_to missing required key target")),
            ("plugin:event|unlisten", {"event": "order:saved", "eventId": "x"},
             invalid("eventId", "unlisten", 'invalid type: string "x", expected u64')),
        ])
        s.finish(1)


def outwait_insistence():
    """Lets the time in which a close request would override the last veto
    pass. The rule is about time itself: there is nothing else to await."""
    time.sleep(INSISTENCE_SECONDS + 0.5)


def case_event_close_veto(args):
    """A page that listens for the close request keeps its window open; the
    close line is written for every request all the same. Requests more than
    3 s apart are each vetoed (a nearer one would close the window: see
    event-close-insist)."""
    with session(args) as s:
        listener = s.run("login", "return await driver.listen('%s');" % CLOSE_EVENT)
        for count in (1, 2):
            if count > 1:
                outwait_insistence()
            s.screen.request_close(s.window)
            assert s.close_lines(count) == CLOSE_LINE * count
            received = s.until_event(CLOSE_EVENT, count)
            assert [(e["id"], e["payload"]) for e in received] == [(listener, None)] * count, received
        assert s.window.get_attributes().map_state == X.IsViewable
        assert s.client.poll() is None

        s.run("login", "await driver.invoke('plugin:event|unlisten', {event: '%s', eventId: %d});"
              % (CLOSE_EVENT, listener))
        # So that it is the unlisten, not the user's insistence, that lets the window close.
        outwait_insistence()
        s.finish(3)


def case_event_close_insist(args):
    """The user insists: a second close request soon after a vetoed one closes
    the window, though the page still listens."""
    with session(args) as s:
        s.run("login", "await driver.listen('%s');" % CLOSE_EVENT)
        s.screen.request_close(s.window)
        assert s.close_lines(1) == CLOSE_LINE
        # A call answered on the loop comes after the request's handling: the
        # window was kept.
        assert s.call("plugin:window|is_visible") is True
        assert s.window.get_attributes().map_state == X.IsViewable
        assert s.client.poll() is None
        s.finish(2)


def case_event_page_goes(args):
    """What a page registered goes with it: after it has navigated away, its
    close listener vetoes nothing and its images are out of reach."""
    with session(args) as s:
        s.run("login", "await driver.listen('%s');" % CLOSE_EVENT)
        rid = s.call("plugin:image|new", {"rgba": [1, 2, 3, 4], "width": 1, "height": 1})
        s.navigate("login", "next")
        assert s.failure("plugin:image|size", {"rid": rid}, page="next") == \
            invalid("rid", "size", "unknown resource id %d" % rid)
        assert s.failure("plugin:resources|close", {"rid": rid}, page="next") == \
            invalid("rid", "close", "unknown resource id %d" % rid)
        s.finish(1)


# --- path -----------------------------------------------------------------

def write_user_dirs(home):
    config = os.path.join(home, "config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "user-dirs.dirs"), "w") as dirs:
        dirs.write('XDG_DOWNLOAD_DIR="$HOME/Fetched"\nXDG_DOCUMENTS_DIR="$HOME/Papers"\n')


def case_path(args):
    with session(args, prepare_home=write_user_dirs) as s:
        home, ident = s.home, args.identifier
        folders = {
            "home": home,
            "config": home + "/config",
            "cache": home + "/cache",
            "data": home + "/data",
            "localData": home + "/data",
            "runtime": home + "/runtime",
            "temp": os.environ.get("TMPDIR") or "/tmp",
            "font": home + "/data/fonts",
            "download": home + "/Fetched",
            "document": home + "/Papers",
            "appConfig": "%s/config/%s" % (home, ident),
            "appCache": "%s/cache/%s" % (home, ident),
            "appData": "%s/data/%s" % (home, ident),
            "appLocalData": "%s/data/%s" % (home, ident),
            "appLog": "%s/data/%s/logs" % (home, ident),
        }
        for directory, folder in folders.items():
            answer = s.call("plugin:path|resolve_directory", {"directory": directory})
            assert answer == folder, "%s: %r, expected %r" % (directory, answer, folder)
        assert s.call("plugin:path|resolve_directory", {"directory": "appConfig", "path": "orders/export.csv"}) == \
            "%s/config/%s/orders/export.csv" % (home, ident)

        pure = [
            ("normalize", {"path": "/a//b/../c/."}, "/a/c"),
            ("join", {"paths": ["a", "", "b/../c"]}, "a/c"),
            ("dirname", {"path": "/a/b/"}, "/a"),
            ("extname", {"path": "report.xlsx"}, ".xlsx"),
            ("basename", {"path": "/a/b.txt", "ext": ".txt"}, "b"),
            ("is_absolute", {"path": "/x"}, True),
            ("is_absolute", {"path": "x"}, False),
            # The current folder is the client's own, as the test started it.
            ("resolve", {"paths": ["sub", "x"]}, home + "/sub/x"),
            ("resolve", {"paths": ["sub", "/abs", "y"]}, "/abs/y"),
        ]
        for command, arguments, value in pure:
            answer = s.call("plugin:path|" + command, arguments)
            assert answer == value, "%s %s: %r" % (command, arguments, answer)

        assert s.failure("plugin:path|resolve_directory", {"directory": "nowhere"}).startswith(
            invalid("directory", "resolve_directory", "unknown folder `nowhere`, expected one of "))
        check_errors(s, [
            ("plugin:path|resolve_directory", {"directory": "video"}, "the folder `video` is not set up for this user"),
            ("plugin:path|normalize", {}, invalid("path", "normalize", "command normalize missing required key path")),
            ("plugin:path|join", {"paths": "a"}, invalid("paths", "join", 'invalid type: string "a", expected a sequence')),
        ])
        s.finish(1)


# --- image and resources ---------------------------------------------------

def largest_icon_entry(path):
    """(width, height) of the largest image an ICO file lists (0 meaning 256)."""
    with open(path, "rb") as icon:
        data = icon.read()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    sizes = []
    for index in range(count):
        width, height = struct.unpack_from("<BB", data, 6 + 16 * index)
        sizes.append((width or 256, height or 256))
    return max(sizes, key=lambda wh: wh[0] * wh[1])


def case_image(args):
    with session(args) as s:
        pixels = [255, 0, 0, 255, 0, 255, 0, 128]
        rid = s.call("plugin:image|new", {"rgba": pixels, "width": 2, "height": 1})
        assert s.call("plugin:image|rgba", {"rid": rid}) == pixels
        assert s.call("plugin:image|size", {"rid": rid}) == size(2, 1)

        # The application's own icon file, as bytes and by path.
        with open(args.icon, "rb") as icon:
            icon_bytes = list(icon.read())
        decoded = s.run("login", """
            var fromBytes = await driver.invoke('plugin:image|from_bytes', {bytes: %s});
            var fromPath = await driver.invoke('plugin:image|from_path', {path: %s});
            var a = await driver.invoke('plugin:image|rgba', {rid: fromBytes});
            var b = await driver.invoke('plugin:image|rgba', {rid: fromPath});
            return {size: await driver.invoke('plugin:image|size', {rid: fromBytes}),
                    pathSize: await driver.invoke('plugin:image|size', {rid: fromPath}),
                    length: a.length, same: a.length == b.length && a.every(function (v, i) { return v == b[i]; }),
                    opaque: a.some(function (v, i) { return i %% 4 == 3 && v == 255; })};""" % (
            json.dumps(icon_bytes), json.dumps(args.icon)))
        width, height = largest_icon_entry(args.icon)
        assert decoded["size"] == size(width, height) == decoded["pathSize"], decoded
        assert decoded["length"] == width * height * 4 and decoded["same"] and decoded["opaque"], decoded

        assert s.call("plugin:resources|close", {"rid": rid}) is None
        check_errors(s, [
            ("plugin:image|rgba", {"rid": rid}, invalid("rid", "rgba", "unknown resource id %d" % rid)),
            ("plugin:resources|close", {"rid": rid}, invalid("rid", "close", "unknown resource id %d" % rid)),
            ("plugin:image|size", {"rid": "1"}, invalid("rid", "size", 'invalid type: string "1", expected u64')),
            ("plugin:image|new", {"rgba": [1, 2, 3], "width": 1, "height": 1},
             invalid("rgba", "new", "expected 4 bytes (width x height x 4), found 3")),
            ("plugin:image|from_bytes", {"bytes": [1, 2, 3, 4]},
             "unsupported image format: expected the bytes of a PNG, ICO, JPEG, GIF or BMP file"),
        ])
        missing = os.path.join(s.home, "missing.png")
        assert s.failure("plugin:image|from_path", {"path": missing}).startswith("cannot read `%s`: " % missing)
        s.finish(1)


def decompression_bomb(width, height):
    """A grey PNG file of `width` x `height` black pixels, every row there:
    ~100 KB that decode to 100 MB (300 MB as the decoder's RGB)."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    packer = zlib.compressobj(9)
    row = b"\0" * (1 + width)
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))


# How much the client's peak memory may grow while it refuses the bomb: the
# call's own arguments and the engine's copies of its body (well under 10 MiB
# for a 100 KB file), with room to spare. Decoding it would take 300 MB.
BOMB_PEAK_GROWTH_KIB = 64 * 1024


def case_image_bomb(args):
    """A decompression bomb is refused on its header: the client's peak
    memory hardly moves."""
    bomb = decompression_bomb(10000, 10000)
    assert len(bomb) < 200 * 1024, len(bomb)
    too_large = "the image is too large: 10000 x 10000 pixels (at most 33554432)"
    with session(args) as s:
        path = os.path.join(s.home, "bomb.png")
        with open(path, "wb") as out:
            out.write(bomb)
        for command, arguments in [("plugin:image|from_bytes", {"bytes": list(bomb)}),
                                   ("plugin:image|from_path", {"path": path})]:
            # Writing 5 resets the peak (VmHWM) to what the process holds now.
            with open("/proc/%d/clear_refs" % s.client.pid, "w") as refs:
                refs.write("5")
            before = e2e.memory_kib(s.client.pid, "VmRSS")
            assert s.failure(command, arguments) == too_large
            growth = e2e.memory_kib(s.client.pid, "VmHWM") - before
            assert growth < BOMB_PEAK_GROWTH_KIB, "%s: the peak grew by %d KiB" % (command, growth)
        # The page goes on: an image within the budget is made as before.
        rid = s.call("plugin:image|new", {"rgba": [1, 2, 3, 4], "width": 1, "height": 1})
        assert s.call("plugin:image|size", {"rid": rid}) == size(1, 1)
        s.finish(1)


# --- menu and tray -----------------------------------------------------------

MENU_EVENT = "wshell://menu-event"


def case_menu(args):
    """A menu with a submenu, a check item and a predefined item reads back;
    as the window menu it takes its height above the web view; its
    accelerators, pressed on the window, reach the page once each."""
    with session(args) as s:
        rid = s.run("login", """
            const make = async function (args) { return (await driver.invoke('plugin:menu|new', args)).rid; };
            const order = await make({kind: 'MenuItem', id: 'new-order', text: 'New order',
                                      accelerator: 'CmdOrCtrl+Shift+N'});
            const wrap = await make({kind: 'Check', id: 'wrap', text: 'Wrap', accelerator: 'Ctrl+Shift+L'});
            const copy = await make({kind: 'Predefined', item: 'Copy'});
            const orders = await make({kind: 'Submenu', id: 'orders', text: 'Orders', items: [order, wrap]});
            const bar = await make({kind: 'Menu', id: 'bar', items: [orders]});
            await driver.invoke('plugin:menu|append', {rid: orders, items: [copy]});
            return {order: order, wrap: wrap, copy: copy, orders: orders, bar: bar};""")

        def item(name, kind, id_=None):
            return {"rid": rid[name], "id": id_ or name, "kind": kind}
        assert s.call("plugin:menu|items", {"rid": rid["bar"]}) == [item("orders", "Submenu")]
        assert s.call("plugin:menu|items", {"rid": rid["orders"]}) == [
            item("order", "MenuItem", "new-order"), item("wrap", "Check"),
            item("copy", "Predefined", str(rid["copy"]))]
        assert s.call("plugin:menu|get", {"rid": rid["bar"], "id": "wrap"}) == item("wrap", "Check")
        assert s.call("plugin:menu|text", {"rid": rid["copy"]}) == "Copy"
        assert s.call("plugin:menu|set_text", {"rid": rid["order"], "text": "New sales order"}) is None
        assert s.call("plugin:menu|text", {"rid": rid["order"]}) == "New sales order"
        for enabled in (False, True):
            s.call("plugin:menu|set_enabled", {"rid": rid["order"], "enabled": enabled})
            assert s.call("plugin:menu|is_enabled", {"rid": rid["order"]}) is enabled
        s.call("plugin:menu|set_checked", {"rid": rid["wrap"], "checked": True})
        assert s.call("plugin:menu|is_checked", {"rid": rid["wrap"]}) is True

        # The bar goes above the web view: the window keeps its size, the web
        # view loses the bar's height and starts below it.
        window_before = s.call("plugin:window|inner_size")
        view_before = s.call("plugin:webview|webview_size")
        s.run("login", """
            const resized = new Promise(function (resolve) { addEventListener('resize', resolve, {once: true}); });
            await driver.invoke('plugin:menu|set_as_window_menu', {rid: %d});
            await resized;""" % rid["bar"])
        view_after = s.call("plugin:webview|webview_size")
        bar_height = view_before["height"] - view_after["height"]
        assert bar_height > 0 and view_after["width"] == view_before["width"], (view_before, view_after)
        assert s.call("plugin:window|inner_size") == window_before
        assert s.call("plugin:webview|webview_position")["y"] == bar_height

        # Each accelerator reaches the page once; the check item turns.
        s.run("login", "await driver.listen('%s'); await driver.listen('probe');" % MENU_EVENT)
        s.screen.press(s.window, "Control_L", "Shift_L", "n")
        assert [e["payload"] for e in s.until_event(MENU_EVENT)] == ["new-order"]
        s.screen.press(s.window, "Control_L", "Shift_L", "l")
        received = s.run("login", """
            await driver.until(function (e) { return e.event == '%s'; }, 2);
            await driver.invoke('plugin:event|emit', {event: 'probe'});
            await driver.until(function (e) { return e.event == 'probe'; });
            return driver.received.filter(function (e) { return e.event == '%s'; });""" % (MENU_EVENT, MENU_EVENT))
        assert [e["payload"] for e in received] == ["new-order", "wrap"], received
        assert s.call("plugin:menu|is_checked", {"rid": rid["wrap"]}) is False

        check_errors(s, [
            ("plugin:menu|set_checked", {"rid": rid["order"], "checked": True},
             invalid("rid", "set_checked", "resource id %d is not a check item" % rid["order"])),
            ("plugin:menu|set_as_window_menu", {"rid": rid["bar"], "window": "report"},
             invalid("window", "set_as_window_menu", "no window labelled `report`")),
        ])
        s.finish(1)


TRAY_ITEM = "org.kde.StatusNotifierItem"


class TrayHost:
    """The test's own tray host (tray_watcher.py) on the session bus the test
    runs under, and what it reads of the items registered with it."""

    def __init__(self):
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio, GLib
        self.Gio, self.GLib = Gio, GLib
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(e2e.HERE, "tray_watcher.py")],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.lines = e2e.LineReader(self.process.stdout, "the tray host")
        self.lines.wait_for(lambda e: e["event"] == "ready", 30, "the tray host")
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def wait_for(self, event, seconds=30):
        return self.lines.wait_for(lambda e: e["event"] == event, seconds, "the tray host's %s" % event)

    def properties(self, service):
        reply = self.bus.call_sync(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                                   self.GLib.Variant("(s)", (TRAY_ITEM,)), None, self.Gio.DBusCallFlags.NONE,
                                   10000, None)
        return reply.unpack()[0]

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def case_tray(args):
    """Without a tray host, tray|new fails; with one, the tray registers as a
    StatusNotifierItem whose title, tooltip, icon and status read back over
    D-Bus, follows set_visible, and leaves the bus with remove_by_id."""
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        raise AssertionError("run under dbus-run-session")
    with session(args, session_bus=True) as s:
        assert s.failure("plugin:tray|new", {"id": "erp"}) == "cannot show a tray icon: no tray host on the session bus"
        assert s.call("plugin:tray|get_by_id", {"id": "erp"}) is None

        host = TrayHost()
        try:
            icon = s.call("plugin:image|new", {"rgba": [255, 0, 0, 255, 0, 0, 255, 128], "width": 2, "height": 1})
            made = s.call("plugin:tray|new", {"id": "erp", "icon": icon, "title": "ERP", "tooltip": "Orders"})
            service = host.wait_for("registered")["service"]
            shown = host.properties(service)
            assert (shown["Id"], shown["Title"], shown["Status"]) == ("erp", "ERP", "Active"), shown
            assert shown["ToolTip"][2] == "Orders", shown
            # The icon in the protocol's ARGB, network byte order.
            assert shown["IconPixmap"] == [(2, 1, [255, 255, 0, 0, 128, 0, 0, 255])], shown
            assert s.call("plugin:tray|get_by_id", {"id": "erp"}) == made["rid"]

            s.call("plugin:tray|set_tooltip", {"rid": made["rid"], "tooltip": "Stock low"})
            s.call("plugin:tray|set_visible", {"rid": made["rid"], "visible": False})
            shown = host.properties(service)
            assert (shown["Status"], shown["ToolTip"][2]) == ("Passive", "Stock low"), shown

            assert s.call("plugin:tray|remove_by_id", {"id": "erp"}) is True
            assert host.wait_for("gone")["service"] == service
            assert s.call("plugin:tray|get_by_id", {"id": "erp"}) is None
        finally:
            host.close()
        s.finish(1)


def case_tray_no_bus(args):
    """Without a session bus, tray|new fails with its text and the page goes on."""
    with session(args) as s:
        text = s.failure("plugin:tray|new", {"id": "erp"})
        assert text.startswith("cannot show a tray icon: no session bus ("), text
        assert s.call("plugin:tray|get_by_id", {"id": "erp"}) is None
        assert s.call("plugin:menu|new", {"kind": "Menu"})["kind"] == "Menu"
        s.finish(1)


CASES = {
    "window": case_window,
    "window-maximize": case_window_maximize,
    "webview": case_webview,
    "app": case_app,
    "event-window": case_event_window,
    "event-emit": case_event_emit,
    "event-close-veto": case_event_close_veto,
    "event-close-insist": case_event_close_insist,
    "event-page-goes": case_event_page_goes,
    "path": case_path,
    "image": case_image,
    "image-bomb": case_image_bomb,
    "menu": case_menu,
    "tray": case_tray,
    "tray-no-bus": case_tray_no_bus,
}


if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES, ("client", "cert", "key", "start-url", "identifier", "name", "version", "icon"),
                          choices=[("devtools", ("on", "off"))]))
