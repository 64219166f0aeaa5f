#!/usr/bin/python3
"""README's run command without a display: the client under an Xvfb of its
own against the stand-in; saves a screenshot once the login page has been
rendered, sends a real close request (WM_DELETE_WINDOW, as a window manager
does for the close button) and prints the exit code and what the client wrote.

usage: run_demo.py CLIENT CERT KEY SCREENSHOT
"""

import os
import subprocess
import sys
import time

import e2e_support as e2e


def main():
    client_path, cert, key, screenshot = sys.argv[1:5]
    with e2e.xvfb() as display, e2e.standin(cert, key) as server:
        screen = e2e.Screen(display)
        env = dict(os.environ, DISPLAY=display, NO_AT_BRIDGE="1", GDK_BACKEND="x11")
        client = subprocess.Popen([client_path], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        window = screen.wait_for_mapped_window()
        report = server.wait_for(lambda e: e["event"] == "report" and e.get("page") == "login", 60,
                                 "the login page")
        print("page loaded: %s" % report["href"])
        # The page has rendered; give the compositor a moment to put it on screen.
        time.sleep(1.5)
        screen.screenshot(screenshot)
        print("screenshot: %s" % screenshot)
        print("window title: %s" % screen.property_text(window, "_NET_WM_NAME"))
        screen.request_close(window)
        code = e2e.wait_for_exit(client, 60)
        out, err = client.stdout.read(), client.stderr.read()
        print("client exit code: %d" % code)
        print("client standard output (%d bytes): %r" % (len(out), out.decode("utf-8", errors="replace")))
        if err:
            print("client standard error:\n%s" % err.decode("utf-8", errors="replace"))
        return 0 if code == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
