"""End-to-end cases of the Windows edition on a Windows machine with the
WebView2 runtime (the hosted runner of .github/workflows/windows.yml): the
real executable against the HTTPS stand-in (standin/server.py), driven as
tests/e2e drives the Linux edition, with the Win32 API through ctypes.

One run of the program, case after case, each printed as it passes; the
first failure ends the run with exit code 1:
  login-loads       the start page is requested over https and its driver runs
  bridge-answers    a call from the start page's origin is answered
  other-origin      a call from a frame of the stand-in's second origin is
                    refused with the access table's reply
  close-request     WM_CLOSE to the window: exactly the close line on the
                    redirected standard output, exit code 0

usage: run_cases.py --exe PROGRAM.exe --cert CERT --key KEY
"""

import argparse
import ctypes
import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import urllib.request
from ctypes import wintypes

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
STANDIN = os.path.join(REPO, "standin", "server.py")
START = "https://localhost:47443"
SECOND = "https://localhost:47444"
# The stand-in's start port also answers plain http: the driver's own
# requests need no certificate.
CONTROL = "http://127.0.0.1:47443"
CLOSE_LINE = "窗口关闭请求\n".encode("utf-8")
WM_CLOSE = 0x0010

user32 = ctypes.WinDLL("user32", use_last_error=True)
WNDENUMPROC = ctypes.WINFUNCTYPE(wintypes.BOOL, wintypes.HWND, wintypes.LPARAM)
user32.EnumWindows.argtypes = [WNDENUMPROC, wintypes.LPARAM]
user32.GetWindowThreadProcessId.argtypes = [wintypes.HWND, ctypes.POINTER(wintypes.DWORD)]
user32.GetWindowThreadProcessId.restype = wintypes.DWORD
user32.IsWindowVisible.argtypes = [wintypes.HWND]
user32.PostMessageW.argtypes = [wintypes.HWND, wintypes.UINT, wintypes.WPARAM, wintypes.LPARAM]
user32.GetWindowTextW.argtypes = [wintypes.HWND, wintypes.LPWSTR, ctypes.c_int]


class Lines:
    """The JSON lines a process writes, read on a thread of their own (pipes
    cannot be waited for with select() on Windows)."""

    def __init__(self, stream, name):
        self.name = name
        self.events = []
        self._new = queue.Queue()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            if line.strip():
                self._new.put(json.loads(line))
        self._new.put(None)

    def wait_for(self, predicate, seconds, what):
        for event in self.events:
            if predicate(event):
                return event
        while True:
            try:
                event = self._new.get(timeout=seconds)
            except queue.Empty:
                raise AssertionError("timed out waiting for %s; %s wrote: %s" % (what, self.name, self.events))
            if event is None:
                raise AssertionError("%s stopped while waiting for %s" % (self.name, what))
            self.events.append(event)
            if predicate(event):
                return event


def post(path, body=b""):
    request = urllib.request.Request(CONTROL + path, data=body, method="POST")
    with urllib.request.urlopen(request, timeout=30) as response:
        return response.read()


def run(server, page, code):
    """Runs `code` (the body of an async function of `driver`) in the driven
    page `page`; gives its outcome ({"ok": ..., "value"|"error": ...})."""
    job = json.loads(post("/_control/run?name=" + page, code.encode()))["id"]
    return server.wait_for(lambda e: e["event"] == "result" and e.get("id") == job, 60, "job %s in %s" % (job, page))


def wait_for_driver(server, name):
    server.wait_for(lambda e: e["event"] == "driver-ready" and e.get("name") == name, 60, "the driven page " + name)


def windows_of(pid):
    found = []

    def visit(hwnd, _):
        owner = wintypes.DWORD()
        user32.GetWindowThreadProcessId(hwnd, ctypes.byref(owner))
        if owner.value == pid and user32.IsWindowVisible(hwnd):
            found.append(hwnd)
        return True

    user32.EnumWindows(WNDENUMPROC(visit), 0)
    return found


def title_of(hwnd):
    buffer = ctypes.create_unicode_buffer(256)
    user32.GetWindowTextW(hwnd, buffer, len(buffer))
    return buffer.value


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(os.path.dirname(os.path.abspath(args.exe)), "WebView2Loader.dll")):
        sys.exit("WebView2Loader.dll is not beside %s" % args.exe)

    # UTF-8 lines whatever the system's code page.
    standin = subprocess.Popen([sys.executable, STANDIN, "--cert", args.cert, "--key", args.key],
                               stdout=subprocess.PIPE, text=True, encoding="utf-8",
                               env=dict(os.environ, PYTHONUTF8="1"))
    client = None
    try:
        server = Lines(standin.stdout, "the stand-in")
        server.wait_for(lambda e: e["event"] == "ready", 30, "the stand-in to listen")
        post("/_control/drive")  # /login is now the driven page "login"

        # Standard output and error to files: the program writes its close
        # line as UTF-8 bytes there, and the end of the run is the program's
        # own exit, not the end of a pipe that a web view process might hold.
        out_file = tempfile.TemporaryFile()
        err_file = tempfile.TemporaryFile()
        client = subprocess.Popen([args.exe], stdin=subprocess.DEVNULL, stdout=out_file, stderr=err_file)

        server.wait_for(lambda e: e["event"] == "request" and e["path"] == "/login" and e["scheme"] == "https", 120,
                        "the start page to be requested")
        wait_for_driver(server, "login")
        print("login-loads: passed")

        outcome = run(server, "login", 'return await driver.invoke("plugin:app|version");')
        assert outcome["ok"] and isinstance(outcome["value"], str), outcome
        print("bridge-answers: passed (version %s)" % outcome["value"])

        run(server, "login", """
const frame = document.createElement("iframe");
frame.src = %s;
document.body.appendChild(frame);""" % json.dumps(SECOND + "/driver?name=third"))
        wait_for_driver(server, "third")
        outcome = run(server, "third", 'return await driver.invoke("plugin:app|version");')
        assert outcome == {"event": "result", "id": outcome["id"], "name": "third", "ok": False,
                           "error": "Command plugin:app|version not allowed by ACL"}, outcome
        print("other-origin: passed")

        windows = windows_of(client.pid)
        assert len(windows) == 1, "the program shows %d windows" % len(windows)
        print("the window: %r" % title_of(windows[0]))
        user32.PostMessageW(windows[0], WM_CLOSE, 0, 0)
        client.wait(timeout=60)
        out_file.seek(0)
        err_file.seek(0)
        out, err = out_file.read(), err_file.read()
        assert client.returncode == 0, "exit code %d, stderr: %s" % (client.returncode, err.decode(errors="replace"))
        assert out == CLOSE_LINE, out
        print("close-request: passed")
    finally:
        if client is not None and client.poll() is None:
            client.kill()
        standin.kill()


if __name__ == "__main__":
    main()
