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
  alone, every other cancelled.
"""

import contextlib
import json
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile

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


if __name__ == "__main__":
    cases = {"start_page": case_start_page, "bridge": case_bridge, "window_events": case_window_events,
             "failures": case_failures, "process_failures": case_process_failures,
             "certificates": case_certificates}
    run_case(cases, ["program", "runtime", "probe", "cert", "start-url", "work", "cases"])
