#!/usr/bin/python3
"""End-to-end cases of what the window offers a user beyond the page: downloads
into the user's download folder with the download bar, the shell's error page
and its retry when the service comes back, HTTP authentication for the start
host alone, zoom and reload keys. The real client under an Xvfb of its own,
the HTTPS stand-in, keys pressed through the X server (XTest). One case per
invocation (one CTest entry each).

usage: test_user.py CASE --client EXE --cert PEM --key PEM --start-url URL
"""

import json
import os
import subprocess
import sys
from urllib.parse import urlsplit

from Xlib import X, XK
from Xlib.ext import xtest

import e2e_support as e2e
from test_commands import session, wait_for_driver

sys.path.insert(0, os.path.join(e2e.REPO, "standin"))
from server import export_bytes  # noqa: E402 - the stand-in's own definition of an export's bytes

# How long the login page may take to load by itself once the service is back:
# the client retries every 5 s; the rest is the load.
RETRY_BOUND = 30


def press(s, *names):
    """Presses the keys `names` together (modifiers first) and lets them go."""
    display = s.screen.display
    s.window.set_input_focus(X.RevertToParent, X.CurrentTime)
    codes = [display.keysym_to_keycode(XK.string_to_keysym(name)) for name in names]
    for code in codes:
        xtest.fake_input(display, X.KeyPress, code)
    for code in reversed(codes):
        xtest.fake_input(display, X.KeyRelease, code)
    display.sync()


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
    with session(args, configure_download_folder) as s:
        folder = download_folder(s.home)
        height = s.run("login", "return innerHeight;")

        # A frame of another origin that starts a download by itself: refused.
        seen = len(s.server.events)
        s.run("login", "var f = document.createElement('iframe'); f.src = %s; document.body.appendChild(f);"
              % json.dumps(second_origin(args) + "/export?name=third.xlsx"))
        s.server.wait_for(lambda e: e["event"] == "request" and e["path"].startswith("/export"), 60,
                          "the third-party frame's download request", seen)

        # The service's export, twice, the first with path parts and a
        # leading dot in its suggested name: nothing is overwritten or lost.
        expected = {SAVED: b"the user's own file"}
        for suggested, saved in (("../../.报表.xlsx", "报表 (1).xlsx"), (SAVED, "报表 (2).xlsx")):
            start_download(s, "/export?name=" + suggested)
            e2e.wait_for_folder(folder, lambda names, saved=saved: saved in names, 60, saved)
            expected[saved] = export_bytes(suggested)

        names = e2e.wait_for_folder(folder, lambda names: names == sorted(expected), 60, "only the downloads")
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as saved:
                assert saved.read() == expected[name], name
            assert os.stat(path).st_mode & 0o111 == 0, "%s is executable" % name

        # The download bar sits below the web view, which it made shorter.
        assert s.run("login", "return innerHeight;") < height, "no download bar"
        s.finish(1)


# --- the error page -----------------------------------------------------------

def case_offline_start(args):
    """The service is down when the client starts, then comes back: the login
    page loads by itself."""
    with e2e.home_folder() as home, e2e.xvfb() as display:
        screen = e2e.Screen(display)
        client = subprocess.Popen([args.client], env=e2e.client_environment(display, home),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            window = screen.wait_for_mapped_window()
            with e2e.standin(args.cert, args.key) as server:
                report = server.wait_for(lambda e: e["event"] == "report" and e.get("page") == "login",
                                         RETRY_BOUND, "the login page to load by itself")
                assert report["href"] == args.start_url, report
                code, _, err = e2e.close_and_collect(screen, window, client)
                assert code == 0, err
        finally:
            if client.poll() is None:
                client.kill()
                client.wait()
            screen.close()


# --- authentication -----------------------------------------------------------

ADD_FRAME = "var f = document.createElement('iframe'); f.src = %s; document.body.appendChild(f);"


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
        s.run("login", ADD_FRAME % json.dumps("/auth"))
        s.server.wait_for(lambda e: e["event"] == "request" and e["path"] == "/auth", 60,
                          "the start host's authentication request", seen)
        # The dialog comes up as the 401 arrives, unseen from outside: a round
        # trip through the page lets it, and whichever keys it misses before
        # then only change what is typed, not where it goes.
        s.run("login", "return null;")
        for key in ("u", "Tab", "p", "Return"):
            press(s, key)
        answered = s.server.wait_for(lambda e: e["event"] == "request" and e["path"] == "/auth"
                                     and e.get("authorization"), 60, "credentials from the dialog", seen)
        assert answered["port"] == start_port, answered
        s.finish(1)


# --- zoom and reload ----------------------------------------------------------

RESIZED = """
window.resized = new Promise(function (resolve) {
  addEventListener('resize', function () { resolve(innerWidth); }, {once: true});
});
return innerWidth;
"""


def case_zoom_reload(args):
    with session(args) as s:
        width = s.run("login", "return innerWidth;")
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


CASES = {
    "downloads": case_downloads,
    "offline-start": case_offline_start,
    "authentication": case_authentication,
    "zoom-reload": case_zoom_reload,
}


if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES, ("client", "cert", "key", "start-url")))
