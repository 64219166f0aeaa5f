#!/usr/bin/python3
"""End-to-end cases of the bridge itself: the real client, its main window
under an Xvfb of its own, driven pages of the HTTPS stand-in (the start page,
frames inside it and pages of other origins) that call commands, and a default
handler for https, mailto and tel links registered in the client's own XDG
folders that reports every link it is started with. One case per invocation
(one CTest entry each).

usage: test_bridge.py CASE --client EXE --cert PEM --key PEM --start-url URL
"""

import json
import os
import re
import stat
import sys
from urllib.parse import urlsplit

from Xlib import X
from Xlib.ext import xtest

import e2e_support as e2e
from test_commands import session, wait_for_driver

OPEN = "plugin:shell|open"
DROPPED_LINE = "wshell: dropped a command call with an invalid invoke key from window `main`"
# A key has the form of the one the shell makes: 64 hex digits.
KEY_FORM = re.compile(r"[0-9a-f]{64}")
SECOND_ORIGIN = "https://localhost:47444"

HANDLER = """#!/usr/bin/python3
# The default handler of this test: reports the arguments it was started with.
import json, sys, urllib.request
body = json.dumps({"event": "handler", "args": sys.argv[1:]}).encode()
urllib.request.urlopen(urllib.request.Request("http://127.0.0.1:%d/_result", data=body, method="POST"),
                       timeout=30).close()
"""


def refused(command):
    return "Command %s not allowed by ACL" % command


def install_handler(port):
    """Registers the reporting handler for https, mailto and tel in a home's
    XDG folders, where the client's GIO looks first."""
    def prepare(home):
        applications = os.path.join(home, "data", "applications")
        os.makedirs(applications, exist_ok=True)
        os.makedirs(os.path.join(home, "config"), exist_ok=True)
        handler = os.path.join(home, "handler")
        with open(handler, "w") as out:
            out.write(HANDLER % port)
        os.chmod(handler, stat.S_IRWXU)
        with open(os.path.join(applications, "qerp-test-handler.desktop"), "w") as out:
            out.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%u\n"
                      "MimeType=x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;\n" % handler)
        with open(os.path.join(home, "config", "mimeapps.list"), "w") as out:
            out.write("[Default Applications]\n")
            for scheme in ("https", "mailto", "tel"):
                out.write("x-scheme-handler/%s=qerp-test-handler.desktop\n" % scheme)
    return prepare


def handled(s, links):
    """Waits until the handler has been started once for each of `links` (in
    any order) and checks that it got exactly those, each unchanged."""
    def starts():
        return [e["args"] for e in s.server.events if e["event"] == "handler"]
    s.server.wait_for(lambda e: e["event"] == "handler" and len(starts()) >= len(links), 60,
                      "the handler to be started for %s" % links)
    got = starts()
    assert sorted(got) == sorted([link] for link in links), got


def close_and_stderr(s):
    """Closes the window as a window manager would; gives the client's standard error."""
    code, _, err = e2e.close_and_collect(s.screen, s.window, s.client)
    err = err.decode(errors="replace")
    assert code == 0, "exit code %d, stderr: %s" % (code, err)
    return err


RAW_CALL = """
const answer = await fetch("wshell-ipc://localhost/", {method: "POST", mode: %s,
    body: JSON.stringify({key: %s, cmd: "plugin:shell|open", args: {path: %s}})})
  .then((response) => "answered " + response.type + " " + response.status, () => "failed");
return answer;
"""


def raw_call(s, mode, key, path):
    return s.run("login", RAW_CALL % (json.dumps(mode), json.dumps(key), json.dumps(path)))


# --- calls from the start page -----------------------------------------------

def case_calls(args):
    port = urlsplit(args.start_url).port
    link = "https://example.com/orders/7?q=a b&lang=中文&quote=\"x\""
    with session(args, install_handler(port)) as s:
        assert s.call(OPEN, {"path": link}) is None

        for command, arguments, expected in [
            ("plugin:window|close", {}, refused("plugin:window|close")),
            ("plugin:shell|execute", {"program": "sh", "args": ["-c", "true"]}, refused("plugin:shell|execute")),
            ("plugin:Shell|open", {"path": link}, refused("plugin:Shell|open")),
            ("version", {}, "Command version not found"),
            (OPEN, {"path": 7}, "invalid args `path` for command `open`: invalid type: integer `7`, expected a string"),
        ]:
            text = s.failure(command, arguments)
            assert text == expected, "%s %s: %r" % (command, arguments, text)

        # Calls around the page API, which a page cannot make with the key:
        # no reply, nothing opened, a line on standard error.
        assert raw_call(s, "cors", "0" * 64, "https://example.com/wrong-key") == "failed"
        assert raw_call(s, "no-cors", "0" * 64, "https://example.com/no-cors") == "failed"

        # The handler is started for the granted call alone; a later granted
        # call shows that the dropped ones had their chance to arrive.
        assert s.call(OPEN, {"path": "https://example.com/after"}) is None
        handled(s, [link, "https://example.com/after"])

        err = close_and_stderr(s)
        lines = err.splitlines()
        # One line a second at most: the two may share one.
        dropped = [line for line in lines if "invoke key" in line]
        assert 1 <= len(dropped) <= 2 and set(dropped) == {DROPPED_LINE}, err
        assert not KEY_FORM.search(err), "standard error shows a key: %s" % err


# --- the same call from other origins ------------------------------------------

FRAMES = """
const add = (name, src, sandbox) => {
  const frame = document.createElement("iframe");
  if (sandbox !== null) frame.setAttribute("sandbox", sandbox);
  frame.src = src;
  document.body.appendChild(frame);
};
add("cross-origin", %s + "/driver?name=cross-origin", null);
add("sandboxed", "/driver?name=sandboxed", "allow-scripts");
add("same-origin", "/driver?name=same-origin", null);
"""


def case_origins(args):
    parts = urlsplit(args.start_url)
    port = parts.port
    with session(args, install_handler(port)) as s:
        seen = len(s.server.events)
        s.run("login", FRAMES % json.dumps(SECOND_ORIGIN))
        for name in ("cross-origin", "sandboxed", "same-origin"):
            wait_for_driver(s.server, name, seen)

        allowed = []

        def check_open(page, link, local):
            """The call from `page` opens `link` when the page is local, and is refused otherwise."""
            if local:
                assert s.call(OPEN, {"path": link}, page=page) is None
                allowed.append(link)
            else:
                text = s.failure(OPEN, {"path": link}, page=page)
                assert text == refused(OPEN), "%s: %r" % (page, text)

        for page, local in [("cross-origin", False), ("sandboxed", False), ("same-origin", True)]:
            check_open(page, "https://example.com/from/" + page, local)

        # The main window itself goes to each page in turn.
        current = "login"
        for name, address, local in [
            ("other-port", SECOND_ORIGIN + "/driver?name=other-port", False),
            ("http", "http://%s:%d/driver?name=http" % (parts.hostname, port), False),
            ("other-host", "http://127.0.0.1:%d/driver?name=other-host" % port, False),
            ("back", "%s://%s/driver?name=back" % (parts.scheme, parts.netloc), True),
        ]:
            seen = len(s.server.events)
            s.send(current, "setTimeout(() => location.assign(%s), 0);" % json.dumps(address))
            ready = wait_for_driver(s.server, name, seen)
            assert ready["href"] == address, ready
            current = name
            check_open(name, "https://example.com/top/" + name, local)

        handled(s, allowed)
        close_and_stderr(s)


# --- the page script, clicked for real ------------------------------------------

LINKS = """
document.body.innerHTML = %s;
const clicks = {};
const cases = document.querySelectorAll("[data-case]").length;
driver.clicked = new Promise((resolve) => {
  // Runs after the page script's listener on the body: notes whether it
  // cancelled the click, then keeps the page where it is.
  window.addEventListener("click", (event) => {
    const link = event.target.closest("[data-case]");
    if (link) clicks[link.dataset.case] = event.defaultPrevented;
    event.preventDefault();
    if (Object.keys(clicks).length === cases) resolve(clicks);
  });
});
const rects = {};
for (const element of document.querySelectorAll("[data-click]")) {
  const rect = element.getBoundingClientRect();
  rects[element.dataset.click] = [rect.left + rect.width / 2, rect.top + rect.height / 2];
}
return rects;
"""

LINK_CASES = [
    # (case, element, expected link for the handler or None when left to the page)
    ("web", '<a data-case="web" data-click="web" href="https://example.com/blank?q=1" target="_blank">web</a>',
     "https://example.com/blank?q=1"),
    ("inside", '<a data-case="inside" href="https://example.com/inside" target="_blank">'
               '<span data-click="inside">inside</span></a>', "https://example.com/inside"),
    ("mail", '<a data-case="mail" data-click="mail" href="mailto:buyer@example.com?subject=PO 7" target="_blank">'
             'mail</a>', "mailto:buyer@example.com?subject=PO%207"),
    ("phone", '<a data-case="phone" data-click="phone" href="tel:01088886666" target="_blank">phone</a>',
     "tel:01088886666"),
    ("same-window", '<a data-case="same-window" data-click="same-window" href="https://example.com/same">same</a>',
     None),
    ("capitals", '<a data-case="capitals" data-click="capitals" href="https://example.com/caps" target="_BLANK">'
                 'caps</a>', None),
    ("empty-href", '<a data-case="empty-href" data-click="empty-href" href="" target="_blank">empty</a>', None),
]


def click(s, x, y):
    display = s.screen.display
    xtest.fake_input(display, X.MotionNotify, x=int(x), y=int(y))
    xtest.fake_input(display, X.ButtonPress, 1)
    xtest.fake_input(display, X.ButtonRelease, 1)
    display.sync()


def case_links(args):
    port = urlsplit(args.start_url).port
    with session(args, install_handler(port)) as s:
        markup = "".join('<p style="margin: 24px">%s</p>' % element for _, element, _ in LINK_CASES)
        rects = s.run("login", LINKS % json.dumps(markup))
        s.screen.windows_mapped_so_far()  # what was there before the clicks
        left, top, _, _ = s.screen.root_position(s.window)
        for case, _, _ in LINK_CASES:
            x, y = rects[case]
            click(s, left + x, top + y)
        clicks = s.run("login", "return await driver.clicked;")
        expected = {case: link is not None for case, _, link in LINK_CASES}
        assert clicks == expected, clicks
        handled(s, [link for _, _, link in LINK_CASES if link is not None])
        assert s.screen.windows_mapped_so_far() == [], "a click opened a window"
        close_and_stderr(s)


CASES = {
    "calls": case_calls,
    "origins": case_origins,
    "links": case_links,
}


if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES, ("client", "cert", "key", "start-url")))
