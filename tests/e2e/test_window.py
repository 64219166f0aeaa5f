#!/usr/bin/python3
"""End-to-end cases of the real client: its main window, its start page on the
HTTPS stand-in, its close line, its persistent browsing data and its fatal
start-up paths. One case per invocation (one CTest entry each).

usage: test_window.py CASE --client EXE --fault-client EXE --icon-pixels EXE
                      --cert PEM --key PEM --start-url URL --identifier ID
"""

import os
import subprocess
import sys

import e2e_support as e2e

CLOSE_LINE = "窗口关闭请求\n".encode("utf-8")
FINAL_TITLE = "Quillmere进销存"
WIDTH, HEIGHT = 1200, 800
MIN_WIDTH, MIN_HEIGHT = 800, 600
FATAL_EXIT = 101


def start_client(args, display, home, stdout=subprocess.PIPE, close_stdout=False, executable=None, extra=(),
                 environment=None):
    preexec = (lambda: os.close(1)) if close_stdout else None
    env = e2e.client_environment(display, home)
    env.update(environment or {})
    return subprocess.Popen([executable or args.client, *extra], env=env,
                            stdout=None if close_stdout else stdout, stderr=subprocess.PIPE,
                            preexec_fn=preexec)


def expected_icon(args):
    size, hex_pixels = subprocess.run([args.icon_pixels], check=True, capture_output=True,
                                      text=True).stdout.split()
    size = int(size)
    rgba = bytes.fromhex(hex_pixels)
    argb = [(rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2] for i in range(0, len(rgba), 4)]
    return [size, size] + argb


def login_report(server, start=0):
    return server.wait_for(lambda e: e["event"] == "report" and e.get("page") == "login", 60,
                           "the login page to report that it loaded", start)


def case_ordinary(args):
    with e2e.home_folder() as home, e2e.xvfb() as display, e2e.standin(args.cert, args.key) as server:
        screen = e2e.Screen(display)
        client = start_client(args, display, home)
        window = screen.wait_for_mapped_window()

        x, y, width, height = screen.root_position(window)
        assert (width, height) == (WIDTH, HEIGHT), "mapped at %dx%d" % (width, height)
        screen_width, screen_height = e2e.SCREEN
        assert (x, y) == ((screen_width - WIDTH) // 2, (screen_height - HEIGHT) // 2), "placed at %d,%d" % (x, y)
        hints = window.get_wm_normal_hints()
        assert (hints.min_width, hints.min_height) == (MIN_WIDTH, MIN_HEIGHT), hints

        screen.wait_for_property(window, "_NET_WM_NAME", FINAL_TITLE)
        assert screen.cardinals(window, "_NET_WM_ICON") == expected_icon(args), "the window icon differs"

        report = login_report(server)
        assert report["href"] == args.start_url, report
        first = next(e for e in server.events if e["event"] == "request")
        assert first["scheme"] == "https" and first["path"] == "/login", first
        # The page's own document title does not reach the window.
        assert report["title"] != FINAL_TITLE
        assert screen.property_text(window, "_NET_WM_NAME") == FINAL_TITLE
        # Without a render node the engine gets the DMA-BUF renderer turned off.
        expected = {} if e2e.has_render_node() else {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}
        assert renderer_variables(client) == expected, renderer_variables(client)

        code, out, err = e2e.close_and_collect(screen, window, client)
        assert code == 0, "exit code %d, stderr: %s" % (code, err.decode(errors="replace"))
        assert out == CLOSE_LINE, out


def renderer_variables(client):
    engines = e2e.engine_environments(client.pid)
    assert engines, "no web process of the client's found"
    return {k: v for k, v in engines[0].items() if k in e2e.RENDERER_CHOICES}


def case_renderer_choice(args):
    """A renderer the user chose reaches the engine as it was set, with nothing
    added: shared-memory buffers for the DMA-BUF renderer, on a machine without
    a render node, where the client would otherwise turn that renderer off."""
    choice = {"WEBKIT_DMABUF_RENDERER_FORCE_SHM": "1"}
    with e2e.home_folder() as home, e2e.xvfb() as display, e2e.standin(args.cert, args.key) as server:
        screen = e2e.Screen(display)
        client = start_client(args, display, home, environment=choice)
        window = screen.wait_for_mapped_window()
        login_report(server)
        assert renderer_variables(client) == choice, renderer_variables(client)
        code, out, err = e2e.close_and_collect(screen, window, client)
        assert code == 0, "exit code %d, stderr: %s" % (code, err.decode(errors="replace"))
        assert out == CLOSE_LINE, out


def case_persistence(args):
    with e2e.home_folder() as home, e2e.xvfb() as display, e2e.standin(args.cert, args.key) as server:
        screen = e2e.Screen(display)
        written = None
        for run in ("first", "second"):
            seen = len(server.events)
            client = start_client(args, display, home)
            window = screen.wait_for_mapped_window()
            report = login_report(server, start=seen)
            if run == "first":
                assert report["cookie"] == "" and report["storage"] == "", report
                written = report["written"]
                assert written
            else:
                assert (report["cookie"], report["storage"]) == (written, written), report
            code, _, err = e2e.close_and_collect(screen, window, client)
            assert code == 0, "%s run: exit code %d, %s" % (run, code, err.decode(errors="replace"))

        folder = os.path.join(home, "data", args.identifier)
        assert os.path.isfile(os.path.join(folder, "cookies.sqlite")), os.listdir(home)


def case_stdout_file(args):
    with e2e.home_folder() as home, e2e.xvfb() as display, e2e.standin(args.cert, args.key) as server:
        screen = e2e.Screen(display)
        path = os.path.join(home, "stdout.txt")
        with open(path, "wb") as out:
            client = start_client(args, display, home, stdout=out)
        window = screen.wait_for_mapped_window()
        login_report(server)
        code, _, err = e2e.close_and_collect(screen, window, client)
        assert code == 0, err
        with open(path, "rb") as written:
            assert written.read() == CLOSE_LINE


def case_stdout_closed(args):
    with e2e.home_folder() as home, e2e.xvfb() as display, e2e.standin(args.cert, args.key) as server:
        screen = e2e.Screen(display)
        client = start_client(args, display, home, close_stdout=True)
        window = screen.wait_for_mapped_window()
        login_report(server)
        code, _, err = e2e.close_and_collect(screen, window, client)
        assert code == 0, err
        assert b"Bad file descriptor" not in err, err


def case_trust_start_host_only(args):
    """The stand-in's certificate is trusted for the start host alone: the same
    server reached under another name fails TLS and no page is requested."""
    with e2e.home_folder() as home, e2e.xvfb() as display, e2e.standin(args.cert, args.key) as server:
        screen = e2e.Screen(display)
        client = start_client(args, display, home, executable=args.fault_client, extra=("other-host",))
        window = screen.wait_for_mapped_window()
        server.wait_for(lambda e: e["event"] == "tls-error", 60, "the client to refuse the certificate")
        code, out, err = e2e.close_and_collect(screen, window, client)
        assert code == 0, err
        assert out == CLOSE_LINE, out
        assert not [e for e in server.events if e["event"] == "request"], server.events


FAULTS = {
    # fault: the start of what standard error must hold
    "thread": "unable to create thread with 8MiB stack: ",
    "context": "a constant of the configuration failed to parse\n"
               "the application context failed with a fatal error during its creation\n",
    "context-exception": "the context's builder failed unexpectedly\n"
                         "the application context failed with a fatal error during its creation\n",
    "plugin": "running the application failed: invalid settings of plug-in `shell`",
    "window": "Failed to setup app: ",
    "loop-exception": "the start-up hook failed unexpectedly\n",
}

# Faults raised inside the run loop: the window exists by then, so its page
# may load; the loop stops and the exception unwinds to the entry.
IN_LOOP = {"loop-exception"}


def fault_case(fault):
    def case(args):
        with e2e.home_folder() as home, e2e.xvfb() as display, e2e.standin(args.cert, args.key) as server:
            screen = e2e.Screen(display)
            client = start_client(args, display, home, executable=args.fault_client, extra=(fault,))
            code = e2e.wait_for_exit(client, 60)
            out, err = client.stdout.read(), client.stderr.read().decode(errors="replace")
            assert code == FATAL_EXIT, "exit code %d, stderr: %s" % (code, err)
            assert err.startswith(FAULTS[fault]), err
            assert "[probe]" not in err, "a hook ran: " + err
            assert out == b"", out
            if fault not in IN_LOOP:
                assert not [e for e in server.events if e["event"] == "request"], "a page was loaded"
                assert not screen.windows_mapped_so_far(), "a window was mapped"
    return case


CASES = {
    "ordinary": case_ordinary,
    "persistence": case_persistence,
    "renderer-choice": case_renderer_choice,
    "stdout-file": case_stdout_file,
    "stdout-closed": case_stdout_closed,
    "trust-start-host-only": case_trust_start_host_only,
    **{"fault-" + name: fault_case(name) for name in FAULTS},
}


if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES, ("client", "fault-client", "icon-pixels", "cert", "key", "start-url", "identifier")))
