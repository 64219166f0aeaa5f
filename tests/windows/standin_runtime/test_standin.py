#!/usr/bin/env python3
"""The real Windows program under Wine and Xvfb with the stand-in WebView2
runtime (this folder's WebView2Loader.dll) beside it in a test folder. The
stand-in connects to the test over loopback, reports as JSON lines what the
program did with the runtime, and does what the test tells its pages to do
(open frames, post calls, navigate, fail); it runs no JavaScript, so a call
is the JSON body the page API would post, with the invoke key read from the
page-API script the program added.

One program per case group (the failure table starts one per row), each
group's checks run one after the other and all are reported; the group fails
when any did:

- start_page: the environment (data folder, the bridge's scheme), the page
  scripts before the first Navigate (page API first, one that makes
  window.open return null), the filter that covers every frame, the start
  page, the bounds; a new-window request opens nothing; a close request
  writes exactly the close line and ends with 0;
- bridge: calls from the top document, frames of the start origin, of
  another origin, nested and sandboxed, with a wrong key and by GET; the
  internal asset address refused to the top document and to frames;
- window_events: a resize pushed to a listening page, the parent window's
  moves and its minimising and restoring told to the controller, files
  dragged over the page from outside (the drag script's web messages with
  the dropped File objects) pushed as the drag events, dropped and called
  off, external drops left to the page, messages from another origin or
  with paths only in their text ignored, a vetoed close request and the
  insisting second one;
- failures: each step of building the web view failing at once and late;
- process_failures: every process failure kind; a render process's exit
  reloads, the third within a minute shows the error page, and a browser
  process ending soon after brings the error page up in a new web view; in a
  program of its own, the browser process's exit makes a new environment and
  web view on the start page;
- certificates: the stand-in service's certificate allowed for its host
  alone, every other cancelled;
- menus: a menu bar set from the page shrinks the web view by the bar, and
  its item clicked through XTest reaches the page; an
  accelerator pressed through XTest in the web view's window reaches the
  page once and turns its check item, another key goes on to the page; items
  chosen with the keyboard in popups (the page's, an editing item, the
  default menu's Maximize, Close Window); a tray icon docked in the test's
  own notification area (the XEMBED tray selection, which Wine docks to)
  with its picture, clicked through XTest, hidden, put back after
  TaskbarCreated, and gone when the program has ended.
- user_policy: downloads, password dialogs, permissions, the context menu,
  print, keys and zoom asked from the service's top document and from a
  frame of another origin; the error page while the service is away and
  after it is back; a render process's exit.
"""

import base64
import contextlib
import json
import os
import re
import select
import shutil
import socket
import subprocess
import struct
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "window"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "e2e"))
from e2e_support import Deadline, Screen, run_case, wait_for_exit, xvfb  # noqa: E402
from test_under_wine import CLOSE_LINE, FATAL_REPORT, end_wine, wine_environment  # noqa: E402

TITLE = "Quillmere进销存"
SECOND_ORIGIN = "https://localhost:47444"
DROPPED_LINE = "wshell: dropped a command call with an invalid invoke key from window `main`"
PUSHED_PATTERN = re.compile(r'runCallbacks\(("(?:[^"\\]|\\.)*"), ("(?:[^"\\]|\\.)*"), \[')
KEY_PATTERN = re.compile(r'var KEY = "([0-9a-f]{64})";')
ENDPOINT_PATTERN = re.compile(r'var ENDPOINT = "([^"]+)";')
# Waits for what the program does at once; generous for a loaded machine.
SOON = 30


class Channel:
    """The stand-in's connection: its JSON lines as they arrive, and commands
    sent to it, each with a tag of its own that the stand-in repeats in the
    records the command leads to."""

    def __init__(self, connection, ended=lambda: ""):
        self.connection = connection
        # What the program left when it ended (exit code, standard error).
        self.ended = ended
        self.events = []
        self._buffer = b""
        self._tags = 0
        self.closed = False

    def _read_more(self, deadline):
        ready, _, _ = select.select([self.connection], [], [], deadline.left())
        if not ready:
            raise TimeoutError()
        chunk = self.connection.recv(65536)
        if not chunk:
            self.closed = True
            raise EOFError()
        self._buffer += chunk
        *lines, self._buffer = self._buffer.split(b"\n")
        self.events.extend(json.loads(line) for line in lines if line.strip())

    def wait_for(self, predicate, what, seconds=SOON, start=0):
        """The first record from index `start` on that satisfies `predicate`."""
        deadline = Deadline(seconds)
        seen = start
        while True:
            for index in range(seen, len(self.events)):
                if predicate(self.events[index]):
                    return self.events[index]
            seen = len(self.events)
            try:
                self._read_more(deadline)
            except TimeoutError:
                raise AssertionError("timed out waiting for %s; the last records: %s"
                                     % (what, summary(self.events[-8:]))) from None
            except EOFError:
                raise AssertionError("the program ended while waiting for %s (%s); the last records: %s"
                                     % (what, self.ended(), summary(self.events[-8:]))) from None

    def event(self, name, what=None, seconds=SOON, start=0, **fields):
        return self.wait_for(lambda e: e["event"] == name and all(e.get(k) == v for k, v in fields.items()),
                             what or "%s %s" % (name, fields), seconds, start)

    def send(self, op, **fields):
        self._tags += 1
        tag = "%s-%d" % (op, self._tags)
        self.connection.sendall((json.dumps(dict(fields, op=op, tag=tag)) + "\n").encode())
        return tag

    def of(self, name, **fields):
        return [e for e in self.events if e["event"] == name and all(e.get(k) == v for k, v in fields.items())]


def summary(events):
    """Records shortened for a message: no script sources."""
    return [{k: (v[:60] + "..." if isinstance(v, str) and len(v) > 60 and e["event"] != "standin_error" else v)
             for k, v in e.items()} for e in events]


class Checks:
    """Named checks of one group, each run and reported; the group fails at
    the end if any failed."""

    def __init__(self):
        self.failed = []

    def __call__(self, name, body, *args):
        try:
            body(*args)
            print("ok: %s" % name, flush=True)
        except AssertionError as error:
            print("FAILED: %s: %s" % (name, error), flush=True)
            self.failed.append(name)

    def finish(self):
        assert not self.failed, "failed: %s" % "; ".join(self.failed)


class Group:
    """One Xvfb and one Wine session for a group's programs, each started
    from a test folder that holds the program and the stand-in."""

    def __init__(self, args, display):
        self.args = args
        self.screen = Screen(display)
        self.env = wine_environment(args, display)
        self.folder = os.path.join(args.cases, args.case)
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.folder)
        self.program = os.path.join(self.folder, os.path.basename(args.program))
        shutil.copy(args.program, self.program)
        shutil.copy(args.runtime, os.path.join(self.folder, "WebView2Loader.dll"))
        self.runs = 0

    @contextlib.contextmanager
    def run(self, plan=None):
        """The program with the failure plan `plan`; gives a Run."""
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        env = dict(self.env, QERP_STANDIN_PORT=str(listener.getsockname()[1]),
                   QERP_STANDIN_PLAN=json.dumps(plan or {}))
        out = tempfile.TemporaryFile()
        err = tempfile.TemporaryFile()
        process = subprocess.Popen(["wine", self.program], env=env, stdout=out, stderr=err,
                                   stdin=subprocess.DEVNULL)
        run = Run(self, process, out, err)
        try:
            ready, _, _ = select.select([listener], [], [], 120)
            assert ready, "the program did not load the stand-in runtime"
            connection, _ = listener.accept()
            run.channel = Channel(connection, run.ending)
            yield run
        finally:
            listener.close()
            if run.channel:
                run.channel.connection.close()
                # Kept beside the program for a look after a failure.
                self.runs += 1
                with open(os.path.join(self.folder, "records-%d.jsonl" % self.runs), "w") as kept:
                    kept.writelines(json.dumps(e, ensure_ascii=False) + "\n" for e in run.channel.events)
            if process.poll() is None:
                process.kill()
                process.wait()
            out.close()
            err.close()

    def probe(self, *words):
        """win32_probe.exe (tests/windows/window) with `words`; gives its standard output."""
        done = subprocess.run(["wine", self.args.probe, *words], env=self.env, capture_output=True, timeout=120)
        assert done.returncode == 0, "win32_probe %s: %s" % (" ".join(words), done)
        return done.stdout

    def close(self):
        end_wine(self.env)
        self.screen.close()


class Run:
    def __init__(self, group, process, out, err):
        self.group = group
        self.process = process
        self.out = out
        self.err = err
        self.channel = None
        self.window = None

    def ending(self):
        try:
            code = self.process.wait(timeout=SOON)
        except subprocess.TimeoutExpired:
            code = "still running"
        return "exit code %s, standard error %r" % (code, self.stderr()[-2000:])

    def stdout(self):
        self.out.seek(0)
        return self.out.read()

    def stderr(self):
        self.err.seek(0)
        return self.err.read()

    def main_window(self):
        if self.window is None:
            self.window = self.group.screen.wait_for_mapped_window()
            self.group.screen.wait_for_property(self.window, "_NET_WM_NAME", TITLE)
        return self.window

    def exit_code(self, seconds=SOON):
        return wait_for_exit(self.process, seconds)

    def page_api(self, webview=1):
        """The invoke key and the endpoint, from the page-API script."""
        for added in self.channel.of("script_added", webview=webview):
            key = KEY_PATTERN.search(added["source"])
            if key:
                return key.group(1), ENDPOINT_PATTERN.search(added["source"]).group(1)
        raise AssertionError("no page-API script among the scripts added")

    def start_page_shown(self, webview=1):
        """Waits until the start page's first document has loaded."""
        start = self.group.args.start_url
        self.channel.event("navigation_completed", "the start page to load", 60, webview=webview, frame=0,
                           success=True)
        document = self.channel.event("document", webview=webview, frame=0)
        assert document["url"] == start, document

    def open_frame(self, url, parent=0, sandboxed=False):
        """A frame of the page; gives its id."""
        tag = self.channel.send("frame", url=url, parent=parent, sandboxed=sandboxed)
        return self.channel.event("document", "the frame %s" % url, tag=tag)["frame"]

    def call(self, frame, command, args=None, key=None, method="POST", top=None):
        """A call as the page API posts it from `frame`; gives the stand-in's
        record of what the page received (response or fetch_failed)."""
        real_key, endpoint = self.page_api()
        body = '{"key":"%s","cmd":%s,"args":%s,"top":%s}' % (
            key or real_key, json.dumps(command), json.dumps(args if args is not None else {}),
            "true" if (frame == 0 if top is None else top) else "false")
        fields = dict(frame=frame, url=endpoint, method=method, headers={"Content-Type": "text/plain;charset=UTF-8"})
        if method == "POST":
            fields["body"] = body
        tag = self.channel.send("fetch", **fields)
        return self.channel.wait_for(lambda e: e.get("tag") == tag and e["event"] in ("response", "fetch_failed"),
                                     "the reply to %s from frame %d" % (command, frame))


def header(response, name):
    values = [v for k, v in response["headers"] if k.lower() == name.lower()]
    return values[0] if values else None


def assert_answer(received, origin):
    assert received["event"] == "response" and received["status"] == 200, received
    assert header(received, "Content-Type") == "application/json", received
    assert header(received, "Access-Control-Allow-Origin") == origin, received
    json.loads(received["body"])


def assert_refused_with_text(received, command, origin):
    assert received["event"] == "response", "a failed fetch in place of the refusal text: %s" % received
    assert (received["status"], received["body"]) == (400, "Command %s not allowed by ACL" % command), received
    assert header(received, "Access-Control-Allow-Origin") == origin, received


def assert_bare_403(received):
    assert received["event"] == "response", received
    assert (received["status"], received["body"]) == (403, ""), received
    assert header(received, "Access-Control-Allow-Origin") is None, received


@contextlib.contextmanager
def group(args):
    with xvfb() as display:
        session = Group(args, display)
        try:
            yield session
        finally:
            session.close()


def start_origin(args):
    return re.match(r"https://[^/]+", args.start_url).group(0)


# ---- start_page --------------------------------------------------------------------

def case_start_page(args):
    checks = Checks()
    with group(args) as session, session.run() as run:
        c = run.channel
        navigate = c.event("navigate", "the first Navigate", 60, webview=1)

        def environment():
            made = c.event("environment", environment=1)
            assert made["hr"] == "S_OK", made
            folder = made["user_data_folder"] or ""
            assert re.fullmatch(r"(?i)c:\\users\\[^\\]+\\AppData\\Local\\com\.quillmere\.erp", folder), folder
            assert made["schemes"] == [{"name": "wshell-ipc", "treat_as_secure": True, "has_authority_component": True,
                                        "allowed_origins": ["*"]}], made["schemes"]

        def start_page():
            assert navigate["uri"] == args.start_url, navigate
            run.start_page_shown()

        def scripts():
            added = c.of("script_added", webview=1)
            assert added, "no page script"
            assert [a["index"] for a in added] == list(range(len(added))), added
            assert all(a["before_navigate"] and a["hr"] == "S_OK" for a in added), summary(added)
            assert KEY_PATTERN.search(added[0]["source"]), "the first script is not the page API"
            # Every script was ready for the start page's document.
            document = c.event("document", webview=1, frame=0)
            assert document["scripts"] == [a["index"] for a in added], document

        def no_window_open():
            # The stand-in runs no script: the one that replaces window.open
            # is told by its text, an assignment or definition of `open` on
            # the window that gives null.
            replaces = re.compile(r"(\bwindow\.open\s*=|\bWindow\.prototype\.open\s*=|"
                                  r"defineProperty\(\s*(window|Window\.prototype)\s*,\s*[\"']open[\"'])")
            sources = [a["source"] for a in c.of("script_added", webview=1)]
            assert any(replaces.search(s) and "null" in s for s in sources), \
                "no page script makes window.open return null"

        def filter_for_every_frame():
            filters = c.of("filter", webview=1)
            covering = [f for f in filters if f["form"] == "AddWebResourceRequestedFilterWithRequestSourceKinds"
                        and f["hr"] == "S_OK" and f["kinds"] & 1 and f["context"] == "ALL"
                        and f["uri"] == "wshell-ipc://*"]
            assert covering, "no filter with the DOCUMENT source kind; filters: %s" % filters
            # "To receive all raised events filters have to be added before
            # main page navigation."
            assert c.events.index(covering[0]) < c.events.index(navigate), "the filter came after Navigate"

        def bounds():
            window = run.main_window()
            geometry = window.get_geometry()
            c.wait_for(lambda e: e["event"] == "bounds" and e["rect"] == [0, 0, geometry.width, geometry.height],
                       "the web view to fill the client area")

        def new_window():
            tag = c.send("new_window", url="https://example.test/popup", user=True)
            result = c.event("new_window", tag=tag)
            assert (result["handled"], result["new_window"], result["outcome"]) == (True, False, "no window loads"), \
                result
            assert len(c.of("controller")) == 1 and len(c.of("environment")) == 1, "a second web view was made"
            assert not session.screen.windows_mapped_so_far(), "a second window was shown"

        def close_request():
            session.screen.request_close(run.main_window())
            code = run.exit_code(60)
            assert code == 0, (code, run.stderr())
            assert run.stdout() == CLOSE_LINE, run.stdout()

        for name, body in [("environment: data folder and the bridge's scheme", environment),
                           ("the start page is navigated to", start_page),
                           ("every page script before the first Navigate, page API first", scripts),
                           ("a page script makes window.open return null", no_window_open),
                           ("the bridge's filter covers every frame, before Navigate", filter_for_every_frame),
                           ("the web view fills the client area", bounds),
                           ("a new-window request opens nothing", new_window),
                           ("a close request with a page loaded", close_request)]:
            checks(name, body)
    checks.finish()


# ---- bridge -------------------------------------------------------------------------

def case_bridge(args):
    checks = Checks()
    local = start_origin(args)
    version = "plugin:app|version"
    with group(args) as session, session.run() as run:
        c = run.channel
        run.start_page_shown()

        def from_frame(url, expect, parent_url=None, sandboxed=False):
            def body():
                parent = run.open_frame(parent_url) if parent_url else 0
                frame = run.open_frame(url, parent=parent, sandboxed=sandboxed) if url else parent
                received = run.call(frame, version)
                expect(received)
            return body

        def refused_without_answer(received):
            # The runtime lets no opaque origin's request reach the scheme,
            # or the bridge refuses it: never the command's answer.
            assert received["event"] == "fetch_failed" or received["status"] != 200, received
            if received["event"] == "response":
                assert_refused_with_text(received, version, "null")

        def wrong_key():
            received = run.call(0, version, key="0" * 64)
            assert_bare_403(received)
            assert DROPPED_LINE in run.stderr().decode(errors="replace"), run.stderr()

        def get():
            real_key, endpoint = run.page_api()
            tag = c.send("fetch", frame=0, url=endpoint + "?key=" + real_key, method="GET")
            assert_bare_403(c.wait_for(lambda e: e.get("tag") == tag and e["event"] in ("response", "fetch_failed"),
                                       "the reply to a GET"))

        def internal_top():
            before = len(c.of("document", frame=0))
            tag = c.send("navigate", url="https://wshell.localhost/index.html", user=True)
            assert c.event("navigation_starting", tag=tag)["cancelled"], "the navigation went ahead"
            assert c.event("navigation_completed", tag=tag)["status"] == "OPERATION_CANCELED"
            assert len(c.of("document", frame=0)) == before, "a new top document was made"

        def internal_frames():
            for url in ("http://wshell.localhost:8080/", "https://wshell.localhost/page"):
                tag = c.send("frame", url=url, parent=0)
                assert c.event("navigation_starting", tag=tag)["cancelled"], "the frame loaded %s" % url
            frame = run.open_frame(local + "/frame")
            tag = c.send("frame", url="https://wshell.localhost/", frame=frame)
            assert c.event("navigation_starting", tag=tag)["cancelled"], "a frame was navigated to it"
            tag = c.send("frame", url=SECOND_ORIGIN + "/next", frame=frame)
            assert not c.event("navigation_starting", tag=tag)["cancelled"], "another address was refused"

        table = [
            ("the start origin's top document is answered", from_frame(None, lambda r: assert_answer(r, local))),
            ("a frame of the start origin is answered",
             from_frame(local + "/frame", lambda r: assert_answer(r, local))),
            ("a frame of another origin gets the access table's refusal",
             from_frame(SECOND_ORIGIN + "/driver", lambda r: assert_refused_with_text(r, version, SECOND_ORIGIN))),
            ("a frame of another origin inside a start-origin frame gets the refusal",
             from_frame(SECOND_ORIGIN + "/inner", lambda r: assert_refused_with_text(r, version, SECOND_ORIGIN),
                        parent_url=local + "/outer")),
            ("a start-origin frame inside a frame of another origin is answered",
             from_frame(local + "/inner", lambda r: assert_answer(r, local), parent_url=SECOND_ORIGIN + "/outer")),
            ("a sandboxed frame (origin null) is refused",
             from_frame(local + "/sandboxed", refused_without_answer, sandboxed=True)),
            ("a wrong key is dropped with a bare 403 and reported", wrong_key),
            ("a GET gets the bare 403", get),
            ("the internal asset address: a top navigation is cancelled", internal_top),
            ("the internal asset address: frame loads are cancelled", internal_frames),
        ]
        for name, body in table:
            checks(name, body)
    checks.finish()


# ---- window_events --------------------------------------------------------------------

def case_window_events(args):
    checks = Checks()
    with group(args) as session, session.run() as run:
        c = run.channel
        run.start_page_shown()
        window = run.main_window()

        def listen(event, handler):
            received = run.call(0, "plugin:event|listen", {"event": event, "handler": handler})
            assert received["event"] == "response" and received["status"] == 200, received

        def resize_pushed():
            listen("wshell://resize", 4242)
            mark = len(c.events)
            session.probe("resize", TITLE, "1100", "760")
            c.wait_for(lambda e: e["event"] == "script_executed" and '"wshell://resize"' in e["source"]
                       and "4242" in e["source"], "the resize pushed to the listening page", start=mark)

        def moved():
            mark = len(c.events)
            session.probe("move", TITLE, "40", "30")
            c.event("parent_window_moved", "NotifyParentWindowPositionChanged", start=mark)

        def minimised_and_restored():
            mark = len(c.events)
            session.probe("minimize", TITLE)
            assert session.probe("state", TITLE).strip() == b"minimized", "Wine did not minimise the window"
            c.event("visible", "put_IsVisible(FALSE) on minimising", start=mark, value=False)
            mark = len(c.events)
            session.probe("restore", TITLE)
            assert session.probe("state", TITLE).strip() == b"normal", "Wine did not restore the window"
            c.event("visible", "put_IsVisible(TRUE) on restoring", start=mark, value=True)

        def pushed(start, prefix):
            """The events named `prefix`... pushed to the page since `start`: (name, payload)."""
            found = []
            for e in c.events[start:]:
                match = PUSHED_PATTERN.search(e.get("source", "")) if e["event"] == "script_executed" else None
                if match and json.loads(match.group(1)).startswith(prefix):
                    found.append((json.loads(match.group(1)), json.loads(json.loads(match.group(2)))))
            return found

        drag_events = ["wshell://drag-enter", "wshell://drag-over", "wshell://drag-drop", "wshell://drag-leave"]
        paths = ["C:\\users\\Public\\月报.xlsx", "Z:\\tmp\\a b.txt"]

        def posted(step, x, y, files=(), **fields):
            """The drag script's message for `step` at web view pixel x, y,
            posted with the File objects of `files`; gives its tag."""
            message = fields.pop("message", {"wshellDrag": step, "x": x, "y": y})
            tag = c.send("web_message", message=message, files=list(files), **fields)
            c.event("web_message", "the %s message delivered" % step, tag=tag, delivered=True)
            return tag

        def drag(steps, last="wshell://drag-leave"):
            """Posts `steps` ((step, x, y, files, fields)...), then a leave
            unless `last` is another event, and gives the drag events pushed
            to the page since, once `last` is there. Messages are handled in
            the order posted, so what a step in the middle did is there."""
            mark = len(c.events)
            for step, x, y, files, fields in steps:
                posted(step, x, y, files, **fields)
            if last == "wshell://drag-leave":
                posted("leave", 0, 0)
            c.wait_for(lambda e: e["event"] == "script_executed" and '"%s"' % last in e["source"],
                       "%s pushed to the page" % last, start=mark)
            return pushed(mark, "wshell://drag-")

        def files_dropped():
            for handler, event in enumerate(drag_events, 60):
                listen(event, handler)
            events = drag([("enter", 200, 150, paths, {}), ("over", 201, 151, (), {}),
                           ("over", 230, 170, (), {}), ("drop", 231, 172, paths, {})], "wshell://drag-drop")
            assert events == [("wshell://drag-enter", {"paths": paths, "position": {"x": 200, "y": 150}}),
                              ("wshell://drag-over", {"position": {"x": 201, "y": 151}}),
                              ("wshell://drag-over", {"position": {"x": 230, "y": 170}}),
                              ("wshell://drag-drop", {"paths": paths, "position": {"x": 231, "y": 172}})], events

        def drag_left():
            events = drag([("enter", 10, 20, (), {}), ("over", 12, 24, (), {})])
            assert events == [("wshell://drag-enter", {"paths": [], "position": {"x": 10, "y": 20}}),
                              ("wshell://drag-over", {"position": {"x": 12, "y": 24}}),
                              ("wshell://drag-leave", None)], events

        def drag_script():
            # The stand-in runs no script: the drag script is told by its
            # text, posting the host's message with the dropped files.
            sources = [a["source"] for a in c.of("script_added", webview=1)]
            assert any("postMessageWithAdditionalObjects" in s and "wshellDrag" in s and "dataTransfer.files" in s
                       for s in sources), "no page script reports drags of files"

        def external_drops_reach_the_page():
            assert not c.of("allow_external_drop", value=False), c.of("allow_external_drop")
            refused = [e for e in c.events if e["event"] == "web_message" and not e.get("delivered")]
            assert not refused, refused

        # Each is a drag that must give only enter and leave: the message in
        # its middle is one the host must not believe.
        untrusted = [
            ("a drop posted by a document of another origin", ("drop", 50, 60, paths, {"url": SECOND_ORIGIN + "/x"})),
            ("an enter posted by a document of another origin", ("enter", 50, 60, paths, {"url": SECOND_ORIGIN + "/x"})),
            ("a drop with paths only in its text", ("drop", 50, 60, (), {"message": {
                "wshellDrag": "drop", "x": 50, "y": 60, "paths": paths}})),
            ("a drop whose objects are not files", ("drop", 50, 60, [None], {})),
            ("an over or a drop with no drag under way", None),
        ]

        def not_believed(step):
            if step is None:
                mark = len(c.events)
                posted("over", 5, 5)
                posted("drop", 5, 5, paths)
                drag([("enter", 1, 2, (), {})])
                names = [name for name, _ in pushed(mark, "wshell://drag-")]
                assert names == ["wshell://drag-enter", "wshell://drag-leave"], names
                return
            events = drag([("enter", 1, 2, (), {}), step])
            assert [name for name, _ in events] == ["wshell://drag-enter", "wshell://drag-leave"], events

        def vetoed_close():
            listen("wshell://close-requested", 77)
            mark = len(c.events)
            session.screen.request_close(window)
            c.wait_for(lambda e: e["event"] == "script_executed" and '"wshell://close-requested"' in e["source"],
                       "the close request pushed to the page", start=mark)
            assert run.process.poll() is None, "the vetoed close ended the program"
            # Within 3 s of the vetoed one: the user insists.
            session.screen.request_close(window)
            code = run.exit_code(60)
            assert code == 0, (code, run.stderr())
            assert run.stdout() == CLOSE_LINE * 2, run.stdout()

        for name, body in [("a resize is pushed to a listening page", resize_pushed),
                           ("moving the window notifies the controller", moved),
                           ("minimising hides the web view, restoring shows it", minimised_and_restored),
                           ("files dropped onto the page: enter, over, drop with the paths", files_dropped),
                           ("a drag called off over the page: enter, over, leave", drag_left)]:
            checks(name, body)
        for name, step in untrusted:
            checks("not believed: " + name, not_believed, step)
        checks("a page script reports drags of files with the dropped File objects", drag_script)
        checks("external drops stay allowed: the files reached the page", external_drops_reach_the_page)
        checks("a vetoed close keeps the window, a second request closes it", vetoed_close)
    checks.finish()


# ---- menus ----------------------------------------------------------------------------

MENU_EVENT = "wshell://menu-event"
TRAY_EVENT = "wshell://tray-event"


class TrayManager:
    """The display's notification area, as a desktop panel offers it: the
    owner of the _NET_SYSTEM_TRAY_S0 selection, to which Wine docks each
    tray icon's X window (the XEMBED system tray protocol); it keeps the
    icon windows it was asked to dock."""

    def __init__(self, screen):
        from Xlib import X
        self.display = screen.display
        self.screen = screen
        self.window = screen.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        self.selection = screen.atom("_NET_SYSTEM_TRAY_S0")
        self.opcode = screen.atom("_NET_SYSTEM_TRAY_OPCODE")
        self.window.set_selection_owner(self.selection, X.CurrentTime)
        self.display.sync()
        assert self.display.get_selection_owner(self.selection) == self.window, "the tray selection was not taken"
        self.docked = []

    def wait_for_dock(self, seconds=SOON):
        """The next icon window Wine asks to dock; its end is watched from then on."""
        from Xlib import X
        event = self._next(lambda e: e.type == X.ClientMessage and e.client_type == self.opcode
                           # SYSTEM_TRAY_REQUEST_DOCK is opcode 0; the icon's window follows.
                           and e.data[1][1] == 0, "a tray icon to dock", seconds)
        window = self.display.create_resource_object("window", event.data[1][2])
        window.change_attributes(event_mask=X.StructureNotifyMask)
        self.display.sync()
        return window

    def wait_for_gone(self, icon, seconds=SOON):
        """Waits until the icon's window is unmapped or destroyed."""
        from Xlib import X
        self._next(lambda e: e.type in (X.UnmapNotify, X.DestroyNotify) and e.window == icon,
                   "the tray icon to go", seconds)

    def wait_for_menu(self, seconds=SOON):
        """Waits until a menu shows: Wine maps it as an override-redirect window."""
        from Xlib import X
        self._next(lambda e: e.type == X.MapNotify and e.event == self.screen.root and e.override,
                   "a menu to open", seconds)

    def _next(self, predicate, what, seconds):
        deadline = Deadline(seconds)
        while True:
            try:
                event = self.screen.next_event(deadline)
            except TimeoutError:
                raise AssertionError("timed out waiting for %s" % what) from None
            if predicate(event):
                return event

    def embed(self, icon):
        """Takes the icon into the area, shown, as a panel does."""
        from Xlib import X
        from Xlib.protocol import event as xevent
        self.window.configure(x=100, y=100, width=24, height=24)
        self.window.map()
        icon.reparent(self.window, 0, 0)
        icon.configure(width=24, height=24)
        icon.map()
        # XEMBED_EMBEDDED_NOTIFY (0), with the embedder.
        icon.send_event(xevent.ClientMessage(window=icon, client_type=self.screen.atom("_XEMBED"),
                                             data=(32, [X.CurrentTime, 0, 0, self.window.id, 0])),
                        event_mask=X.NoEventMask)
        self.display.sync()
        # What taking it in reported (an unmapping on the way) is no end of the icon.
        while self.display.pending_events():
            self.display.next_event()

    # The middle of the area's one place, on the screen.
    middle = (112, 112)

    def click(self, button, at=None):
        """Presses and lets go of `button` over the icon (or at `at`), through XTest."""
        from Xlib import X
        from Xlib.ext import xtest
        x, y = at or self.middle
        xtest.fake_input(self.display, X.MotionNotify, x=x, y=y)
        xtest.fake_input(self.display, X.ButtonPress, button)
        xtest.fake_input(self.display, X.ButtonRelease, button)
        self.display.sync()

    def middle_pixel(self, icon, seconds=SOON):
        """The icon's middle pixel as (r, g, b), once it has been drawn
        (another client's drawing sends no event: it is looked at again)."""
        from Xlib import X
        deadline = Deadline(seconds)
        while True:
            image = icon.get_image(12, 12, 1, 1, X.ZPixmap, 0xFFFFFFFF)
            blue, green, red = image.data[0], image.data[1], image.data[2]
            if (red, green, blue) != (0, 0, 0) or deadline.left() <= 0:
                return red, green, blue
            time.sleep(0.1)


def case_menus(args):
    checks = Checks()
    with group(args) as session, session.run() as run:
        c = run.channel
        run.start_page_shown()
        window = run.main_window()
        area = TrayManager(session.screen)

        def call(command, arguments=None):
            received = run.call(0, command, arguments or {})
            assert received["event"] == "response" and received["status"] == 200, received
            return json.loads(received["body"])

        def make(**arguments):
            return call("plugin:menu|new", arguments)["rid"]

        def pushed(name, mark):
            """The scripts that pushed the event `name` to the page since
            `mark`, once the loop has done what it was doing."""
            call("plugin:app|version")
            return [e["source"] for e in c.events[mark:] if e["event"] == "script_executed"
                    and '"%s"' % name in e["source"]]

        def wait_pushed(name, text, what, mark):
            # The payload travels as JSON text inside the script: its quotes escaped.
            c.wait_for(lambda e: e["event"] == "script_executed" and '"%s"' % name in e["source"]
                       and text.replace('"', '\\"') in e["source"], what, start=mark)

        def choose_in_popup(downs):
            """Waits for the popup menu, then chooses its item number `downs` with the keyboard."""
            area.wait_for_menu()
            for _ in range(downs):
                session.screen.press(window, "Down")
            session.screen.press(window, "Return")

        call("plugin:event|listen", {"event": MENU_EVENT, "handler": 31})
        call("plugin:event|listen", {"event": TRAY_EVENT, "handler": 32})
        rid = {}

        def menu_bar():
            before = c.of("bounds")[-1]["rect"]
            rid["save"] = make(kind="MenuItem", id="save", text="Save & close", accelerator="Ctrl+Shift+S")
            rid["wrap"] = make(kind="Check", id="wrap", text="Wrap", accelerator="CmdOrCtrl+Shift+K")
            picture = call("plugin:image|new", {"rgba": [0, 128, 255, 255] * 4, "width": 2, "height": 2})
            rid["stock"] = make(kind="Icon", id="stock", text="Stock", icon=picture)
            rid["off"] = make(kind="MenuItem", id="off", text="Off", enabled=False, accelerator="Ctrl+Shift+J")
            rid["file"] = make(kind="Submenu", text="File",
                               items=[rid["save"], rid["wrap"], rid["stock"], rid["off"]])
            rid["bar"] = make(kind="Menu", items=[rid["file"]])
            mark = len(c.events)
            call("plugin:menu|set_as_window_menu", {"rid": rid["bar"]})
            after = c.wait_for(lambda e: e["event"] == "bounds" and e["rect"] != before, "the web view's new bounds",
                               start=mark)["rect"]
            bar, left, top = map(int, session.probe("menu-bar", TITLE).split())
            # The window keeps its size; its client area, which the web view
            # fills, loses the bar.
            assert after == [before[0], before[1], before[2], before[3] - bar], (before, after, bar)
            # The bar's first item, clicked, opens its menu; its first item chosen reaches the page.
            mark = len(c.events)
            area.click(1, (left + 12, top - bar // 2))
            choose_in_popup(1)
            wait_pushed(MENU_EVENT, '"save"', "the bar's item's menu event", mark)
            assert len(pushed(MENU_EVENT, mark)) == 1, pushed(MENU_EVENT, mark)

        def accelerator():
            mark = len(c.events)
            session.screen.press(window, "Control_L", "Shift_L", "k")
            wait_pushed(MENU_EVENT, '"wrap"', "the accelerator's menu event", mark)
            assert len(pushed(MENU_EVENT, mark)) == 1, pushed(MENU_EVENT, mark)
            # Taken from the page: the key's press was handled.
            presses = [e for e in c.events[mark:] if e["event"] == "key" and e["key"] == ord("K") and e["down"]]
            assert [k["handled"] for k in presses] == [True], presses
            assert call("plugin:menu|is_checked", {"rid": rid["wrap"]}) is True
            # The accelerator of a disabled item goes on to the page.
            mark = len(c.events)
            session.screen.press(window, "Control_L", "Shift_L", "j")
            c.wait_for(lambda e: e["event"] == "key" and e["key"] == ord("J") and not e["down"], "the key let go",
                       start=mark)
            presses = [e for e in c.events[mark:] if e["event"] == "key" and e["key"] == ord("J") and e["down"]]
            assert [k["handled"] for k in presses] == [False], presses
            assert pushed(MENU_EVENT, mark) == []

        def popup():
            rid["alpha"] = make(kind="MenuItem", id="alpha", text="Alpha")
            rid["beta"] = make(kind="MenuItem", id="beta", text="Beta")
            rid["popup"] = make(kind="Menu", items=[rid["alpha"], rid["beta"]])
            mark = len(c.events)
            call("plugin:menu|popup", {"rid": rid["popup"], "at": {"x": 20, "y": 20}})
            choose_in_popup(2)
            wait_pushed(MENU_EVENT, '"beta"', "the chosen item's menu event", mark)
            assert len(pushed(MENU_EVENT, mark)) == 1, pushed(MENU_EVENT, mark)

        def editing_item():
            rid["edit"] = make(kind="Menu", items=[make(kind="Predefined", item="SelectAll")])
            mark = len(c.events)
            call("plugin:menu|popup", {"rid": rid["edit"]})
            choose_in_popup(1)
            done = c.event("devtools_method", "the editing command", start=mark)
            assert (done["method"], done["parameters"]["commands"]) == ("Input.dispatchKeyEvent", ["selectAll"]), done
            assert pushed(MENU_EVENT, mark) == [], "a predefined item reached the page"

        def default_menu():
            made = call("plugin:menu|create_default")
            submenus = call("plugin:menu|items", {"rid": made["rid"]})
            texts = [call("plugin:menu|text", {"rid": each["rid"]}) for each in submenus]
            assert texts == ["File", "Edit", "Window", "Help"], texts
            # Window: Minimize, Maximize.
            mark = len(c.events)
            before = c.of("bounds")[-1]["rect"]
            call("plugin:menu|popup", {"rid": submenus[2]["rid"]})
            choose_in_popup(2)
            c.wait_for(lambda e: e["event"] == "bounds" and e["rect"] != before, "the maximised window's bounds",
                       start=mark)
            assert session.probe("state", TITLE).strip() == b"maximized"
            session.probe("restore", TITLE)

        tray = {}

        def tray_icon():
            icon = call("plugin:image|new", {"rgba": [255, 0, 0, 255] * 256, "width": 16, "height": 16})
            rid["open"] = make(kind="MenuItem", id="open", text="Open")
            made = call("plugin:tray|new", {"id": "erp", "icon": icon, "tooltip": "Orders",
                                            "menu": make(kind="Menu", items=[rid["open"]]),
                                            "menuOnLeftClick": False})
            rid["tray"] = made["rid"]
            tray["icon"] = area.wait_for_dock()
            area.embed(tray["icon"])
            assert area.middle_pixel(tray["icon"]) == (255, 0, 0), area.middle_pixel(tray["icon"])

        def tray_clicks():
            mark = len(c.events)
            area.click(1)
            payload = '{"button":"Left","id":"erp","position":{"x":%d,"y":%d},"rid":%d,"type":"Click"}' % (
                area.middle[0], area.middle[1], rid["tray"])
            wait_pushed(TRAY_EVENT, payload, "the left click's tray event", mark)
            assert session.probe("popup").strip() == b"closed", "a menu opened on the left click"

            # The right button: the click, then the menu, whose item reaches the page.
            mark = len(c.events)
            area.click(3)
            wait_pushed(TRAY_EVENT, '"button":"Right"', "the right click's tray event", mark)
            choose_in_popup(1)
            wait_pushed(MENU_EVENT, '"open"', "the tray menu's item", mark)
            assert len(pushed(TRAY_EVENT, mark)) == 1 and len(pushed(MENU_EVENT, mark)) == 1

        def tray_hidden_and_back():
            call("plugin:tray|set_visible", {"rid": rid["tray"], "visible": False})
            area.wait_for_gone(tray["icon"])
            call("plugin:tray|set_visible", {"rid": rid["tray"], "visible": True})
            tray["icon"] = area.wait_for_dock()
            # The shell started anew: the icon is added again.
            session.probe("taskbar-created")
            area.wait_for_gone(tray["icon"])
            tray["icon"] = area.wait_for_dock()

        def closed_from_menu():
            rid["close"] = make(kind="Menu", items=[make(kind="Predefined", item="CloseWindow")])
            call("plugin:menu|popup", {"rid": rid["close"]})
            choose_in_popup(1)
            code = run.exit_code(60)
            assert code == 0, (code, run.stderr())
            assert run.stdout() == CLOSE_LINE, run.stdout()
            area.wait_for_gone(tray["icon"])

        for name, body in [("a menu bar shrinks the web view by its height; its item clicked reaches the page",
                            menu_bar),
                           ("an accelerator reaches the page once and turns the check item; a disabled item's does not",
                            accelerator),
                           ("an item chosen in a popup reaches the page", popup),
                           ("a predefined editing item runs the engine's command", editing_item),
                           ("the default menu's Maximize maximises the window", default_menu),
                           ("a tray icon docks in the notification area with its picture", tray_icon),
                           ("tray clicks reach the page, the right one with the menu", tray_clicks),
                           ("a hidden tray icon leaves the area, and comes back after the shell restarts",
                            tray_hidden_and_back),
                           ("Close Window closes as the user's close does, and the icon goes", closed_from_menu)]:
            checks(name, body)
    checks.finish()


# ---- failures -------------------------------------------------------------------------

FAILURES = [
    # name, the stand-in's plan, the HRESULT whose text the fatal report names
    ("the environment refused at once", {"environment": {"now": "E_ACCESSDENIED"}}, 0x80070005),
    ("the environment's completion: E_ACCESSDENIED", {"environment": {"late": "E_ACCESSDENIED"}}, 0x80070005),
    ("the environment's completion: ERROR_DISK_FULL", {"environment": {"late": "ERROR_DISK_FULL"}}, 0x80070070),
    ("the environment's completion: ERROR_FILE_NOT_FOUND (no runtime)",
     {"environment": {"late": "ERROR_FILE_NOT_FOUND"}}, None),
    ("the environment refused at once: ERROR_FILE_NOT_FOUND (no runtime)",
     {"environment": {"now": "ERROR_FILE_NOT_FOUND"}}, None),
    ("CreateCoreWebView2Controller refused at once", {"controller": {"now": "E_ACCESSDENIED"}}, 0x80070005),
    ("the controller's completion: E_ACCESSDENIED", {"controller": {"late": "E_ACCESSDENIED"}}, 0x80070005),
    ("the controller's completion: ERROR_DISK_FULL", {"controller": {"late": "ERROR_DISK_FULL"}}, 0x80070070),
    ("AddScriptToExecuteOnDocumentCreated refused at once", {"script": {"now": "E_ACCESSDENIED"}}, 0x80070005),
    ("a page script's completion: E_ACCESSDENIED", {"script": {"late": "E_ACCESSDENIED"}}, 0x80070005),
    ("Navigate refused at once", {"navigate": {"now": "E_ACCESSDENIED"}}, 0x80070005),
]


def case_failures(args):
    checks = Checks()
    with group(args) as session:
        def fatal(plan, cause):
            with session.run(plan) as run:
                if cause is None:
                    # The runtime is missing after all: the dialog (the page
                    # window may come first), then its report.
                    dialog = session.screen.wait_for_mapped_window()
                    # The dialog has its title when it is mapped; the page
                    # window gets its own later.
                    while session.screen.property_text(dialog, "_NET_WM_NAME") != "Error":
                        dialog = session.screen.wait_for_mapped_window()
                    session.screen.press(dialog, "Return")
                code = run.exit_code()
                err = run.stderr()
                assert code == 101, (code, err)
                if cause is None:
                    assert err == FATAL_REPORT, err
                else:
                    text = session.probe("message", "%08x" % cause).decode().strip()
                    line = err.decode(errors="replace")
                    assert line.startswith("Failed to setup app: ") and text in line and line.endswith("\n"), \
                        (line, text)
                assert run.stdout() == b"", run.stdout()

        for name, plan, cause in FAILURES:
            checks(name, fatal, plan, cause)
    checks.finish()


# ---- process_failures ----------------------------------------------------------------------

OTHER_KINDS = ["RENDER_PROCESS_UNRESPONSIVE", "FRAME_RENDER_PROCESS_EXITED", "UTILITY_PROCESS_EXITED",
               "SANDBOX_HELPER_PROCESS_EXITED", "GPU_PROCESS_EXITED", "PPAPI_PLUGIN_PROCESS_EXITED",
               "PPAPI_BROKER_PROCESS_EXITED", "UNKNOWN_PROCESS_EXITED"]


def case_process_failures(args):
    checks = Checks()
    local = start_origin(args)

    def closes(session, run):
        session.screen.request_close(run.main_window())
        assert run.exit_code(60) == 0, run.stderr()

    def shows_error_page(c, mark, what):
        shown = c.event("navigate_to_string", what, start=mark)
        html = shown["html"]
        assert "重试 / Retry" in html, html
        assert re.search(r'href\s*=\s*["\']%s["\']' % re.escape(args.start_url), html), html
        return shown

    def browser_exit_rebuilds(c):
        """The old controller closed, a new environment and controller made
        and the page scripts added again, all before anything is navigated
        to; gives the new web view's first navigation record's index."""
        c.event("process_failed", tag=c.send("process_failed", kind="BROWSER_PROCESS_EXITED"))
        c.event("controller_closed", "the old controller closed", controller=1)
        c.event("environment", "a new environment", environment=2)
        c.event("controller", "a new controller", environment=2)
        before = c.of("script_added", webview=1)
        c.wait_for(lambda _: len(c.of("script_added", webview=2)) >= len(before), "the page scripts added again")
        again = c.of("script_added", webview=2)
        assert [a["source"] for a in again] == [a["source"] for a in before], "other page scripts"
        assert all(a["before_navigate"] for a in again), summary(again)

    # A render process that keeps ending: reloads, then the error page; and a
    # browser process ending soon after: a new web view, on the error page.
    with group(args) as session:
        with session.run() as run:
            c = run.channel
            run.start_page_shown()
            run.open_frame(local + "/frame")

            def render_exited():
                tag = c.send("process_failed", kind="RENDER_PROCESS_EXITED")
                mark = c.events.index(c.event("process_failed", tag=tag))
                return mark

            def others():
                for kind in OTHER_KINDS:
                    c.event("process_failed", tag=c.send("process_failed", kind=kind))
                assert_answer(run.call(0, "plugin:app|version"), local)

            def reloads():
                mark = render_exited()
                reload = c.event("reload", "Reload after the render process's exit", start=mark)
                assert reload["uri"] == args.start_url, reload
                c.event("navigation_completed", start=mark, frame=0, success=True)

            def third_shows_error_page():
                c.event("reload", "Reload after the second exit", start=render_exited())
                mark = render_exited()
                shown = shows_error_page(c, mark, "the error page after the third exit")
                shown_at = c.events.index(shown)
                assert not [e for e in c.events[mark:shown_at] if e["event"] == "reload"], "Reload after the third exit"

            def browser_exit_after_them():
                mark = len(c.events)
                browser_exit_rebuilds(c)
                shows_error_page(c, mark, "the error page in the new web view after a fourth end within a minute")
                assert not c.of("navigate", webview=2), "the new web view navigated to the page"

            for name, body in [("the other kinds leave the page answering", others),
                               ("a render process's exit reloads", reloads),
                               ("the third exit within a minute shows the error page", third_shows_error_page),
                               ("a browser process's exit soon after brings up the error page in a new web view",
                                browser_exit_after_them),
                               ("the window still closes", lambda: closes(session, run))]:
                checks(name, body)

        # A browser process that ends once: the page is back in a new web view.
        with session.run() as run:
            c = run.channel
            run.start_page_shown()

            def browser_exited():
                browser_exit_rebuilds(c)
                navigate = c.event("navigate", "the new web view navigated", webview=2)
                assert navigate["uri"] == args.start_url, navigate
                run.start_page_shown(webview=2)
                key, endpoint = run.page_api(webview=2)
                body = '{"key":"%s","cmd":"plugin:app|version","args":{},"top":true}' % key
                tag = c.send("fetch", webview=2, frame=0, url=endpoint, method="POST", body=body)
                assert_answer(c.wait_for(lambda e: e.get("tag") == tag and e["event"] in ("response", "fetch_failed"),
                                         "the new web view's reply"), local)

            for name, body in [("the browser process's exit makes a new environment and web view", browser_exited),
                               ("the window closes after it", lambda: closes(session, run))]:
                checks(name, body)
    checks.finish()


# ---- certificates ------------------------------------------------------------------------------

def case_certificates(args):
    checks = Checks()
    with open(args.cert) as pem:
        trusted = pem.read()
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["sh", os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(HERE))), "standin",
                                           "make-cert.sh"), folder, "localhost"], check=True)
        with open(os.path.join(folder, "cert.pem")) as pem:
            other = pem.read()
    start = args.start_url
    table = [
        ("another certificate for the start host is cancelled", start, other, "CANCEL"),
        ("the certificate for another host is cancelled", "https://127.0.0.1:47443/login", trusted, "CANCEL"),
        ("the certificate for a host that begins like the start host is cancelled",
         "https://localhost.example.com/", trusted, "CANCEL"),
        ("the stand-in service's certificate for the start host is allowed", start, trusted, "ALWAYS_ALLOW"),
    ]
    with group(args) as session, session.run() as run:
        c = run.channel
        run.start_page_shown()

        def decided(url, pem, action):
            result = c.event("certificate_action", tag=c.send("certificate_error", url=url, pem=pem))
            assert (result["action"], result["cached"]) == (action, False), result

        for name, url, pem, action in table:
            checks(name, decided, url, pem, action)
        session.screen.request_close(run.main_window())
        run.exit_code(60)
    checks.finish()


# ---- user_policy -------------------------------------------------------------------------------

VK = {"F5": 0x74, "plus": 0xBB, "minus": 0xBD, "left": 0x25, "right": 0x27}
# The stand-in runtime's version string (objects.cpp, kBrowserVersion).
STANDIN_VERSION = "131.0.2903.40"
# The shell's own addresses, which its pages' links lead to.
OPEN_DIAGNOSTICS = "wshell-error://open-diagnostics/"
DIAGNOSTICS_BACK = "wshell-error://back/"


def prefix_path(session, windows_path):
    """Where a path on the prefix's drive lies on this machine."""
    drive, rest = windows_path.split(":\\", 1)
    return os.path.join(session.env["WINEPREFIX"], "drive_" + drive.lower(), *rest.split("\\"))


MENU = ["back", "copy", "openLinkInNewWindow", "saveImageAs", "print",
        {"name": "more", "children": ["saveLinkAs", "paste"]}]


def downloads_folder(session):
    """The prefix's Downloads folder, a folder of the prefix's own: Wine may
    have made it a link to the user's, where the tests write nothing."""
    users = os.path.join(session.env["WINEPREFIX"], "drive_c", "users")
    for user in os.listdir(users):
        folder = os.path.join(users, user, "Downloads")
        if os.path.islink(folder):
            os.unlink(folder)
        if user != "Public" and os.path.isdir(os.path.join(users, user, "AppData")):
            os.makedirs(folder, exist_ok=True)
            return folder
    raise AssertionError("no user folder in the Wine prefix")


# The office's proxy in the user's Internet settings, as Windows keeps them
# (HKCU ...\Internet Settings\Connections, DefaultConnectionSettings: a
# version, a counter, the flags "direct" and "through a proxy", then the
# proxy list and the bypass list, each its length and its characters), which
# WinHTTP reads for the program.
OFFICE_PROXY = "127.0.0.1:3128"


def set_system_proxy(session, proxies):
    flags = 0x1 | 0x2
    blob = struct.pack("<IIII", 0x46, 0, flags, len(proxies)) + proxies.encode() + struct.pack("<III", 0, 0, 0)
    done = subprocess.run(["wine", "reg", "add",
                           r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings\Connections",
                           "/v", "DefaultConnectionSettings", "/t", "REG_BINARY", "/d", blob.hex(), "/f"],
                          env=session.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert done.returncode == 0, "reg add ended with %d: %s %s" % (done.returncode, done.stdout, done.stderr)


def case_user_policy(args):
    """What a page may make the window do, asked from the service's top
    document and from a frame of another origin, and what the program
    answered; the error page while the service is away and after."""
    checks = Checks()
    local = start_origin(args)
    with group(args) as session:
        set_system_proxy(session, OFFICE_PROXY)
        folder = downloads_folder(session)
        for name in os.listdir(folder):
            if name.startswith(("policy-", "diagnostics")):
                os.remove(os.path.join(folder, name))
        with session.run() as run:
            c = run.channel
            run.start_page_shown()
            foreign = run.open_frame(SECOND_ORIGIN + "/frame")
            service_frame = run.open_frame(local + "/frame")
            sandboxed = run.open_frame(local + "/sandboxed", sandboxed=True)

            def download(name, frame=0, user=False, navigation=True, url=None):
                tag = c.send("download", url=url or local + "/files/" + name, name=name, frame=frame, user=user,
                             navigation=navigation)
                return c.event("download", "the download of %s" % name, tag=tag)

            def saved_as(name, **how):
                result = download(name, **how)
                assert not result["cancelled"], result
                assert (result["saved"], result["existed"]) == (True, False), result
                assert result["path"].endswith("\\Downloads\\" + name) and not result["handled"], result

            def cancelled(name, **how):
                result = download(name, **how)
                assert result["cancelled"], result

            def one_download_per_click():
                saved_as("policy-clicked.csv", frame=foreign, user=True)
                cancelled("policy-clicked.csv", frame=foreign)

            def free_name():
                saved_as("policy-twice.pdf")
                for suggested, name in [("policy-twice.pdf", "policy-twice (1).pdf"),
                                        ("..\\policy-twice.pdf", "policy-twice (2).pdf")]:
                    result = download(suggested, url=local + "/files/" + name)
                    assert not result["cancelled"] and not result["existed"], result
                    assert result["path"].endswith("\\Downloads\\" + name), result

            def authentication(url, outcome):
                result = c.event("authentication", tag=c.send("authenticate", url=url))
                assert result["outcome"] == outcome, result

            def permission(frame, kind, state):
                result = c.event("permission", tag=c.send("permission", frame=frame, kind=kind, user=True))
                assert result["state"] == state, result

            def format_characters():
                # Saved and shown as one name: no line separator, no bidi mark.
                result = download("policy-report.xlsx\u2028\u2028\u202e.desktop", url=local + "/files/report")
                assert not result["cancelled"], result
                assert result["path"].endswith("\\Downloads\\policy-report.xlsx.desktop"), result

            def local_network():
                for kind in ("LOCAL_NETWORK", "LOOPBACK_NETWORK"):
                    for frame, state in ((0, "ALLOW"), (service_frame, "ALLOW"), (foreign, "DENY"),
                                         (sandboxed, "DENY")):
                        result = c.event("permission", tag=c.send("permission", frame=frame, kind=kind))
                        assert result["state"] == state, (frame, result)

            def stored_grants():
                stored = {e["kind"]: e for e in c.of("set_permission_state", webview=1)}
                assert sorted(stored) == ["LOCAL_NETWORK", "LOOPBACK_NETWORK"], c.of("set_permission_state")
                for grant in stored.values():
                    assert (grant["origin"], grant["state"], grant["valid"]) == (local, "ALLOW", True), grant
                # The service's workers reach loopback by the grant; another origin's not.
                for origin, allowed in ((local, True), (SECOND_ORIGIN, False)):
                    result = c.event("worker_network", tag=c.send("worker_network", origin=origin))
                    assert result["allowed"] == allowed, result

            def proxy_sign_in_cancelled():
                mark = len(c.events)
                c.send("navigate", url=local + "/orders", user=True, error="VALID_PROXY_AUTHENTICATION_REQUIRED")
                shown = c.event("navigate_to_string", "the error page of a cancelled proxy sign-in", start=mark)
                assert "The proxy server requires a sign-in" in shown["html"] and "代理服务器需要登录" in shown["html"], \
                    shown["html"]
                assert "重试 / Retry" in shown["html"] and "tried again by itself" not in shown["html"], shown["html"]

            def menu(frame, shown):
                result = c.event("context_menu", tag=c.send("context_menu", frame=frame, items=MENU))
                assert (result["handled"], result["shown"]) == (False, shown), result

            def print_script():
                sources = [a["source"] for a in c.of("script_added", webview=1)]
                quiet = [s for s in sources if "execCommand" in s and "print" in s]
                assert quiet and json.dumps(local) in quiet[0], "no page script locks print for other origins"
                document = c.event("document", webview=1, frame=0)
                index = next(a["index"] for a in c.of("script_added", webview=1) if a["source"] == quiet[0])
                assert index in document["scripts"], "the print script was not ready for the start page"

            def key(vk, handled, **mods):
                """Presses `vk`; gives the index from which what the program
                did about it is recorded (before the key's own record)."""
                mark = len(c.events)
                result = c.event("key", tag=c.send("key", key=vk, **mods))
                assert result["handled"] == handled, result
                return mark

            def zoom_to(value, mark):
                host = [e for e in c.events[mark:] if e["event"] == "zoom" and e["by"] == "host"]
                assert host and abs(host[-1]["value"] - value) < 1e-9, host

            def zoom_keys():
                zoom_to(1.1, key(VK["plus"], True, ctrl=True, shift=True))
                # Ctrl+Alt is AltGr: the page's key, the zoom stays.
                mark = key(VK["plus"], False, ctrl=True, alt=True)
                assert not [e for e in c.events[mark:] if e["event"] == "zoom" and e["by"] == "host"], "Ctrl+Alt+plus zoomed"
                zoom_to(1.25, key(VK["plus"], True, ctrl=True))
                zoom_to(1.1, key(VK["minus"], True, ctrl=True))
                zoom_to(1.0, key("0", True, ctrl=True))

            def ctrl_wheel():
                for expected in (1.1, 1.25):
                    tag = c.send("wheel", up=True)
                    user = c.event("zoom", tag=tag)
                    c.wait_for(lambda e: e["event"] == "zoom" and e["by"] == "host", "the core's step after %s" % user,
                               start=c.events.index(user))
                    zoom_to(expected, c.events.index(user))

            def reload_keys():
                for mods in ({}, {"ctrl": True}):
                    mark = key(VK["F5"] if not mods else "R", True, **mods)
                    c.event("reload", "Reload after %s" % mods, start=mark)

            def page_keys():
                key("A", False, ctrl=True)
                # The runtime's print dialog, one at a time.
                for opened in (True, False):
                    mark = key("P", True, ctrl=True)
                    dialog = c.event("print_dialog", start=mark)
                    assert dialog["opened"] == opened and dialog["kind"] == "browser", dialog
                c.event("print_dialog_closed", tag=c.send("close_print_dialog"))
                assert c.event("print_dialog", start=key("P", True, ctrl=True))["opened"], "no dialog after the first closed"
                c.event("print_dialog_closed", tag=c.send("close_print_dialog"))

            def history():
                # A page of another origin in the top document: Ctrl+P is
                # refused there; Alt+Left goes back to the service, Alt+Right
                # not forward to it, nor the page's history.forward().
                tag = c.send("navigate", url=SECOND_ORIGIN + "/elsewhere", user=True)
                c.event("navigation_completed", tag=tag, frame=0)
                mark = key("P", True, ctrl=True)
                assert not [e for e in c.events[mark:] if e["event"] == "print_dialog"], "a foreign page's Ctrl+P printed"
                mark = key(VK["left"], True, alt=True)
                back = c.event("navigation_starting", "the way back", start=mark, frame=0)
                assert not back["cancelled"] and back["uri"].startswith(local), back
                c.event("navigation_completed", start=c.events.index(back), navigation=back["navigation"])
                mark = key(VK["right"], True, alt=True)
                c.event("go_forward", start=mark)
                forward = c.event("navigation_starting", "the way forward", start=mark, frame=0)
                assert forward["cancelled"] and forward["uri"] == SECOND_ORIGIN + "/elsewhere", forward
                tag = c.send("history", step=1)
                assert c.event("navigation_starting", tag=tag)["cancelled"], "the page's history.forward() went on"
                # The page's history.back() from a later page of the service
                # to the foreign entry: cancelled as well.
                tag = c.send("navigate", url=SECOND_ORIGIN + "/elsewhere", user=True)
                c.event("navigation_completed", tag=tag, frame=0)
                tag = c.send("navigate", url=local + "/later", user=True)
                c.event("navigation_completed", tag=tag, frame=0)
                tag = c.send("history", step=-1)
                back = c.event("navigation_starting", tag=tag)
                assert back["cancelled"] and back["uri"] == SECOND_ORIGIN + "/elsewhere", back

            def certificate_failure():
                mark = len(c.events)
                c.send("navigate", url=local + "/secure", user=True, error="CERTIFICATE_IS_INVALID")
                shown = c.event("navigate_to_string", "the error page of a certificate failure", start=mark)
                assert "security certificate" in shown["html"] and "重试 / Retry" in shown["html"], shown["html"]

            def error_page_and_back():
                failed = local + "/orders"
                c.event("planned", tag=c.send("plan", plan={"unreachable": local}))
                mark = len(c.events)
                c.send("navigate", url=failed, user=True, error="CANNOT_CONNECT")
                shown = c.event("navigate_to_string", "the shell's error page", start=mark)
                assert "重试 / Retry" in shown["html"] and 'href="%s"' % failed in shown["html"], shown["html"]
                # Retried by itself while the service is away: the page again.
                retry = c.event("navigate", "a retry", start=c.events.index(shown), uri=failed, seconds=20)
                again = c.event("navigate_to_string", "the error page after a failed retry", start=c.events.index(retry))
                # A frame's history.back() does not bring the error page
                # back after it is gone, nor restart its retries.
                c.event("planned", tag=c.send("plan", plan={"unreachable": ""}))
                back = c.wait_for(lambda e: e["event"] == "document" and e["frame"] == 0 and e["url"] == failed
                                  and not e["error_page"], "the failed page once the service is back", 20,
                                  start=c.events.index(again))
                left = c.events.index(back)
                tag = c.send("history", step=-1)
                c.event("navigation_completed", tag=tag)
                mark = key(VK["F5"], True)
                assert c.event("reload", start=mark)["uri"] == failed
                assert not [e for e in c.events[left:] if e["event"] == "navigate_to_string"], "the error page came back"

            def follow(url):
                """A click on a link of the shell's own page; gives the index
                from which what the program did about it is recorded."""
                mark = len(c.events)
                started = c.event("navigation_starting", tag=c.send("navigate", url=url, user=True))
                assert started["cancelled"], started
                return mark

            def diagnostics_from_the_error_page():
                # The certificate failure's error page shows; its link.
                shown = c.event("navigate_to_string", "the diagnostics page", start=follow(OPEN_DIAGNOSTICS))
                html = shown["html"]
                assert "诊断信息 / Diagnostics" in html and "返回 / Back" in html, html
                assert "<td>WebView2 runtime %s</td>" % STANDIN_VERSION in html, html
                assert re.search(r"UTC  certificate error \(untrusted certificate\)  localhost<", html), html
                assert "/secure" not in html, "a path on the page"
                again = c.event("navigate_to_string", "the error page again", start=follow(DIAGNOSTICS_BACK))
                assert "security certificate" in again["html"], again["html"]

            def diagnostics_by_the_chord():
                # The program's crash dumps and the runtime's crash reports.
                data = prefix_path(session, c.event("environment", environment=1)["user_data_folder"])
                reports = prefix_path(session, c.event("failure_report_folder", environment=1)["path"])
                for folder, names in ((os.path.join(data, "CrashDumps"), ["quillmere-erp.exe.4242.dmp"]),
                                      (reports, ["report-1.dmp", "report-2.dmp"])):
                    os.makedirs(folder, exist_ok=True)
                    for name in names:
                        with open(os.path.join(folder, name), "wb") as dump:
                            dump.write(b"M" * 2048)
                shown = c.event("navigate_to_string", "the diagnostics page by the chord",
                                start=key("D", True, ctrl=True, shift=True, alt=True))
                html = shown["html"]
                for row in ("<th>平台版本 / Edition</th><td>Windows (Win32, WebView2)</td>",
                            "<th>浏览器引擎 / Engine</th><td>WebView2 runtime %s</td>" % STANDIN_VERSION,
                            "<th>崩溃转储 / Crash dumps</th><td>1</td>",
                            "<th>运行时崩溃报告 / Runtime crash reports</th><td>2</td>",
                            "<th>起始页主机 / Start page host</th><td>localhost</td>"):
                    assert row in html, "%s not in %s" % (row, html)
                assert re.search(r"<li>quillmere-erp\.exe\.4242\.dmp  \d{4}-\d\d-\d\d [\d:]+ UTC  2\.0 KiB</li>", html), html
                # Its Save: the text as a data: address, which the engine
                # downloads as any download, under the page's own name.
                save = re.search(r'<a href="(data:text/plain;charset=utf-8;base64,[^"]+)" download="diagnostics.txt">'
                                 r'保存 / Save</a>', html)
                assert save, html
                saved = download("suggested.txt", navigation=False, url=save.group(1))
                assert not saved["cancelled"] and saved["path"].endswith("\\Downloads\\diagnostics.txt"), saved
                text = base64.b64decode(save.group(1).split(",", 1)[1]).decode("utf-8")
                assert text.startswith("诊断信息 / Diagnostics\n") and "WebView2 runtime %s" % STANDIN_VERSION in text
                assert "/orders" not in text and "/secure" not in text, text
                # Back: the page that was shown.
                back = c.event("navigate", "the way back", start=follow(DIAGNOSTICS_BACK))
                assert back["uri"] == local + "/orders", back

            def render_process_gone():
                mark = c.events.index(c.event("process_failed", tag=c.send("process_failed", kind="RENDER_PROCESS_EXITED")))
                c.event("reload", "Reload after the render process's exit", start=mark)

            table = [
                ("the service's top document downloads into Downloads", lambda: saved_as("policy-top.csv")),
                ("the service's own <a download> is saved", lambda: saved_as("policy-link.csv", navigation=False)),
                ("a foreign frame's download of a service address without a click is cancelled",
                 lambda: cancelled("policy-foreign.csv", frame=foreign)),
                ("a foreign <a download> is cancelled",
                 lambda: cancelled("policy-blob.csv", navigation=False, url=SECOND_ORIGIN + "/blob")),
                ("a click in a foreign frame allows one download, once", one_download_per_click),
                ("a download never replaces a file", free_name),
                ("a download's name loses its format and separator characters", format_characters),
                ("the password dialog for the service's host and port",
                 lambda: authentication(args.start_url, "dialog")),
                ("another port of the service's host is cancelled",
                 lambda: authentication(re.sub(r":\d+/", ":47444/", args.start_url), "cancelled")),
                ("the proxy Windows configures asks: the runtime's dialog, whoever's request met it",
                 lambda: authentication("http://%s/" % OFFICE_PROXY, "dialog")),
                ("another server, though it listens where proxies do, is cancelled",
                 lambda: authentication("http://proxy.example.test:3128/", "cancelled")),
                ("local network and loopback for the service's documents alone, top and frames",
                 local_network),
                ("the service's origin holds the stored grants its workers need", stored_grants),
                ("the service's notifications are granted", lambda: permission(0, "NOTIFICATIONS", "ALLOW")),
                ("the service's other permissions are denied", lambda: permission(0, "CAMERA", "DENY")),
                ("a foreign frame's notifications are denied", lambda: permission(foreign, "NOTIFICATIONS", "DENY")),
                ("the service's menu keeps print, loses new windows and saving",
                 lambda: menu(0, ["back", "copy", "print", {"name": "more", "children": ["paste"]}])),
                ("a foreign frame's menu loses print too",
                 lambda: menu(foreign, ["back", "copy", {"name": "more", "children": ["paste"]}])),
                ("print is locked in every frame not of the service", print_script),
                ("zoom keys walk the core's steps", zoom_keys),
                ("Ctrl+wheel lands on the core's steps", ctrl_wheel),
                ("F5 and Ctrl+R reload", reload_keys),
                ("the page's own chords go to the engine; Ctrl+P opens one print dialog", page_keys),
                ("history steps of anyone only to the service's entries; Ctrl+P refused elsewhere", history),
                ("a certificate failure of the service shows the error page", certificate_failure),
                ("the error page's link opens the diagnostics page, its Back the error page again",
                 diagnostics_from_the_error_page),
                ("a cancelled proxy sign-in shows the error page naming the proxy", proxy_sign_in_cancelled),
                ("the error page while the service is away, left when it is back", error_page_and_back),
                ("Ctrl+Shift+Alt+D opens the diagnostics page: the runtime's version, the dumps; Back",
                 diagnostics_by_the_chord),
                ("render process gone: the page reloads", render_process_gone),
            ]
            for name, body in table:
                checks(name, body)
            session.screen.request_close(run.main_window())
            run.exit_code(60)
    checks.finish()


if __name__ == "__main__":
    cases = {"start_page": case_start_page, "bridge": case_bridge, "window_events": case_window_events,
             "failures": case_failures, "process_failures": case_process_failures,
             "certificates": case_certificates, "menus": case_menus, "user_policy": case_user_policy}
    run_case(cases, ["program", "runtime", "probe", "cert", "start-url", "work", "cases"])
