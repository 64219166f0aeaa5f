#!/usr/bin/python3
"""End-to-end cases of pages that try the shell as an attacker would: the real
client under an Xvfb of its own, the HTTPS stand-in (whose start port also
answers plain http) and frames of a second origin. One case per invocation
(one CTest entry each).

usage: test_hostile.py CASE --client EXE --cert PEM --key PEM --start-url URL
"""

import json
import math
import os
import sys
from urllib.parse import urlsplit

from Xlib import X
from Xlib.ext import xtest

import accessibility
import e2e_support as e2e
from test_commands import CommandFailed, session, wait_for_driver
from test_user import DIAGNOSTICS, RETRY, Clipboard, click_link, diagnostics_showing

SECOND_ORIGIN = "https://localhost:47444"
CLOSE_EVENT = "wshell://close-requested"
DROPPED = "dropped a command call with an invalid invoke key"
# How long a refused load is given to show up anyway at the stand-in: a load
# that went through would reach it well within this.
ABSENCE_SECONDS = 5


def add_frame(s, page, name, src):
    """Adds a frame to `page` showing `src`; waits until its driver runs when
    `name` is given."""
    seen = len(s.server.events)
    s.run(page, """
const frame = document.createElement("iframe");
frame.src = %s;
frame.style.cssText = "width: 400px; height: 200px; border: 0";
document.body.appendChild(frame);""" % json.dumps(src))
    if name:
        wait_for_driver(s.server, name, seen)


def never_requested(s, fragment, start):
    """Checks that the stand-in sees no request whose path holds `fragment`."""
    try:
        event = s.server.wait_for(lambda e: e["event"] == "request" and fragment in e["path"], ABSENCE_SECONDS,
                                  "a request for %s" % fragment, start)
    except AssertionError:
        return
    raise AssertionError("the stand-in was asked for %s: %s" % (fragment, event))


# --- the internal asset address -----------------------------------------------

def case_internal_address(args):
    """A third-party widget takes the window to a plain-http page after a
    click; that page frames the internal asset address (where a program of
    the machine listens: here the stand-in's own port) and then goes there
    itself. No document from that address is ever loaded, so nothing there
    can call as the application's own; the start page works again after."""
    parts = urlsplit(args.start_url)
    plain = "http://%s:%d/driver?name=plain" % (parts.hostname, parts.port)
    internal = "http://wshell.localhost:%d/driver?name=" % parts.port
    with session(args) as s:
        add_frame(s, "login", "widget", SECOND_ORIGIN + "/driver?name=widget")
        s.run("widget", """
document.body.style.margin = "0";
document.body.innerHTML = '<button style="width: 100vw; height: 100vh">offer</button>';
document.querySelector("button").addEventListener("click", () => { top.location.href = %s; });""" % json.dumps(plain))
        left, top, width, height = s.run("login", """
const rect = document.querySelector("iframe").getBoundingClientRect();
return [rect.left, rect.top, rect.width, rect.height];""")
        x, y, _, _ = s.screen.root_position(s.window)
        seen = len(s.server.events)
        display = s.screen.display
        xtest.fake_input(display, X.MotionNotify, x=int(x + left + width / 2), y=int(y + top + height / 2))
        display.sync()
        # The click goes in once the widget has the pointer.
        s.run("widget", """
const button = document.querySelector("button");
if (!button.matches(":hover")) await new Promise((resolve) => button.addEventListener("mouseenter", resolve));""")
        xtest.fake_input(display, X.ButtonPress, 1)
        xtest.fake_input(display, X.ButtonRelease, 1)
        display.sync()
        assert wait_for_driver(s.server, "plain", seen)["href"] == plain

        seen = len(s.server.events)
        add_frame(s, "plain", None, internal + "internal-frame")
        never_requested(s, "internal-frame", seen)

        seen = len(s.server.events)
        s.send("plain", "setTimeout(() => location.assign(%s), 0);" % json.dumps(internal + "internal-top"))
        never_requested(s, "internal-top", seen)
        # The page that tried is still the one shown.
        assert s.run("plain", "return location.href;") == plain

        seen = len(s.server.events)
        s.send("plain", "setTimeout(() => location.assign(%s), 0);"
               % json.dumps("%s://%s/driver?name=back" % (parts.scheme, parts.netloc)))
        wait_for_driver(s.server, "back", seen)
        assert isinstance(s.call("plugin:app|version", page="back"), str)
        s.finish(1)


# --- the shell's own pages ------------------------------------------------------------

# Every address under the shell's scheme: its error page and diagnostics page
# and their links, which only the shell follows.
SHELL_ADDRESSES = ("wshell-error://page/", "wshell-error://diagnostics/", "wshell-error://open-diagnostics/",
                   "wshell-error://copy/", "wshell-error://save/", "wshell-error://back/", "wshell-error://retry/")
# Each way a document can reach an address besides its top navigation: a
# frame, a fetch, a form and a link aimed at a frame of its own; gives what
# each fetch came to.
REACH_SHELL = """
const targets = %s;
const sink = document.createElement("iframe");
sink.name = "sink";
document.body.appendChild(sink);
const fetched = [];
for (const target of targets) {
  const frame = document.createElement("iframe");
  frame.src = target;
  document.body.appendChild(frame);
  const form = document.createElement("form");
  form.action = target;
  form.method = "post";
  form.target = "sink";
  document.body.appendChild(form);
  form.submit();
  const link = document.createElement("a");
  link.href = target;
  link.target = "sink";
  document.body.appendChild(link);
  link.click();
  fetched.push(await fetch(target).then((r) => "answered " + r.status, () => "failed"));
}
return fetched;
""" % json.dumps(SHELL_ADDRESSES)


def shell_page_absent(s, what):
    """Neither of the shell's pages shows within ABSENCE_SECONDS."""
    try:
        text = accessibility.wait_for(s.client.pid, lambda tree: (DIAGNOSTICS in tree.all_text() or RETRY in
                                                                   tree.all_text()) and tree.all_text(),
                                      ABSENCE_SECONDS, what)
    except AssertionError:
        return
    raise AssertionError("a shell page showed after %s:\n%s" % (what, text))


# The name of the driven login page, as its document is read.
LOGIN_TEXT = "driver login"


def reach(s, page):
    """A driven page that has just loaded again answers: the first script
    may go to the request of the document it replaced."""
    for _ in range(3):
        try:
            return s.run(page, "return null;", seconds=10)
        except AssertionError:
            continue
    raise AssertionError("page %s does not answer" % page)


def case_shell_pages(args):
    """No page reaches the shell's own pages, as no page reaches the internal
    asset address: the service's page and a frame of another origin try
    every address under the shell's scheme by a frame, a fetch, a form, a
    link and a top navigation, and a page steps back in history to the
    diagnostics page the shell once showed. Neither page ever shows, no
    link of theirs acts (the clipboard stays the test's, nothing is saved),
    every fetch fails, and the page that tried stays."""
    with session(args, session_bus=True) as s:
        clipboard = Clipboard(s.screen)
        add_frame(s, "login", "other", SECOND_ORIGIN + "/driver?name=other")
        for page in ("login", "other"):
            assert s.run(page, REACH_SHELL) == ["failed"] * len(SHELL_ADDRESSES), page
        s.run("login", "window.marker = 'kept';")
        targets = json.dumps(SHELL_ADDRESSES)
        s.send("other", "for (const t of %s) setTimeout(() => { try { top.location.href = t; } catch (e) {} }, 0);"
               % targets)
        s.send("login", "for (const t of %s) setTimeout(() => location.assign(t), 0);" % targets)
        shell_page_absent(s, "the pages' attempts")
        # A refused navigation may still stop the driven page's pending request.
        reach(s, "login")
        assert s.run("login", "return window.marker;") == "kept"

        # The shell opens the diagnostics page and goes back; the page's
        # history.back() then does not bring it up again.
        s.screen.press(s.window, "Control_L", "Shift_L", "Alt_L", "d")
        accessibility.wait_for(s.client.pid, diagnostics_showing(), 60, "the diagnostics page")
        seen = len(s.server.events)
        click_link(s, "返回 / Back")
        wait_for_driver(s.server, "login", seen)
        reach(s, "login")
        seen = len(s.server.events)
        s.send("login", "setTimeout(() => history.back(), 0);")
        shell_page_absent(s, "the page's step back")
        # The login page stays, not loaded again. (The refused step still
        # stops the driven page's request for its next script: the engine
        # stops a page's loads when a history step begins.)
        accessibility.wait_for(s.client.pid, lambda tree: LOGIN_TEXT in tree.all_text(), 60, "the login page")
        assert not s.server.seen(lambda e: e["event"] == "request" and e["path"] == "/login", seen), \
            s.server.events[seen:]

        assert s.screen.display.get_selection_owner(clipboard.selection) == clipboard.window, "the clipboard was taken"
        # No download folder is configured: the home folder is the one.
        assert not [n for n in os.listdir(s.home) if n.startswith("diagnostics")], os.listdir(s.home)
        s.finish(1)


# --- what a post costs ------------------------------------------------------------

BIG_POST = """
const body = "x".repeat(50 * 1024 * 1024);
return await fetch("wshell-ipc://localhost/", {method: "POST", body: body})
  .then((response) => "answered " + response.status, () => "failed");
"""

WRONG_KEYS = """
const start = performance.now();
let failed = 0;
for (let round = 0; round < 20; ++round) {
  const calls = [];
  for (let i = 0; i < 50; ++i) {
    calls.push(fetch("wshell-ipc://localhost/", {method: "POST",
        body: JSON.stringify({key: "0".repeat(64), cmd: "plugin:app|version", args: {}})})
      .then(() => 0, () => 1));
  }
  for (const one of await Promise.all(calls)) failed += one;
}
return {failed: failed, seconds: (performance.now() - start) / 1000};
"""

# The window answers a window manager's ping within this while a frame posts
# 50 MB (debug build with sanitizers, on a loaded 2-core machine). Pings, not
# calls from the page: the frame shares its web process with the page, and
# that process is busy making the post. Measured: the bridge's own steps take
# at most ~15 ms each; the engine itself stalls the loop once, for up to
# ~0.6 s, while it takes the 50 MB message in. Reading and parsing the whole
# body on the loop, as the bridge once did, stalled it for 2.3 s and more.
RESPONSIVE_MS = 1000
# What the UI process may grow by for a 50 MB post: the engine keeps two
# copies of a custom-scheme request body before any handler runs (~100 MB);
# the bridge reads no more than its 16 MiB cap of it, into one buffer; the
# rest is the sanitizers' bookkeeping (measured: 139-146 MiB in all; reading
# the whole body, as the bridge once did, cost 300 MB).
GROWTH_MIB = 180


def case_big_bodies(args):
    """A third-party frame posts 50 MB and then 1,000 calls with a wrong key:
    the window stays responsive, the UI process keeps no more than the engine
    does, and standard error gets a few lines, not a thousand."""
    with session(args) as s:
        add_frame(s, "login", "third", SECOND_ORIGIN + "/driver?name=third")
        s.call("plugin:app|version")  # everything a call needs is warm
        before = e2e.memory_kib(s.client.pid, "VmHWM")
        job = s.send("third", BIG_POST)
        pings = []
        while True:
            pings.append(s.screen.ping(s.window))
            done = s.server.seen(lambda e: e["event"] == "result" and e.get("id") == job)
            if done:
                break
        grown_mib = (e2e.memory_kib(s.client.pid, "VmHWM") - before) / 1024
        print("50 MB post: %s; %d pings, slowest %.0f ms; peak RSS grew by %.0f MiB"
              % (done, len(pings), max(pings), grown_mib))
        assert done["value"] == "failed", done  # dropped: no reply at all
        assert max(pings) < RESPONSIVE_MS, pings
        assert grown_mib < GROWTH_MIB, "the UI process grew by %.0f MiB" % grown_mib

        flood = s.run("third", WRONG_KEYS, seconds=120)
        assert flood["failed"] == 1000, flood
        code, _, err = e2e.close_and_collect(s.screen, s.window, s.client)
        err = err.decode(errors="replace")
        assert code == 0, "exit code %d, stderr: %s" % (code, err)
        lines = [line for line in err.splitlines() if DROPPED in line]
        # At most one line a second, and the 50 MB post's own.
        assert 1 <= len(lines) <= math.ceil(flood["seconds"]) + 2, (flood, lines)


# --- what a call may carry -----------------------------------------------------------

def case_nesting(args):
    """Arguments nested deeper than the bridge reads, or text that is not
    Unicode, are argument errors of the command; the client goes on."""
    with session(args) as s:
        prefix = "invalid args `payload` for command `emit`: "
        deep = """
let payload = 1;
for (let i = 0; i < %d; ++i) payload = [payload];
try { await driver.invoke("plugin:event|emit", {event: "deep", payload: payload}); return "answered"; }
catch (error) { return String(error); }"""
        for depth, expected in [(126, None), (200, prefix + "nested more than 128 levels deep"),
                                (40000, prefix + "nested more than 128 levels deep")]:
            got = s.run("login", deep % depth)
            if expected is None:
                assert got == "answered", (depth, got)
            else:
                assert got == expected, (depth, got)
        try:
            s.run("login", 'return await driver.invoke("plugin:event|emit", {event: "x", payload: "\\ud800"});')
            raise AssertionError("a lone surrogate was accepted")
        except CommandFailed as failed:
            assert str(failed).startswith(prefix + "not valid JSON"), str(failed)
        assert isinstance(s.call("plugin:app|version"), str)
        s.finish(1)


# --- frames and events ---------------------------------------------------------------

def case_frame_listener(args):
    """A frame cannot listen for the close request: its listener would never
    be called back, and would keep the window open once the frame is gone."""
    with session(args) as s:
        add_frame(s, "login", "inner", "/driver?name=inner")
        try:
            s.run("inner", "return await driver.listen(%s);" % json.dumps(CLOSE_EVENT))
            raise AssertionError("a frame listened")
        except CommandFailed as failed:
            assert str(failed) == ("Command listen is not available to frames: only the top document of a window "
                                   "can listen for events"), str(failed)
        s.run("login", 'document.querySelector("iframe").remove();')
        s.finish(1)


CASES = {
    "internal-address": case_internal_address,
    "big-bodies": case_big_bodies,
    "nesting": case_nesting,
    "frame-listener": case_frame_listener,
    "shell-pages": case_shell_pages,
}


if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES, ("client", "cert", "key", "start-url")))
