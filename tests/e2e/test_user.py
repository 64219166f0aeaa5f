#!/usr/bin/python3
"""End-to-end cases of what the window offers a user beyond the page: downloads
into the user's download folder with the download bar, the shell's error page
and its retry when the service comes back, HTTP authentication for the start
host alone, print, file upload, notifications, zoom and reload keys, the
context menu, two clients on one data folder. The real client under an Xvfb
of its own, the HTTPS stand-in, keys and clicks through the X server (XTest),
what the window shows read through its accessibility tree (the cases that
need a session bus run under dbus-run-session). One case per invocation (one
CTest entry each).

usage: test_user.py CASE --client EXE --cert PEM --key PEM --start-url URL
                    --identifier ID --name NAME
"""

import hashlib
import json
import os
import re
import ssl
import subprocess
import sys
import time
import urllib.request
from contextlib import contextmanager
from urllib.parse import urlsplit

from Xlib import X, XK
from Xlib.ext import xtest

import accessibility
from accessibility import Atspi
import e2e_support as e2e
from test_commands import Session, drive, session, wait_for_driver

sys.path.insert(0, os.path.join(e2e.REPO, "standin"))
from server import export_bytes  # noqa: E402 - the stand-in's own definition of an export's bytes

# A page's script that adds a frame showing the address it is given.
ADD_FRAME = "var f = document.createElement('iframe'); f.src = %s; document.body.appendChild(f);"

# How long the login page may take to load by itself once the service is back:
# the client retries every 5 s; the rest is the load.
RETRY_BOUND = 30


def press(s, *names, to=None):
    """Presses the keys `names` together (modifiers first) and lets them go,
    in window `to` (the client's main window by default)."""
    s.screen.press(to or s.window, *names)


def type_text(s, text):
    """Types `text` (characters of the US layout) key by key."""
    display = s.screen.display
    shift = display.keysym_to_keycode(XK.string_to_keysym("Shift_L"))
    for char in text:
        keysym = ord(char)
        code = display.keysym_to_keycode(keysym)
        assert code, "no key types %r" % char
        shifted = display.keycode_to_keysym(code, 0) != keysym
        if shifted:
            xtest.fake_input(display, X.KeyPress, shift)
        xtest.fake_input(display, X.KeyPress, code)
        xtest.fake_input(display, X.KeyRelease, code)
        if shifted:
            xtest.fake_input(display, X.KeyRelease, shift)
    display.sync()


def click(s, button=1):
    """Clicks `button` in the middle of the client's window."""
    display = s.screen.display
    x, y, width, height = s.screen.root_position(s.window)
    xtest.fake_input(display, X.MotionNotify, x=x + width // 2, y=y + height // 2)
    xtest.fake_input(display, X.ButtonPress, button)
    xtest.fake_input(display, X.ButtonRelease, button)
    display.sync()


def wait_for_dialog(s):
    """The next top-level window the client maps (a dialog over the page)."""
    return s.screen.wait_for_mapped_window()


def cover(screen):
    """Maps a window of the test's own over the whole screen; gives it."""
    covering = screen.root.create_window(0, 0, *e2e.SCREEN, 0, X.CopyFromParent)
    covering.map()
    while screen.wait_for_mapped_window() != covering:
        pass
    return covering


def wait_for_raise(screen, window, covering, seconds=60):
    """Waits until `window` is restacked and checks that it came above
    `covering`, with no new window mapped meanwhile."""
    deadline = e2e.Deadline(seconds)
    while True:
        event = screen.next_event(deadline)
        assert not (event.type == X.MapNotify and not event.override), "a new window was mapped: %s %s" % (
            event.window.get_wm_class(), event.window.get_wm_name())
        if event.type == X.ConfigureNotify and event.window == window:
            break
    stacking = screen.root.query_tree().children
    assert stacking.index(window) > stacking.index(covering), "the window stayed covered"


def second_origin(args):
    parts = urlsplit(args.start_url)
    return "https://%s:%d" % (parts.hostname, parts.port + 1)


def start_download(s, url):
    """Clicks an export link with `download` (the page stays: a navigation
    that turns into a download would stop the driven page's own requests)."""
    s.run("login", "var a = document.createElement('a'); a.href = %s; a.download = '';"
          " document.body.appendChild(a); a.click();" % json.dumps(url))


# --- downloads ----------------------------------------------------------------

DOWNLOADS = "下载"
SAVED = "报表.xlsx"
# A suggested name whose one-line row would read "report.xlsx".
SEPARATED = "report.xlsx\u2028\u2028\u2028.desktop"
UNSEPARATED = "report.xlsx.desktop"
# The download bar's rows (kShownDownloads) and the page's least height in
# logical pixels (kMinimumPageHeight), as the client has them.
SHOWN_DOWNLOADS = 3
MINIMUM_PAGE_HEIGHT = 300
BAR_DOWNLOADS = 30


def download_folder(home):
    return os.path.join(home, DOWNLOADS)


def configure_download_folder(home):
    """The test's own XDG download folder, holding a file the user already had."""
    os.makedirs(os.path.join(home, "config"))
    with open(os.path.join(home, "config", "user-dirs.dirs"), "w") as dirs:
        dirs.write('XDG_DOWNLOAD_DIR="$HOME/%s"\n' % DOWNLOADS)
    os.makedirs(download_folder(home))
    with open(os.path.join(download_folder(home), SAVED), "wb") as mine:
        mine.write(b"the user's own file")


def case_downloads(args):
    with session(args, configure_download_folder, session_bus=True) as s:
        folder = download_folder(s.home)
        height = s.run("login", "return innerHeight;")

        # A frame of another origin that starts a download by itself: refused.
        # (A frame the service's page points at an export elsewhere is the
        # service's download.)
        seen = len(s.server.events)
        s.run("login", ADD_FRAME % json.dumps(second_origin(args) + "/driver?name=third"))
        wait_for_driver(s.server, "third", seen)
        s.send("third", "setTimeout(function () { location.href = '/export?name=third.xlsx'; }, 0);")
        s.server.wait_for(lambda e: e["event"] == "request" and e["path"].startswith("/export"), 60,
                          "the third-party frame's download request", seen)

        # The service's export, twice, the first with path parts and a
        # leading dot in its suggested name: nothing is overwritten or lost.
        # A name with line separators is saved and shown without them.
        expected = {SAVED: b"the user's own file"}
        for suggested, saved in (("../../.报表.xlsx", "报表 (1).xlsx"), (SAVED, "报表 (2).xlsx"),
                                 (SEPARATED, UNSEPARATED)):
            start_download(s, "/export?name=" + suggested)
            e2e.wait_for_folder(folder, lambda names, saved=saved: saved in names, 60, saved)
            expected[saved] = export_bytes(suggested)

        names = e2e.wait_for_folder(folder, lambda names: names == sorted(expected), 60, "only the downloads")
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as saved:
                assert saved.read() == expected[name], name
            assert os.stat(path).st_mode & 0o111 == 0, "%s is executable" % name

        # The download bar sits below the web view, which it made shorter,
        # and names each download, done, with what can be done with it.
        # (The page hears of its new height a moment after the bar shows: on
        # WebKitGTK 2.54 later than the files are complete.)
        deadline = e2e.Deadline(30)
        while s.run("login", "return innerHeight;") >= height:
            deadline.left()  # raises when no download bar came
            time.sleep(0.05)
        shown = ["报表 (1).xlsx", "报表 (2).xlsx", UNSEPARATED, "已完成 / Done", "打开 / Open", "在文件夹中显示 / Show in folder",
                 "关闭 / Dismiss"]

        def bar(tree):
            text = tree.all_text()
            done = tree.find(lambda node: "已完成 / Done" in (node.name, node.text))
            return text if all(part in text for part in shown) and len(done) == 3 else None
        accessibility.wait_for(s.client.pid, bar, 60, "the download bar with the downloads done")
        s.finish(1)


def add_driven_frame(s, name, src):
    """Adds a frame showing the driven page `src` to the login page; gives its
    position on the screen (x, y, width, height) once its driver runs."""
    seen = len(s.server.events)
    s.run("login", ADD_FRAME % json.dumps(src) + "f.style.cssText = 'width: 400px; height: 200px; border: 0';")
    wait_for_driver(s.server, name, seen)
    left, top, width, height = s.run("login", """
const rect = document.querySelectorAll("iframe")[document.querySelectorAll("iframe").length - 1]
  .getBoundingClientRect();
return [rect.left, rect.top, rect.width, rect.height];""")
    x, y, _, _ = s.screen.root_position(s.window)
    return x + left, y + top, width, height


def click_frame(s, name, where):
    """Clicks the middle of the driven frame `name` at `where` once it has the pointer."""
    display = s.screen.display
    x, y, width, height = where
    xtest.fake_input(display, X.MotionNotify, x=int(x + width / 2), y=int(y + height / 2))
    display.sync()
    s.run(name, """
if (!document.body.matches(":hover")) await new Promise((resolve) => document.body.addEventListener("mouseenter", resolve));""")
    xtest.fake_input(display, X.ButtonPress, 1)
    xtest.fake_input(display, X.ButtonRelease, 1)
    display.sync()


def export_requested(s, name, seen):
    return s.server.wait_for(lambda e: e["event"] == "request" and e["path"] == "/export?name=" + name, 60,
                             "the request for %s" % name, seen)


# A frame of another origin that points a frame of its own ("sink") at an
# address of the service, each way a script can.
SINK = "var sink = document.createElement('iframe'); sink.name = 'sink'; document.body.appendChild(sink);"
FRAME_DOWNLOADS = (
    ("frame-src.xlsx", "var f = document.createElement('iframe'); f.src = %s; document.body.appendChild(f);"),
    ("frame-link.xlsx", "var a = document.createElement('a'); a.href = %s; a.target = 'sink'; a.download = '';"
                        " document.body.appendChild(a); a.click();"),
    ("frame-open.xlsx", "open(%s, 'sink');"),
)
# A link over the whole frame, into its own sink frame.
CLICKED = "clicked.xlsx"
LINK_FRAME = """
document.body.style.margin = "0";
document.body.insertAdjacentHTML("afterbegin", '<a id="link" target="sink" style="display:block;width:100vw;height:100vh">export</a>');
document.getElementById("link").href = %s;
return null;"""


def case_frame_downloads(args):
    """A frame of another origin downloads an address of the service: without
    a click, by a frame of its own, a link or window.open, or by taking
    itself there, nothing is saved. One click in it saves one download, and
    its own second try at the same address without a click saves nothing.
    The service's own download, started last, is saved beside it."""
    with session(args, configure_download_folder) as s:
        folder = download_folder(s.home)
        service = s.origin + "/export?name="
        add_driven_frame(s, "other", second_origin(args) + "/driver?name=other")
        s.run("other", SINK + "return null;")
        for name, script in FRAME_DOWNLOADS:
            seen = len(s.server.events)
            s.run("other", script % json.dumps(service + name) + " return null;")
            export_requested(s, name, seen)
        # Taking itself to the address ends the frame's own page: a frame of its own.
        add_driven_frame(s, "goes", second_origin(args) + "/driver?name=goes")
        seen = len(s.server.events)
        s.send("goes", "setTimeout(function () { location.href = %s; }, 0);" % json.dumps(service + "frame-goes.xlsx"))
        export_requested(s, "frame-goes.xlsx", seen)

        where = add_driven_frame(s, "clicking", second_origin(args) + "/driver?name=clicking")
        s.run("clicking", SINK + LINK_FRAME % json.dumps(service + CLICKED))
        click_frame(s, "clicking", where)
        e2e.wait_for_folder(folder, lambda names: CLICKED in names, 60, "the clicked download")
        # The same link again, clicked by the frame's script.
        seen = len(s.server.events)
        s.run("clicking", 'document.getElementById("link").click(); return null;')
        export_requested(s, CLICKED, seen)

        start_download(s, "/export?name=service.xlsx")
        expected = sorted([SAVED, CLICKED, "service.xlsx"])
        e2e.wait_for_folder(folder, lambda names: "service.xlsx" in names, 60, "the service's download")
        names = e2e.wait_for_folder(folder, lambda names: not [n for n in names if n.startswith(".")], 60,
                                    "no download still in progress")
        assert names == expected, names
        s.finish(1)


def case_download_bar(args):
    """Thirty downloads: the bar shows a few rows and folds the rest into one
    line; the window keeps its size, the page its room, also at the window's
    smallest size."""
    with session(args, configure_download_folder, session_bus=True) as s:
        folder = download_folder(s.home)
        before = s.screen.root_position(s.window)
        # One after the other: a download's link, clicked while the one
        # before still waits for its answer, takes that one's place.
        for number in range(BAR_DOWNLOADS):
            name = "%d.xlsx" % number
            start_download(s, "/export?name=" + name)
            e2e.wait_for_folder(folder, lambda names, name=name: name in names, 60, name)
        folded = "另有 %d 个下载 / %d more downloads" % (BAR_DOWNLOADS - SHOWN_DOWNLOADS,
                                                       BAR_DOWNLOADS - SHOWN_DOWNLOADS)

        def bar(tree):
            if not tree.find(lambda node: folded in (node.name, node.text) and accessibility.showing(node)):
                return None
            return tree.find(lambda node: "已完成 / Done" in (node.name, node.text) and accessibility.showing(node))
        height = s.run("login", "return innerHeight;")
        after = s.screen.root_position(s.window)
        assert after[2:] == before[2:], "the window went from %s to %s" % (before, after)
        assert height >= MINIMUM_PAGE_HEIGHT, height
        done = accessibility.wait_for(s.client.pid, bar, 60, "the folded download bar")
        assert len(done) == SHOWN_DOWNLOADS, len(done)

        # At the window's smallest size the page keeps its room, and the window its size.
        s.run("login", RESIZED)
        s.window.configure(width=800, height=600)
        s.screen.display.sync()
        s.run("login", "return await window.resized;")
        assert s.run("login", "return innerHeight;") >= MINIMUM_PAGE_HEIGHT
        assert s.screen.root_position(s.window)[2:] == (800, 600), s.screen.root_position(s.window)
        s.finish(1)


# --- the error page -----------------------------------------------------------

@contextmanager
def offline_client(args, session_bus=False):
    """The client started while the service is down: its home folder, the
    screen, its window and its process, killed at the end if still running."""
    with e2e.home_folder() as home, e2e.xvfb() as display:
        screen = e2e.Screen(display)
        client = subprocess.Popen([args.client], env=e2e.client_environment(display, home, session_bus),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            yield home, screen, screen.wait_for_mapped_window(), client
        finally:
            if client.poll() is None:
                client.kill()
                client.wait()
            screen.close()


def case_offline_start(args):
    """The service is down when the client starts, then comes back: the login
    page loads by itself."""
    with offline_client(args) as (_, screen, window, client):
        with e2e.standin(args.cert, args.key) as server:
            report = server.wait_for(lambda e: e["event"] == "report" and e.get("page") == "login",
                                     RETRY_BOUND, "the login page to load by itself")
            assert report["href"] == args.start_url, report
            code, _, err = e2e.close_and_collect(screen, window, client)
            assert code == 0, err


# --- authentication -----------------------------------------------------------

def view_corner(s):
    """The pixels of the web view's top left corner."""
    image = s.window.get_image(0, 0, 16, 16, X.ZPixmap, 0xFFFFFFFF)
    return bytes(image.data)


def case_authentication(args):
    """The engine's password dialog shows inside the web view, one at a time:
    what is typed goes to the one showing. Typed after another host asked
    first, it reaches the start host, and nothing ever reaches the other."""
    start_port = urlsplit(args.start_url).port
    with session(args) as s:
        seen = len(s.server.events)
        s.run("login", ADD_FRAME % json.dumps(second_origin(args) + "/auth"))
        s.server.wait_for(lambda e: e["event"] == "request" and e["path"] == "/auth", 60,
                          "the other host's authentication request", seen)
        seen = len(s.server.events)
        before = view_corner(s)
        s.run("login", ADD_FRAME % json.dumps("/auth"))
        s.server.wait_for(lambda e: e["event"] == "request" and e["path"] == "/auth", 60,
                          "the start host's authentication request", seen)
        # Typed only once the dialog is there (it comes up some time after the
        # 401 arrives, and is no part of the accessibility tree): it shades the
        # whole web view, whose corner the page leaves alone.
        deadline = e2e.Deadline(60)
        while view_corner(s) == before:
            deadline.left()  # raises once the dialog is overdue
            time.sleep(0.05)
        for key in ("u", "Tab", "p", "Return"):
            press(s, key)
        answered = s.server.wait_for(lambda e: e["event"] == "request" and e["path"] == "/auth"
                                     and e.get("authorization"), 60, "credentials from the dialog", seen)
        assert answered["port"] == start_port, answered
        s.finish(1)


# --- an office's proxy ----------------------------------------------------------

PROXY_PORT = 47450
PROXY = "127.0.0.1:%d" % PROXY_PORT
PROXY_USER, PROXY_PASSWORD = "office", "s3cret"
PROXY_SIGN_IN = ("代理服务器需要登录", "The proxy server requires a sign-in")


def office_proxy(credentials):
    """The test's own proxy (proxy.py) on loopback; with `credentials`, one
    that asks for them. Gives the reader of its JSON lines."""
    options = ["--user", PROXY_USER, "--password", PROXY_PASSWORD] if credentials else []
    return e2e.helper_server("proxy.py", "the proxy", ["--port", str(PROXY_PORT), *options])


@contextmanager
def proxied_client(args):
    """The client behind the office's proxy, as a desktop without proxy
    settings of its own sets it: GIO's resolver takes it from the
    environment. Its window is mapped; its start page may wait for the proxy."""
    with e2e.home_folder() as home, e2e.xvfb() as display, e2e.standin(args.cert, args.key) as server:
        screen = e2e.Screen(display)
        drive(args)
        env = e2e.client_environment(display, home, session_bus=True)
        env.update({"https_proxy": "http://" + PROXY, "http_proxy": "http://" + PROXY})
        client = subprocess.Popen([args.client], env=env, cwd=home, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            yield Session(args, server, screen, client, screen.wait_for_mapped_window(), home)
        finally:
            if client.poll() is None:
                client.kill()
                client.wait()
            screen.close()


def dimmed(s):
    """Whether the web view shows the engine's password dialog: WebKit draws
    it inside the view, over the page dimmed to grey, and gives the
    accessibility tree nothing of it (its text, "Authentication required by
    127.0.0.1:47450", shows on a screenshot only)."""
    x, y, _, _ = s.screen.root_position(s.window)
    image = s.screen.root.get_image(x + 10, y + 10, 1, 1, X.ZPixmap, 0xFFFFFFFF)
    data = image.data if isinstance(image.data, bytes) else bytes(image.data)
    blue, green, red = data[0], data[1], data[2]
    return all(90 <= channel <= 160 for channel in (red, green, blue)) and max(red, green, blue) - min(
        red, green, blue) < 8


def wait_for_password_dialog(s, seconds=60):
    deadline = e2e.Deadline(seconds)
    while not dimmed(s):
        # Drawn by the client's loop: each round trip to it is a chance.
        s.screen.ping(s.window, deadline.left())


def sign_in(s, password):
    wait_for_password_dialog(s)
    type_text(s, PROXY_USER)
    press(s, "Tab")
    type_text(s, password)
    press(s, "Return")


def case_proxy(args):
    """Behind a proxy that asks for a sign-in: the engine's dialog (it names
    the proxy: "Authentication required by 127.0.0.1:47450"). Signed in, the start page loads through the proxy's
    tunnel, a plain http page through its forwarding, neither asking again;
    a frame of another origin whose server asks for a password gets no
    dialog. In the next run the dialog is cancelled: the error page says the
    proxy wants a sign-in, with its retry. The same proxy without a sign-in:
    the start page loads through it."""
    port = urlsplit(args.start_url).port
    with office_proxy(credentials=True) as proxy:
        with proxied_client(args) as s:
            sign_in(s, PROXY_PASSWORD)
            wait_for_driver(s.server, "login")
            proxy.wait_for(lambda e: e.get("target") == "localhost:%d" % port and e["authorization"] == "right", 60,
                           "the start page through the tunnel, signed in")

            # A frame of another origin whose server asks for a password: no
            # dialog dims the page once the 401 is in (a round trip through
            # the page, whose next script comes after it, and one through the
            # window's loop).
            seen = len(s.server.events)
            s.run("login", ADD_FRAME % json.dumps(second_origin(args) + "/auth") + " return null;")
            s.server.wait_for(lambda e: e["event"] == "request" and e["path"] == "/auth", 60,
                              "the other host's authentication request", seen)
            s.run("login", "return null;")
            s.screen.ping(s.window)
            assert not dimmed(s), "a dialog for the frame's server"

            # A plain http page, through the proxy's forwarding, with what the
            # user typed once.
            seen = len(s.server.events)
            s.send("login", "location.href = %s;" % json.dumps("http://localhost:%d/driver?name=plain" % port))
            wait_for_driver(s.server, "plain", seen)
            proxy.wait_for(lambda e: e["event"] == "forward", 60, "the plain page through the proxy")
            assert all(e["authorization"] == "right" for e in proxy.events if e["event"] == "forward"), proxy.events
            code, _, err = e2e.close_and_collect(s.screen, s.window, s.client)
            assert code == 0, err

        with proxied_client(args) as s:
            wait_for_password_dialog(s)
            # From the user name, past the password, to Cancel.
            for key in ("Tab", "Tab", "space"):
                press(s, key)
            accessibility.wait_for(s.client.pid, error_page_showing(PROXY_SIGN_IN), 60, "the error page (cancelled)")
            code, _, err = e2e.close_and_collect(s.screen, s.window, s.client)
            assert code == 0, err

    with office_proxy(credentials=False) as proxy, proxied_client(args) as s:
        wait_for_driver(s.server, "login")
        proxy.wait_for(lambda e: e["event"] == "connect", 60, "the start page through the proxy")
        s.finish(1)


# --- zoom and reload ----------------------------------------------------------

RESIZED = """
window.resized = new Promise(function (resolve) {
  addEventListener('resize', function () { resolve(innerWidth); }, {once: true});
});
return innerWidth;
"""


def case_zoom_reload(args):
    """Ctrl+plus (also with Shift, never with Alt), Ctrl+minus and Ctrl+0 on
    the core's steps, seen by the page as its width; F5 and Ctrl+R reload."""
    with session(args) as s:
        width = s.run("login", "return innerWidth;")
        # Ctrl+Alt+plus is the page's: the Ctrl+minus after it is back at 100 %.
        before = s.run("login", RESIZED)
        press(s, "Control_L", "Shift_L", "equal")
        assert s.run("login", "return await window.resized;") < before, "Ctrl+Shift+plus did not zoom in"
        press(s, "Control_L", "Alt_L", "equal")
        s.run("login", RESIZED)
        press(s, "Control_L", "minus")
        assert s.run("login", "return await window.resized;") == width, "Ctrl+Alt+plus zoomed"
        for keys, grows in ((("Control_L", "equal"), False), (("Control_L", "minus"), True),
                            (("Control_L", "minus"), True), (("Control_L", "0"), False)):
            before = s.run("login", RESIZED)
            press(s, *keys)
            after = s.run("login", "return await window.resized;")
            assert (after > before) == grows, "%s: width %d -> %d" % (keys, before, after)
        assert s.run("login", "return innerWidth;") == width, "Ctrl+0 is not 100 %"

        for keys in (("F5",), ("Control_L", "r")):
            seen = len(s.server.events)
            press(s, *keys)
            s.server.wait_for(lambda e: e["event"] == "request" and e["path"] == "/login", 60,
                              "%s to reload the page" % "+".join(keys), seen)
            wait_for_driver(s.server, "login", seen)
        s.finish(1)


# --- the error page -------------------------------------------------------------

# The error page's words, as the core has them (user_services.cpp).
REFUSED = ("服务器拒绝了连接，服务可能暂时不可用。", "The server refused the connection; the service may be down for a moment.")
CERTIFICATE = ("服务器的安全证书不可信。为保护您的数据，连接已停止。",
               "The server's security certificate is not trusted. The connection was stopped to protect your data.")
RETRY = "重试 / Retry"


def error_page_showing(cause):
    """A tree predicate: the error page for `cause` shows, Chinese first and
    English beneath, with its retry link; gives the page's text."""
    def showing(tree):
        text = tree.all_text()
        chinese, english = (text.find(part) for part in cause)
        if 0 <= chinese < english and RETRY in text and "无法打开页面" in text:
            return text
        return None
    return showing


def mismatched_certificate(folder):
    """A certificate for the start host that the client was not built to
    trust, and its key."""
    cert, key = os.path.join(folder, "other-cert.pem"), os.path.join(folder, "other-key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                    "/CN=localhost", "-addext", "subjectAltName=DNS:localhost", "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def case_error_page(args):
    """The service is down at start: the shell's error page, read through the
    accessibility tree. The service comes back with a certificate the client
    does not trust: the retry finds it, and the page names the certificate;
    the service is never asked for a page."""
    with offline_client(args, session_bus=True) as (home, screen, window, client):
        accessibility.wait_for(client.pid, error_page_showing(REFUSED), 60, "the error page (refused)")
        cert, key = mismatched_certificate(home)
        with e2e.standin(cert, key) as server:
            server.wait_for(lambda e: e["event"] == "tls-error", RETRY_BOUND, "the client's retry")
            text = accessibility.wait_for(client.pid, error_page_showing(CERTIFICATE), 60,
                                          "the error page (certificate)")
            assert "Local stand-in" not in text and "用户名" not in text, text
            assert not [e for e in server.events if e["event"] == "request"], server.events
        code, _, err = e2e.close_and_collect(screen, window, client)
        assert code == 0, err


# How long a refused history step is given to show anyway: the error page
# it would reach retries its failed page after 5 s.
HISTORY_ABSENCE_SECONDS = 10
# The login page says when it is left (a beacon survives the page).
SAY_WHEN_LEFT = """
window.marker = "kept";
addEventListener("pagehide", function () { navigator.sendBeacon("/_result", JSON.stringify({event: "left"})); });
return history.length;
"""


def driven_client(args, display, home, screen, server):
    """The client started on the display with the test's session bus, its
    login page driven by `server`; the process and its window."""
    drive(args)
    client = subprocess.Popen([args.client], env=e2e.client_environment(display, home, session_bus=True),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        window = screen.wait_for_mapped_window()
        wait_for_driver(server, "login")
    except BaseException:
        client.kill()
        client.wait()
        raise
    return client, window


def case_error_page_history(args):
    """The login page, then the service goes down and F5 brings up the error
    page, then the service comes back and the error page's retry loads the
    login page again. A frame of another origin then steps back in history
    from a timer, to the error page's entry: the login page stays, and
    nothing retries the old failure."""
    with e2e.home_folder() as home, e2e.xvfb() as display:
        screen = e2e.Screen(display)
        client = None
        try:
            with e2e.standin(args.cert, args.key) as server:
                client, window = driven_client(args, display, home, screen, server)
            screen.press(window, "F5")
            accessibility.wait_for(client.pid, error_page_showing(REFUSED), 60, "the error page")
            with e2e.standin(args.cert, args.key) as server:
                drive(args)
                wait_for_driver(server, "login")
                s = Session(args, server, screen, client, window, home)
                length = s.run("login", SAY_WHEN_LEFT)
                assert length == 3, "history holds %d entries" % length
                seen = len(server.events)
                s.run("login", ADD_FRAME % json.dumps(second_origin(args) + "/driver?name=other"))
                wait_for_driver(server, "other", seen)
                seen = len(server.events)
                s.send("other", "setTimeout(function () { history.back(); }, 0);")
                try:
                    event = server.wait_for(lambda e: e["event"] == "left" or (e["event"] == "request"
                                            and e["path"] == "/login"), HISTORY_ABSENCE_SECONDS, "", seen)
                except AssertionError:
                    event = None
                assert event is None, "the login page was left: %s" % event
                # The refused step still stops what the page was loading (the
                # engine stops a page's loads when a history step begins): the
                # driven page's pending request for its next script, whose
                # server side may take one more script to nowhere.
                s.send("login", "return null;")
                assert s.run("login", "return window.marker;") == "kept"
                s.finish(1)
        finally:
            if client is not None and client.poll() is None:
                client.kill()
                client.wait()
            screen.close()


# --- the diagnostics page --------------------------------------------------------

DIAGNOSTICS = "诊断信息 / Diagnostics"
# Every fact the page shows, by its label, as the core has them (diagnostics.cpp).
DIAGNOSTICS_FIELDS = ("产品 / Product", "版本 / Version", "构建类型 / Build type", "平台版本 / Edition",
                      "操作系统 / Operating system", "浏览器引擎 / Engine", "渲染方式 / Renderer", "显示器 / Monitors",
                      "输入法模块 / Input method", "起始页的代理 / Proxy for the start page",
                      "起始页主机 / Start page host", "会话总线 / Session bus", "通知服务 / Notification service",
                      "托盘宿主 / Tray host", "数据文件夹 / Data folder", "数据大小 / Data size", "本次启动 / Started",
                      "核心转储 / Core dumps", "最近的故障 / Recent failures")
# A page of the service whose address carries what the page must never show:
# a path, a query and a fragment. (The engine does not follow a page to an
# address with a user and password in it; the unit tests feed those through.)
PRIVATE_PATH = "/driver?name=private&token=abc123#customer-li"
PRIVATE_PARTS = ("driver", "private", "token", "abc123", "customer-li")


def diagnostics_showing(*lines):
    """A tree predicate: the diagnostics page shows, holding `lines`; gives
    the page's rows as {label: value} and its whole text."""
    def showing(tree):
        text = tree.all_text()
        if DIAGNOSTICS not in text or "返回 / Back" not in text or any(line not in text for line in lines):
            return None
        # A row's label, then its value: the table's cells in document order.
        parts = text.split("\n")
        rows = {part: parts[i + 1].strip() for i, part in enumerate(parts[:-1]) if part in DIAGNOSTICS_FIELDS}
        return rows, text
    return showing


def click_link(s, name):
    """Follows the link `name` of the page shown, as a screen reader would."""
    link = accessibility.wait_for(s.client.pid, lambda tree: tree.find(lambda n: n.role == accessibility.Role.LINK and n.name == name),
                                  60, "the link %s" % name)
    link[0].accessible.get_action_iface().do_action(0)


class Clipboard:
    """The CLIPBOARD selection owned by a window of the test's own, so that a
    copy shows as the test losing it; then read back from its new owner."""

    def __init__(self, screen):
        self.screen = screen
        self.display = screen.display
        self.window = screen.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        self.selection = self.display.intern_atom("CLIPBOARD")
        self.window.set_selection_owner(self.selection, X.CurrentTime)
        self.display.sync()
        assert self.display.get_selection_owner(self.selection) == self.window

    def wait_for_copy(self, seconds=60):
        deadline = e2e.Deadline(seconds)
        while True:
            event = self.screen.next_event(deadline)
            if event.type == X.SelectionClear and event.atom == self.selection:
                break
        target = self.display.intern_atom("UTF8_STRING")
        prop = self.display.intern_atom("QERP_CLIPBOARD")
        self.window.convert_selection(self.selection, target, prop, X.CurrentTime)
        self.display.flush()
        while True:
            event = self.screen.next_event(deadline)
            if event.type == X.SelectionNotify and event.selection == self.selection:
                assert event.property == prop, "the owner gave no text"
                return self.window.get_full_property(prop, X.AnyPropertyType).value.decode("utf-8")


def assert_private_parts_absent(text, where):
    for part in PRIVATE_PARTS:
        assert part not in text, "%r shows on %s:\n%s" % (part, where, text)


def case_diagnostics(args):
    """The diagnostics page opened by Ctrl+Shift+Alt+D on a page of the
    service whose address holds a path, a query and a fragment: every fact,
    read through the accessibility tree; "返回 / Back" returns there. That
    page then fails to load (refused, then an
    untrusted certificate): the error page's "诊断信息 / Diagnostics" link and
    the chord open the page, which lists each failure by time, kind and host
    alone; "复制 / Copy" gives the clipboard, and "保存 / Save" the download
    folder, the same text, with none of the address's private parts;
    "返回 / Back" returns to the error page."""
    with e2e.home_folder() as home, e2e.xvfb() as display:
        configure_download_folder(home)
        screen = e2e.Screen(display)
        client = None
        try:
            with e2e.standin(args.cert, args.key) as server:
                client, window = driven_client(args, display, home, screen, server)
                s = Session(args, server, screen, client, window, home)
                private = "%s://%s%s" % (urlsplit(args.start_url).scheme, urlsplit(args.start_url).netloc, PRIVATE_PATH)
                seen = len(server.events)
                s.send("login", "setTimeout(function () { location.href = %s; }, 0);" % json.dumps(private))
                wait_for_driver(server, "private", seen)

                press(s, "Control_L", "Shift_L", "Alt_L", "d")
                rows, text = accessibility.wait_for(client.pid, diagnostics_showing(*DIAGNOSTICS_FIELDS), 60,
                                                    "the diagnostics page")
                for field in DIAGNOSTICS_FIELDS[:-1]:
                    assert rows.get(field) not in (None, "", "—"), "%s: %r\n%s" % (field, rows.get(field), text)
                assert rows["产品 / Product"] == args.name, rows
                assert re.fullmatch(r"\d+\.\d+\.\d+", rows["版本 / Version"]), rows
                assert rows["构建类型 / Build type"] in ("debug", "release"), rows
                assert rows["平台版本 / Edition"] == "Linux (GTK 3, WebKitGTK 4.1)", rows
                assert re.fullmatch(r"WebKitGTK 2\.\d+\.\d+", rows["浏览器引擎 / Engine"]), rows
                assert rows["渲染方式 / Renderer"].startswith("DMA-BUF "), rows
                assert re.search(r"\d+×\d+ ×\d", rows["显示器 / Monitors"]), rows
                assert rows["起始页的代理 / Proxy for the start page"] == "direct", rows
                assert rows["起始页主机 / Start page host"] == urlsplit(args.start_url).hostname, rows
                assert (rows["会话总线 / Session bus"], rows["通知服务 / Notification service"],
                        rows["托盘宿主 / Tray host"]) == ("answers", "no answer", "no answer"), rows
                assert rows["数据文件夹 / Data folder"] == os.path.join(home, "data", args.identifier), rows
                assert re.fullmatch(r"\d+(\.\d)? (B|KiB|MiB|GiB)", rows["数据大小 / Data size"]), rows
                assert re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC", rows["本次启动 / Started"]), rows
                assert "cookie" not in text.lower(), text

                assert_private_parts_absent(text, "the page")

                seen = len(server.events)
                click_link(s, "返回 / Back")
                wait_for_driver(server, "private", seen)
            # The service away, the private page reloaded: refused.
            screen.press(window, "F5")
            accessibility.wait_for(client.pid, error_page_showing(REFUSED), 60, "the error page")
            click_link(s, DIAGNOSTICS)
            _, text = accessibility.wait_for(client.pid, diagnostics_showing("load failure (connection refused)"), 60,
                                             "the diagnostics page with the failure")
            assert_private_parts_absent(text, "the page")
            assert re.search(r"\d\d:\d\d:\d\d UTC\s+load failure \(connection refused\)\s+localhost", text), text

            clipboard = Clipboard(screen)
            click_link(s, "复制 / Copy")
            copied = clipboard.wait_for_copy()
            assert copied.startswith(DIAGNOSTICS + "\n"), copied
            for field in DIAGNOSTICS_FIELDS:
                assert field + ":" in copied, "%s missing from\n%s" % (field, copied)
            assert "load failure (connection refused)  localhost" in copied, copied
            assert_private_parts_absent(copied, "the clipboard")

            folder = download_folder(home)
            click_link(s, "保存 / Save")
            e2e.wait_for_folder(folder, lambda names: "diagnostics.txt" in names, 60, "the saved diagnostics")
            with open(os.path.join(folder, "diagnostics.txt"), encoding="utf-8") as saved:
                assert saved.read() == copied
            accessibility.wait_for(client.pid, lambda tree: "diagnostics.txt" in tree.all_text(), 60,
                                   "the download bar's row")

            click_link(s, "返回 / Back")
            accessibility.wait_for(client.pid, error_page_showing(REFUSED), 60, "the error page again")

            # Back with a certificate the client does not trust: the retry
            # finds it, and the chord opens the page from the error page.
            cert, key = mismatched_certificate(home)
            with e2e.standin(cert, key) as server:
                accessibility.wait_for(client.pid, error_page_showing(CERTIFICATE), RETRY_BOUND + 30,
                                       "the error page (certificate)")
                press(s, "Control_L", "Shift_L", "Alt_L", "d")
                _, text = accessibility.wait_for(
                    client.pid, diagnostics_showing("certificate error (untrusted certificate)"), 60,
                    "the diagnostics page with the certificate error")
                assert_private_parts_absent(text, "the page")
            code, _, err = e2e.close_and_collect(screen, window, client)
            assert code == 0, err
        finally:
            if client is not None and client.poll() is None:
                client.kill()
                client.wait()
            screen.close()


# --- history --------------------------------------------------------------------

def case_history(args):
    """The login page, then a page of another origin in its place: Alt+Left
    goes back to the login page. From there no step forward reaches the
    other origin's entry, whoever takes it: Alt+Right, the login page's
    history.forward(), a frame's history.forward() on the joint history;
    and Ctrl+P on the other origin's page opened no dialog."""
    with session(args) as s:
        away = second_origin(args) + "/driver?name=away"
        seen = len(s.server.events)
        s.send("login", "setTimeout(function () { location.href = %s; }, 0);" % json.dumps(away))
        wait_for_driver(s.server, "away", seen)
        press(s, "Control_L", "p")
        s.run("away", "return null;")
        press(s, "Alt_L", "Left")
        assert s.run("login", SAY_WHEN_LEFT) == 2
        seen = len(s.server.events)
        s.run("login", ADD_FRAME % json.dumps(second_origin(args) + "/driver?name=other"))
        wait_for_driver(s.server, "other", seen)
        def stays(what):
            try:
                event = s.server.wait_for(lambda e: e["event"] == "left" or e["event"] == "driver-ready"
                                          and e.get("name") == "away", HISTORY_ABSENCE_SECONDS, "", seen)
            except AssertionError:
                event = None
            assert event is None, "%s left the service: %s" % (what, event)

        seen = len(s.server.events)
        press(s, "Alt_L", "Right")
        s.send("other", "setTimeout(function () { history.forward(); }, 0);")
        stays("Alt+Right or the frame's history.forward()")
        # The refused step still stops what the page was loading, its
        # driver's pending request for the next script among them (see
        # case_error_page_history): one script to nowhere.
        s.send("login", "return null;")
        assert s.run("login", "return window.marker;") == "kept"
        # The top document's own step, last: the engine stops the page's
        # loads for it too, its driver's with them.
        s.send("login", "setTimeout(function () { history.forward(); }, 0);")
        stays("the page's history.forward()")
        assert s.screen.windows_mapped_so_far() == [], "a dialog opened"
        s.finish(1)


# --- print ----------------------------------------------------------------------

INVOICE = "Invoice 4711 for Quillmere Trading"
FRAME_EXEC_PRINT = """
var blank = document.createElement('iframe');
document.body.appendChild(blank);
return [document.execCommand('print'), blank.contentDocument.execCommand('print')];
"""


def printed_text(path):
    """The text of the PDF at `path`, or None while it is not a whole PDF."""
    done = subprocess.run(["pdftotext", "-q", path, "-"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return done.stdout.decode("utf-8", errors="replace") if done.returncode == 0 else None


def case_print(args):
    """window.print() and execCommand('print') from a frame of another
    origin, again and again, and from a sandboxed frame: no dialog. From the service: the print dialog; printed to a file from it,
    the PDF holds the page's text."""
    with session(args, session_bus=True) as s:
        # Another origin's frame calls print() three times, then says so.
        seen = len(s.server.events)
        s.run("login", ADD_FRAME % json.dumps(second_origin(args) + "/driver?name=other"))
        wait_for_driver(s.server, "other", seen)
        assert s.run("other", "print(); print(); print(); return typeof print;") == "function"
        # execCommand('print'), also through a blank frame of its own and in
        # a sandboxed frame of the service's own address: refused.
        assert s.run("other", FRAME_EXEC_PRINT) == [False, False]
        seen = len(s.server.events)
        s.run("login", "var f = document.createElement('iframe'); f.sandbox = 'allow-scripts';"
              " f.src = '/driver?name=sandboxed'; document.body.appendChild(f);")
        wait_for_driver(s.server, "sandboxed", seen)
        assert s.run("sandboxed", "return document.execCommand('PRINT');") is False
        s.run("login", "return null;")
        assert s.screen.windows_mapped_so_far() == [], "a frame of another origin opened a dialog"

        s.run("login", "document.body.innerHTML = '<h1>%s</h1>'; setTimeout(function () { print(); }, 0);"
              " return null;" % INVOICE)
        dialog = wait_for_dialog(s)
        # The printers are listed as the dialog learns of them; with no print
        # server, the one there is prints to a file. A key picks it, which
        # shows where the file goes (GTK's choice: output.pdf in the home
        # folder), and Return prints.
        accessibility.wait_for(s.client.pid, lambda tree: tree.find(lambda n: n.name == "Print to File"), 60,
                               "the print dialog's printers")
        press(s, "Down", to=dialog)
        accessibility.wait_for(s.client.pid, lambda tree: tree.find(lambda n: n.name == "~/output.pdf"), 60,
                               "the file to print to")
        press(s, "Return", to=dialog)
        pdf = os.path.join(s.home, "output.pdf")
        e2e.wait_for_folder(s.home, lambda names: "output.pdf" in names and INVOICE in (printed_text(pdf) or ""),
                            120, "the printed page in %s" % pdf)
        s.run("login", "return null;")
        assert s.screen.windows_mapped_so_far() == [], "another dialog"
        # Ctrl+P opens the dialog too, one at a time: neither the page's
        # print() nor Ctrl+P again opens a second one while it shows.
        press(s, "Control_L", "p")
        dialog = wait_for_dialog(s)
        s.run("login", "print(); return null;")
        press(s, "Control_L", "p")
        s.run("login", "return null;")
        assert s.screen.windows_mapped_so_far() == [], "a second print dialog"
        press(s, "Escape", to=dialog)
        s.finish(1)


PRINT_PAGE = ("document.body.innerHTML = '<h1>%s</h1>'; setTimeout(function () { print(); }, 0);"
              " return null;" % INVOICE)


A5_LANDSCAPE = "595 x 420 pts (A5)"


def page_size(path):
    """The first page's size as pdfinfo gives it, or None while the file is no whole PDF."""
    done = subprocess.run(["pdfinfo", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    sizes = [line.split(":", 1)[1].strip() for line in done.stdout.decode(errors="replace").splitlines()
             if line.startswith("Page size:")]
    return sizes[0] if done.returncode == 0 and sizes else None


def print_dialog_settings(tree):
    """The print dialog's printer (the selected row), paper size,
    orientation and copies, with the widgets that set them; None until the
    dialog has its printers and its page setup."""
    dialogs = tree.find(lambda n: n.role == accessibility.Role.DIALOG and n.name == "Print")
    if not dialogs:
        return None
    dialog = dialogs[-1]

    def combo_with(item):
        found = dialog.find(lambda n: n.role == accessibility.Role.COMBO_BOX and [c for c in n.walk() if c.name == item])
        return found[0] if found else None

    orientation, paper = combo_with("Landscape"), combo_with("A5")
    copies = dialog.find(lambda n: n.role == accessibility.Role.SPIN_BUTTON and n.text.isdigit())
    printers = dialog.find(lambda n: n.role == accessibility.Role.TABLE_CELL and n.name == "Print to File")
    if not (orientation and paper and copies and printers):
        return None

    def chosen(combo):
        selected = combo.accessible.get_selection_iface().get_selected_child(0)
        return selected.get_name() if selected is not None else None
    return {"printer": accessibility.has_state(printers[0], Atspi.StateType.SELECTED) and "Print to File",
            "paper": chosen(paper), "orientation": chosen(orientation), "copies": copies[0].text,
            "widgets": (dialog, orientation, paper, copies[0])}


def choose(combo, item):
    items = [n.name for n in combo.walk() if n.role == accessibility.Role.MENU_ITEM]
    combo.accessible.get_selection_iface().select_child(items.index(item))


def case_print_settings(args):
    """Print settings stay for the run: the first print dialog is confirmed
    with the print-to-file printer, paper A5 and landscape (the file printed
    is A5 landscape); the second of the run opens on all three (read through
    the accessibility tree)."""
    with session(args, session_bus=True) as s:
        s.run("login", PRINT_PAGE)
        dialog = wait_for_dialog(s)
        accessibility.wait_for(s.client.pid, lambda tree: tree.find(lambda n: n.name == "Print to File"), 60,
                               "the print dialog's printers")
        press(s, "Down", to=dialog)
        accessibility.wait_for(s.client.pid, lambda tree: tree.find(lambda n: n.name == "~/output.pdf"), 60,
                               "the file to print to")
        first = accessibility.wait_for(s.client.pid, print_dialog_settings, 60, "the first dialog's settings")
        assert (first["paper"], first["orientation"], first["copies"]) != ("A5", "Landscape", "2"), first
        _, orientation, paper, copies = first["widgets"]
        choose(paper, "A5")
        choose(orientation, "Landscape")
        wanted = {"printer": "Print to File", "paper": "A5", "orientation": "Landscape"}

        def settled(tree):
            found = print_dialog_settings(tree)
            return found if found and {k: found[k] for k in wanted} == wanted else None
        accessibility.wait_for(s.client.pid, settled, 60, "the first dialog set")
        press(s, "Return", to=dialog)
        pdf = os.path.join(s.home, "output.pdf")
        e2e.wait_for_folder(s.home, lambda names: "output.pdf" in names and page_size(pdf) == A5_LANDSCAPE, 120,
                            "the printed A5 landscape page in %s" % pdf)
        os.remove(pdf)

        s.run("login", PRINT_PAGE)
        dialog = wait_for_dialog(s)
        second = accessibility.wait_for(s.client.pid, print_dialog_settings, 60, "the second dialog's settings")
        assert {k: second[k] for k in wanted} == wanted, second
        press(s, "Escape", to=dialog)
        s.run("login", "return null;")
        s.finish(1)


# --- a print service on this computer ---------------------------------------------

PRINT_SERVICE = "https://localhost:47451"
PLAIN_PRINT_SERVICE = "http://127.0.0.1:47452"
PRINT_JOB = {"document": "delivery-note", "number": 4711, "printer": "labels"}
# The page takes the print service's script and hands it a job.
SEND_PRINT_JOB = """
await new Promise(function (resolve, reject) {
  var script = document.createElement('script');
  script.src = %s;
  script.onload = resolve;
  script.onerror = function () { reject(new Error('the print service script did not load')); };
  document.head.appendChild(script);
});
return await quillmerePrint(%s);
"""
PLAIN_FETCH = """
try {
  await fetch(%s, {method: 'POST', headers: {'Content-Type': 'text/plain'}, body: '{}'});
  return 'reached';
} catch (error) {
  return 'blocked';
}
"""


def print_service(args):
    return e2e.helper_server("print_service.py", "the print service", ["--cert", args.cert, "--key", args.key])


def case_print_service(args):
    """The service's page prints through a print service on this computer:
    its script from https://localhost, its job POSTed there, arriving with
    the service's origin. Plain http to 127.0.0.1 from the https page is
    mixed content the engine blocks. This engine asks no permission for
    loopback: a frame of another origin reaches the print service too, as in
    a browser."""
    with print_service(args) as service, session(args) as s:
        answer = s.run("login", SEND_PRINT_JOB % (json.dumps(PRINT_SERVICE + "/print.js"), json.dumps(PRINT_JOB)))
        assert answer == {"accepted": True}, answer
        job = service.wait_for(lambda e: e["event"] == "job", 60, "the service's print job")
        assert (job["scheme"], job["origin"], job["job"]) == ("https", s.origin, PRINT_JOB), job

        outcome = s.run("login", PLAIN_FETCH % json.dumps(PLAIN_PRINT_SERVICE + "/jobs"))
        assert outcome == "blocked", outcome

        seen = len(s.server.events)
        s.run("login", ADD_FRAME % json.dumps(second_origin(args) + "/driver?name=other"))
        wait_for_driver(s.server, "other", seen)
        answer = s.run("other", SEND_PRINT_JOB % (json.dumps(PRINT_SERVICE + "/print.js"), json.dumps(PRINT_JOB)))
        assert answer == {"accepted": True}, answer
        other = service.wait_for(lambda e: e["event"] == "job" and e["origin"] == second_origin(args), 60,
                                 "the other origin's print job")
        assert other["scheme"] == "https", other
        # Nothing came in over plain http, before or after.
        assert not [e for e in service.events if e.get("scheme") == "http"], service.events
        s.finish(1)


# --- upload ---------------------------------------------------------------------

UPLOAD_NAME = "invoice-4711.csv"
# A page of the service that sends whatever file is chosen: a file field as
# large as the window, so that a click anywhere is a user's click on it.
UPLOAD_FORM = """
document.body.innerHTML = '<input type=file id=file style="position:fixed;left:0;top:0;width:100vw;height:100vh">';
var input = document.getElementById('file');
input.addEventListener('change', function () {
  var form = new FormData();
  for (var file of input.files) form.append('file', file);
  fetch('/upload', {method: 'POST', body: form});
});
return null;
"""


def case_upload(args):
    """A click on a file field opens the chooser; a file typed into it (Ctrl+L,
    its path, Open) arrives at the service with its bytes."""
    with session(args, session_bus=True) as s:
        content = "商品,数量\n螺丝,4711\n".encode("utf-8") + bytes(range(256))
        path = os.path.join(s.home, UPLOAD_NAME)
        with open(path, "wb") as chosen:
            chosen.write(content)
        s.run("login", UPLOAD_FORM)
        click(s)
        chooser = wait_for_dialog(s)
        # Ctrl+L opens the chooser's location field; typed into before it
        # has taken the focus, or while the chooser still sets itself up,
        # the keys are lost: each step waits for what the tree shows.
        press(s, "Control_L", "l", to=chooser)
        accessibility.wait_for(s.client.pid, lambda tree: tree.find(
            lambda n: n.role == accessibility.Role.TEXT and accessibility.focused(n)), 60, "the location field")
        type_text(s, path)
        accessibility.wait_for(s.client.pid, lambda tree: tree.find(lambda n: n.role == accessibility.Role.TEXT and n.text == path),
                               60, "the path typed")
        # Return in the field is lost while the chooser still completes the
        # path (under load, often); its "Open" button, once it can be
        # pressed, is pressed as a click would.
        opened = accessibility.wait_for(s.client.pid, lambda tree: tree.find(
            lambda n: n.role == accessibility.Role.PUSH_BUTTON and n.name == "Open" and accessibility.sensitive(n)), 60,
            "the chooser's Open button")
        opened[0].accessible.get_action_iface().do_action(0)
        upload = s.server.wait_for(lambda e: e["event"] == "upload", 60, "the upload")
        assert upload["files"] == [{"field": "file", "name": UPLOAD_NAME, "size": len(content),
                                    "sha256": hashlib.sha256(content).hexdigest()}], upload
        s.finish(1)


# --- notifications --------------------------------------------------------------

class NotificationService:
    """The test's own notification service (notification_service.py) on the
    session bus the test runs under."""

    def __init__(self):
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(e2e.HERE, "notification_service.py")],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.lines = e2e.LineReader(self.process.stdout)
        self.lines.wait_for(lambda e: e["event"] == "ready", 30, "the notification service")

    def close(self):
        """Stops the service; gives every line it wrote."""
        self.process.stdin.close()
        self.process.wait()
        rest = self.process.stdout.read()
        self.process.stdout.close()
        return self.lines.events + [json.loads(line) for line in rest.splitlines() if line.strip()]


NOTIFY = """
var shown = new Promise(function (resolve) {
  var n = new Notification(%s, {body: %s});
  n.onshow = function () { resolve('shown'); };
  n.onerror = function () { resolve('error'); };
  n.onclick = function () { driver.record({event: 'notification-clicked', title: n.title}); };
});
return [Notification.permission, await shown];
"""


# A button over the whole page that asks for notifications when clicked.
CLICK_TO_ASK = """
document.body.insertAdjacentHTML("beforeend", '<button id="ask" style="position:fixed;left:0;top:0;width:100vw;'
  + 'height:100vh;z-index:10">ask</button>');
var ask = document.getElementById("ask");
window.asked = new Promise(function (resolve) {
  ask.addEventListener("click", function () { ask.remove(); Notification.requestPermission().then(resolve); });
});
return null;
"""
ASK_POSITION = """
return await new Promise(function (resolve) {
  navigator.geolocation.getCurrentPosition(function () { resolve("position"); },
                                           function (error) { resolve(error.code); });
});
"""


def case_notifications(args):
    """The service's notification reaches the session's notification service
    with its title and body, the app's name and desktop entry, unasked; its
    own request for notifications is granted, with and without a click, and
    for its position denied; another origin's is denied and never arrives. A click on the
    notification brings the window to the front and reaches the page."""
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        raise AssertionError("run under dbus-run-session")
    service = NotificationService()
    try:
        with session(args, session_bus=True) as s:
            seen = len(s.server.events)
            s.run("login", ADD_FRAME % json.dumps(second_origin(args) + "/driver?name=other"))
            wait_for_driver(s.server, "other", seen)
            asked = s.run("other", "return await Notification.requestPermission();")
            assert asked == "denied", asked
            other = s.run("other", NOTIFY % (json.dumps("other origin"), json.dumps("phishing")))
            # Asked, it is denied each time; not remembered, so it reads "default".
            assert other == ["default", "error"], other

            # The service asks, by itself and after the user's click: granted.
            # It asks for its position: denied.
            asked = s.run("login", "return await Notification.requestPermission();")
            assert asked == "granted", asked
            s.run("login", CLICK_TO_ASK)
            click(s)
            asked = s.run("login", "return await window.asked;")
            assert asked == "granted", "after a click: %s" % asked
            asked = s.run("login", ASK_POSITION)
            assert asked == 1, asked  # PERMISSION_DENIED

            title, body = "新订单 New order", "订单 4711 已确认 / Order 4711 confirmed"
            assert s.run("login", NOTIFY % (json.dumps(title), json.dumps(body))) == ["granted", "shown"]
            shown = service.lines.wait_for(lambda e: e["event"] == "notify", 60, "the service's notification")
            assert (shown["summary"], shown["body"]) == (title, body), shown
            # The app's name, and its icon by way of its desktop entry.
            assert (shown["app"], shown["hints"].get("desktop-entry")) == (args.name, args.identifier), shown
            assert [e for e in service.lines.events if e["event"] == "notify"] == [shown], service.lines.events

            covering = cover(s.screen)
            seen = len(s.server.events)
            service.process.stdin.write(b"click %d\n" % shown["id"])
            service.process.stdin.flush()
            wait_for_raise(s.screen, s.window, covering)
            s.server.wait_for(lambda e: e["event"] == "notification-clicked", 60, "the click to reach the page", seen)
            s.finish(1)
    except AssertionError:
        # What the notification service was asked, for the failure's story.
        print("the notification service wrote: %s" % service.close(), file=sys.stderr)
        raise
    else:
        service.close()


# --- the context menu -------------------------------------------------------------

LINK_PAGE = """
document.body.innerHTML = '<a href="/page?name=linked" style="position:fixed;left:0;top:0;width:100vw;'
  + 'height:100vh;display:block;font-size:40px">订单 4711</a>';
return null;
"""
# What a menu on a link must not offer in a single-window client, and what it keeps.
NEW_WINDOW_ITEMS = ("Open Link in New Window", "Download Linked File", "Open Image in New Window",
                    "Open Frame in New Window")
KEPT_ITEMS = ("Open Link", "Copy Link Location")


def case_context_menu(args):
    """A right click on a link: the menu holds what works in one window and
    nothing that opens another."""
    with session(args, session_bus=True) as s:
        s.run("login", LINK_PAGE)
        click(s, button=3)

        def menu(tree):
            items = [n.name for n in tree.find(lambda n: n.role in (accessibility.Role.MENU_ITEM, accessibility.Role.CHECK_MENU_ITEM) and n.name)]
            return items if all(item in items for item in KEPT_ITEMS) else None
        items = accessibility.wait_for(s.client.pid, menu, 60, "the context menu")
        assert not [item for item in items if item in NEW_WINDOW_ITEMS or "New Window" in item], items
        press(s, "Escape")
        s.finish(1)


# --- two launches -------------------------------------------------------------------

STORM_COUNT = 150


def start_storm(args):
    parts = urlsplit(args.start_url)
    request = urllib.request.Request("%s://%s/_control/storm?count=%d" % (parts.scheme, parts.netloc, STORM_COUNT),
                                     data=b"", method="POST")
    urllib.request.urlopen(request, context=ssl.create_default_context(cafile=args.cert), timeout=30).close()


def case_two_launches(args):
    """Two clients on one data folder lose cookies (see single_instance.h), so
    a second launch on the same session bus brings the first one's window to
    the front, above a window that covered it, and exits with code 0 without
    a window of its own; everything the first wrote is there at the next start."""
    with e2e.home_folder() as home, e2e.xvfb() as display, e2e.standin(args.cert, args.key) as server:
        screen = e2e.Screen(display)
        start_storm(args)
        env = e2e.client_environment(display, home, session_bus=True)
        clients = [subprocess.Popen([args.client], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)]
        try:
            window = screen.wait_for_mapped_window()
            written = server.wait_for(lambda e: e["event"] == "storm-written", 120, "the first client's writes")

            covering = cover(screen)
            clients.append(subprocess.Popen([args.client], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE))
            code = e2e.wait_for_exit(clients[1], 60)
            assert code == 0, clients[1].stderr.read()
            wait_for_raise(screen, window, covering)
            code, _, err = e2e.close_and_collect(screen, window, clients[0])
            assert code == 0, err

            seen = len(server.events)
            clients.append(subprocess.Popen([args.client], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE))
            window = screen.wait_for_mapped_window()
            found = server.wait_for(lambda e: e["event"] == "storm-found", 120, "the next run's reading", seen)
            code, _, err = e2e.close_and_collect(screen, window, clients[2])
            assert code == 0, err
        finally:
            for client in clients:
                if client.poll() is None:
                    client.kill()
                    client.wait()
            screen.close()
        prefix = written["prefix"]
        for kind, letter in (("cookies", "c"), ("storage", "l")):
            lost = {"%s%s%d" % (prefix, letter, i) for i in range(STORM_COUNT)} - set(found[kind])
            assert not lost, "%s lost: %s" % (kind, sorted(lost)[:10])


CASES = {
    "downloads": case_downloads,
    "frame-downloads": case_frame_downloads,
    "download-bar": case_download_bar,
    "error-page-history": case_error_page_history,
    "history": case_history,
    "offline-start": case_offline_start,
    "authentication": case_authentication,
    "proxy": case_proxy,
    "zoom-reload": case_zoom_reload,
    "error-page": case_error_page,
    "diagnostics": case_diagnostics,
    "print": case_print,
    "print-service": case_print_service,
    "print-settings": case_print_settings,
    "upload": case_upload,
    "notifications": case_notifications,
    "context-menu": case_context_menu,
    "two-launches": case_two_launches,
}


if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES, ("client", "cert", "key", "start-url", "identifier", "name")))
