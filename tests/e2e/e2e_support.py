"""Drives the real client end to end: its own Xvfb, the HTTPS stand-in, the
executable with a data home of its own, and X11 requests a window manager
would send. Everything is awaited through events (X events, the stand-in's
JSON lines, process exit), each wait bounded by a deadline.

Used by the end-to-end tests and by scripts/run.sh.
"""

import argparse
import ctypes
import json
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib
from contextlib import contextmanager

from Xlib import X, XK, Xatom, display as xdisplay, protocol
from Xlib.ext import xtest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
STANDIN = os.path.join(REPO, "standin", "server.py")
SCREEN = (1920, 1080)


class Deadline:
    def __init__(self, seconds):
        self.end = time.monotonic() + seconds

    def left(self):
        left = self.end - time.monotonic()
        if left <= 0:
            raise TimeoutError("timed out")
        return left


@contextmanager
def xvfb():
    """An Xvfb of our own; yields its display name (":N")."""
    read_end, write_end = os.pipe()
    log = tempfile.TemporaryFile()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=log)
    os.close(write_end)
    try:
        number = b""
        deadline = Deadline(30)
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], deadline.left())
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        yield ":" + number.decode().strip()
    finally:
        os.close(read_end)
        if server.poll() is not None:
            # The server went before the test was done with it: say why.
            log.seek(0)
            sys.stderr.write("Xvfb ended early (%d): %s\n" % (server.returncode, log.read().decode(errors="replace")))
        server.terminate()
        log.close()
        server.wait()


class LineReader:
    """The JSON lines a process writes to `stream`, collected as they arrive."""

    def __init__(self, stream, name="the process"):
        self.stream = stream
        self.name = name
        self.events = []
        self._buffer = b""

    def _read_more(self, deadline):
        fd = self.stream.fileno()
        ready, _, _ = select.select([fd], [], [], deadline.left())
        if not ready:
            raise TimeoutError("no line from %s" % self.name)
        chunk = os.read(fd, 65536)
        if not chunk:
            raise RuntimeError("%s stopped" % self.name)
        self._buffer += chunk
        *lines, self._buffer = self._buffer.split(b"\n")
        self.events.extend(json.loads(line) for line in lines if line.strip())

    def wait_for(self, predicate, seconds, what, start=0):
        """The first event from index `start` on (seen so far or yet to come)
        that satisfies `predicate`."""
        deadline = Deadline(seconds)
        seen = start
        try:
            while True:
                for event in self.events[seen:]:
                    if predicate(event):
                        return event
                seen = len(self.events)
                self._read_more(deadline)
        except TimeoutError:
            raise AssertionError("timed out waiting for %s; %s wrote: %s" % (what, self.name, self.events)) from None


class StandIn:
    """The stand-in server, its JSON lines collected as they arrive."""

    def __init__(self, cert, key, options=()):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", STANDIN, "--cert", cert, "--key", key, *options],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lines = LineReader(self.process.stdout, "the stand-in")
        self.events = self.lines.events
        self.wait_for(lambda e: e["event"] == "ready", 30, "the stand-in to listen")

    def close(self):
        self.process.terminate()
        self.process.wait()
        self.process.stdout.close()

    def wait_for(self, predicate, seconds, what, start=0):
        return self.lines.wait_for(predicate, seconds, what, start)

    def seen(self, predicate, start=0, seconds=0.05):
        """The first event from index `start` on that satisfies `predicate`,
        waiting at most `seconds` for more; None when there is none yet."""
        try:
            return self.wait_for(predicate, seconds, "", start)
        except AssertionError:
            return None

    def reports(self, page):
        return [e for e in self.events if e["event"] == "report" and e.get("page") == page]


@contextmanager
def helper_server(script, name, options=()):
    """A server of the tests' own (this folder's `script`, with `options`)
    that writes JSON lines, the first {"event": "ready", ...}; gives their
    reader, and stops it at the end."""
    process = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, script), *options], stdout=subprocess.PIPE)
    lines = LineReader(process.stdout, name)
    try:
        lines.wait_for(lambda e: e["event"] == "ready", 30, "%s to listen" % name)
        yield lines
    finally:
        process.terminate()
        process.wait()
        process.stdout.close()


@contextmanager
def standin(cert, key, options=()):
    server = StandIn(cert, key, options)
    try:
        yield server
    finally:
        server.close()


def client_environment(display, home, session_bus=False):
    """The client's environment: its own display and XDG folders, no
    accessibility bus, and leak reports off (the toolkit's and the engine's
    one-off allocations at exit are not ours; every other sanitizer check
    stays on). With `session_bus`, the client joins the test's own session
    bus (from dbus-run-session) and the accessibility bus it starts."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("XDG_", "DBUS_")) and k not in RENDERER_CHOICES}
    if session_bus:
        env["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    env.update({
        "DISPLAY": display,
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
        "NO_AT_BRIDGE": "1",
        "GDK_BACKEND": "x11",
        "ASAN_OPTIONS": "detect_leaks=0:" + os.environ.get("ASAN_OPTIONS", ""),
    })
    if session_bus:
        del env["NO_AT_BRIDGE"]
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env


@contextmanager
def home_folder():
    folder = tempfile.mkdtemp(prefix="qerp-e2e-")
    try:
        yield folder
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class Screen:
    """An X connection that watches the root window for new top-level windows."""

    def __init__(self, display):
        self.display = xdisplay.Display(display)
        self.root = self.display.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()
        self.atom = self.display.intern_atom

    def close(self):
        self.display.close()

    def next_event(self, deadline):
        # pending_events() reads whatever has arrived without blocking.
        while not self.display.pending_events():
            ready, _, _ = select.select([self.display.fileno()], [], [], deadline.left())
            if not ready:
                raise TimeoutError("no X event")
        return self.display.next_event()

    def wait_for_mapped_window(self, seconds=60):
        deadline = Deadline(seconds)
        while True:
            event = self.next_event(deadline)
            # Override-redirect windows (the toolkit's and the engine's own
            # helpers) are no top-level windows a window manager would see.
            if event.type == X.MapNotify and event.event == self.root and not event.override:
                window = event.window
                window.change_attributes(event_mask=X.PropertyChangeMask | X.StructureNotifyMask)
                self.display.sync()
                return window

    def windows_mapped_so_far(self):
        """Top-level windows mapped up to now: a round trip to the server
        brings in every event it generated before."""
        self.display.sync()
        mapped = []
        while self.display.pending_events():
            event = self.display.next_event()
            if event.type == X.MapNotify and event.event == self.root and not event.override:
                mapped.append(event.window)
        return mapped

    def property_text(self, window, name):
        prop = window.get_full_property(self.atom(name), X.AnyPropertyType)
        if prop is None:
            return None
        value = prop.value
        return value.decode("utf-8") if isinstance(value, bytes) else str(value)

    def wait_for_property(self, window, name, expected, seconds=30):
        """Waits until `name` on `window` reads `expected`; returns it."""
        deadline = Deadline(seconds)
        atom = self.atom(name)
        while True:
            current = self.property_text(window, name)
            if current == expected:
                return current
            try:
                while True:
                    event = self.next_event(deadline)
                    if event.type == X.PropertyNotify and event.window == window and event.atom == atom:
                        break
            except TimeoutError:
                raise AssertionError("%s stayed %r, expected %r" % (name, current, expected)) from None

    def cardinals(self, window, name):
        prop = window.get_full_property(self.atom(name), Xatom.CARDINAL)
        return list(prop.value) if prop is not None else None

    def root_position(self, window):
        geometry = window.get_geometry()
        translated = window.translate_coords(self.root, 0, 0)
        return -translated.x, -translated.y, geometry.width, geometry.height

    def press(self, window, *names):
        """Presses the keys `names` together (modifiers first) and lets them
        go, with the input focus in `window`."""
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        codes = [self.display.keysym_to_keycode(XK.string_to_keysym(name)) for name in names]
        for code in codes:
            xtest.fake_input(self.display, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self.display, X.KeyRelease, code)
        self.display.sync()

    def request_close(self, window):
        """What a window manager sends for the close button: WM_DELETE_WINDOW."""
        protocols = self.atom("WM_PROTOCOLS")
        delete = self.atom("WM_DELETE_WINDOW")
        message = protocol.event.ClientMessage(window=window, client_type=protocols,
                                               data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        self.display.flush()

    def ping(self, window, seconds=30):
        """Pings the client's toolkit (_NET_WM_PING), as a window manager does
        to tell a hung window; gives the round trip in milliseconds."""
        protocols = self.atom("WM_PROTOCOLS")
        ping = self.atom("_NET_WM_PING")
        stamp = int(time.monotonic() * 1000) & 0xFFFFFFFF
        message = protocol.event.ClientMessage(window=window, client_type=protocols,
                                               data=(32, [ping, stamp, window.id, 0, 0]))
        start = time.monotonic()
        window.send_event(message, event_mask=X.NoEventMask)
        self.display.flush()
        deadline = Deadline(seconds)
        while True:
            event = self.next_event(deadline)
            if event.type == X.ClientMessage and event.client_type == protocols and \
                    list(event.data[1][:2]) == [ping, stamp]:
                return (time.monotonic() - start) * 1000

    def screenshot(self, path):
        """Writes the whole screen as a PNG (no tools beyond the standard library)."""
        width, height = SCREEN
        image = self.root.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data if isinstance(image.data, bytes) else bytes(image.data)
        rows = []
        for y in range(height):
            row = data[y * width * 4:(y + 1) * width * 4]
            rgb = bytearray(width * 3)
            rgb[0::3] = row[2::4]
            rgb[1::3] = row[1::4]
            rgb[2::3] = row[0::4]
            rows.append(b"\x00" + bytes(rgb))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))
        with open(path, "wb") as out:
            out.write(png)


RENDERER_CHOICES = ("WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DMABUF_RENDERER_FORCE_SHM")


def engine_environments(pid):
    """The environments of the web engine's processes that `pid` started (its
    children whose program is WebKitWebProcess), as dicts: what the client
    passed on to the engine after its own start-up."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            if parent != pid or not os.readlink("/proc/%s/exe" % entry).endswith("/WebKitWebProcess"):
                continue
            with open("/proc/%s/environ" % entry, "rb") as environ:
                pairs = [item.split(b"=", 1) for item in environ.read().split(b"\0") if b"=" in item]
        except (OSError, ValueError, IndexError):
            continue
        found.append({k.decode(errors="replace"): v.decode(errors="replace") for k, v in pairs})
    return found


def has_render_node():
    """Whether a GPU render node opens here, as the client checks it."""
    try:
        names = [n for n in os.listdir("/dev/dri") if n.startswith("renderD")]
    except OSError:
        return False
    for name in names:
        try:
            os.close(os.open(os.path.join("/dev/dri", name), os.O_RDWR))
            return True
        except OSError:
            pass
    return False


def memory_kib(pid, field):
    """A figure of /proc/PID/status in KiB (VmRSS, VmHWM, ...)."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise AssertionError("no %s for process %d" % (field, pid))


def wait_for_folder(folder, predicate, seconds, what):
    """Waits until `predicate` holds for the sorted names in `folder` (which
    must exist), woken by inotify whenever an entry is made, renamed, written,
    changed or removed there."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if fd < 0:
        raise OSError(ctypes.get_errno(), "inotify_init1")
    try:
        # IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_ATTRIB | IN_MOVED_FROM
        if libc.inotify_add_watch(fd, os.fsencode(folder), 0x100 | 0x80 | 0x8 | 0x200 | 0x4 | 0x40) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        deadline = Deadline(seconds)
        while True:
            names = sorted(os.listdir(folder))
            if predicate(names):
                return names
            try:
                ready, _, _ = select.select([fd], [], [], deadline.left())
            except TimeoutError:
                ready = []
            if not ready:
                raise AssertionError("timed out waiting for %s; %s holds %s" % (what, folder, names))
            os.read(fd, 65536)
    finally:
        os.close(fd)


def wait_for_exit(process, seconds):
    try:
        return process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise AssertionError("the client did not exit within %d s" % seconds) from None


def close_and_collect(screen, window, process, seconds=60):
    """Closes `window` as a window manager would; gives the client's exit code
    and what it wrote to its standard output (when piped) and error."""
    screen.request_close(window)
    code = wait_for_exit(process, seconds)
    out = process.stdout.read() if process.stdout else b""
    err = process.stderr.read()
    return code, out, err


def run_case(cases, options, choices=()):
    """A test file's entry: runs the one case of `cases` named on the command
    line. Every case takes the `options` (each required) and the `choices`
    ((option, values) pairs, each required)."""
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(cases))
    for option in options:
        parser.add_argument("--" + option, required=True)
    for option, values in choices:
        parser.add_argument("--" + option, choices=values, required=True)
    args = parser.parse_args()
    cases[args.case](args)
    print("%s: passed" % args.case)
