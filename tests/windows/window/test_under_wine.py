#!/usr/bin/env python3
"""The Windows edition under Wine, each case on an Xvfb of its own, in a Wine
prefix of the build's own (the `prefix` case makes it):

- window: the program with an engine that makes no web view: its window's
  size, place, minimum size, title after the start-up hook and icon, read
  through X; a close request as a window manager sends it writes the close
  line, the 19 bytes, to the redirected standard output, and the program
  ends with 0;
- console: with a terminal for standard output (Wine makes it a console),
  the close line reaches it as text;
- second_launch: a second launch brings the first forward and ends with 0,
  without a window;
- missing_runtime: the task dialog (title and three paragraphs read through
  Win32 by win32_probe.exe), dismissed with Return; then the fatal report on
  standard error, exit code 101, and nothing on standard output;
- placement: at 100 %, 125 % and 150 % (Wine's LogPixels) on a 1920×1080
  screen the window opens wholly on the work area, centred where it fits;
- open_link: the link-opening command through ShellExecuteExW: a web link
  reaches the desktop's handler (Wine hands URLs to the browser its registry
  names: a script of the test's own), an unknown program gives the IO-error
  reply.
"""

import contextlib
import os
import pty
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "e2e"))
from e2e_support import SCREEN, Screen, run_case, wait_for_exit, wait_for_folder, xvfb  # noqa: E402

CLOSE_LINE = "窗口关闭请求\n".encode("utf-8")
FATAL_REPORT = b"Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed\n"
DOWNLOAD_PAGE = "https://developer.microsoft.com/microsoft-edge/webview2/"
PARAGRAPHS = [
    "Could not find the WebView2 Runtime.",
    "Make sure it is installed or download it from " + DOWNLOAD_PAGE,
    "You may have it installed on another user account, but it is not available for this one.",
]
# The record's client area and its least size, in logical pixels; Wine on
# Xvfb reports 96 DPI, so these are the physical ones too.
SIZE = (1200, 800)
MIN_SIZE = (800, 600)
ICON_SIZE = 32


def wine_environment(args, display=None):
    env = dict(os.environ)
    # A UTF-8 locale: Wine turns command lines and names into UTF-16 by it.
    env.update(WINEPREFIX=os.path.join(args.work, "prefix"), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               LC_ALL="C.UTF-8")
    if display:
        env["DISPLAY"] = display
    else:
        env.pop("DISPLAY", None)
    return env


def end_wine(env):
    """Ends what is left in the prefix (the desktop process stays a while) so
    that the next case starts on its own display."""
    subprocess.run(["wineserver", "-k"], env=env, check=False)
    subprocess.run(["wineserver", "-w"], env=env, check=False)


def case_prefix(args):
    os.makedirs(args.work, exist_ok=True)
    env = wine_environment(args)
    if not os.path.exists(os.path.join(env["WINEPREFIX"], "system.reg")):
        subprocess.run(["wineboot", "-i"], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    end_wine(env)


@contextlib.contextmanager
def running(args, program, out):
    """`program` under Wine on a display of its own, its standard output to
    `out`: gives the screen, the process, its standard error and the
    environment; at the end the process is killed if it still runs, and the
    prefix's Wine ended."""
    with xvfb() as display:
        screen = Screen(display)
        env = wine_environment(args, display)
        err = tempfile.TemporaryFile()
        process = subprocess.Popen(["wine", program], env=env, stdout=out, stderr=err, stdin=subprocess.DEVNULL)
        try:
            yield screen, process, err, env
        finally:
            if process.poll() is None:
                process.kill()
            end_wine(env)
            screen.close()


def case_window(args):
    with tempfile.TemporaryFile() as out, running(args, args.window_program, out) as (screen, process, err, env):
        window = screen.wait_for_mapped_window()
        screen.wait_for_property(window, "_NET_WM_NAME", "Quillmere进销存")

        x, y, width, height = screen.root_position(window)
        assert (width, height) == SIZE, (width, height)
        # Wine on a display without a window manager maps the client area:
        # the frame it draws itself (title bar, borders) is centred, so the
        # client is centred across and lies at most a title bar low.
        assert x == (SCREEN[0] - width) // 2, x
        frame_top = (SCREEN[1] - height) // 2
        assert frame_top <= y <= frame_top + 40, (y, frame_top)

        icon = screen.cardinals(window, "_NET_WM_ICON")
        assert icon and icon[0] == icon[1] == ICON_SIZE, icon[:2] if icon else icon
        assert any(pixel >> 24 for pixel in icon[2:2 + ICON_SIZE * ICON_SIZE]), "the icon is transparent"

        # Asked for less than the least size: the program keeps it at that
        # size. Asked through Win32, as a drag of the frame would: Wine on
        # a display without a window manager leaves X's own resizing of
        # its windows unchecked.
        subprocess.run(["wine", args.probe, "resize", "Quillmere进销存", "400", "300"], env=env, check=True)
        assert_size_settles(screen, window, MIN_SIZE)

        screen.request_close(window)
        code = wait_for_exit(process, 60)
        err.seek(0)
        out.seek(0)
        assert code == 0, (code, err.read())
        assert out.read() == CLOSE_LINE


def case_console(args):
    terminal, end = pty.openpty()
    try:
        with running(args, args.window_program, end) as (screen, process, _, env):
            os.close(end)
            window = screen.wait_for_mapped_window()
            screen.wait_for_property(window, "_NET_WM_NAME", "Quillmere进销存")
            screen.request_close(window)
            assert wait_for_exit(process, 60) == 0
            shown = b""
            try:
                while chunk := os.read(terminal, 4096):
                    shown += chunk
            except OSError:  # the terminal's other end is closed: all is read
                pass
            # Between the console's own control sequences, the line as text.
            # (Its UTF-8 bytes written as such would show as the console's
            # code page reads them, 437 here: other characters.)
            assert "窗口关闭请求" in shown.decode("utf-8"), shown
    finally:
        os.close(terminal)


def case_second_launch(args):
    with tempfile.TemporaryFile() as out, running(args, args.window_program, out) as (screen, process, _, env):
        window = screen.wait_for_mapped_window()
        screen.wait_for_property(window, "_NET_WM_NAME", "Quillmere进销存")
        second = subprocess.run(["wine", args.window_program], env=env, capture_output=True, timeout=120)
        assert (second.returncode, second.stdout, second.stderr) == (0, b"", b""), second
        assert not screen.windows_mapped_so_far(), "the second launch showed a window"
        assert process.poll() is None, "the first launch ended"
        screen.request_close(window)
        assert wait_for_exit(process, 60) == 0
        out.seek(0)
        assert out.read() == CLOSE_LINE


def assert_size_settles(screen, window, expected, seconds=30):
    """Waits for the window's configuration to read `expected` (ConfigureNotify)."""
    from e2e_support import Deadline
    from Xlib import X

    window.change_attributes(event_mask=X.StructureNotifyMask)
    screen.display.sync()
    deadline = Deadline(seconds)
    size = None
    while True:
        geometry = window.get_geometry()
        size = (geometry.width, geometry.height)
        if size == expected:
            return
        try:
            while screen.next_event(deadline).type != X.ConfigureNotify:
                pass
        except TimeoutError:
            raise AssertionError("the window stayed %r, expected %r" % (size, expected)) from None


def case_missing_runtime(args):
    with tempfile.TemporaryFile() as out, \
            running(args, args.missing_runtime_program, out) as (screen, process, err, env):
        dialog = screen.wait_for_mapped_window()
        screen.wait_for_property(dialog, "_NET_WM_NAME", "Error")

        read = subprocess.run(["wine", args.probe, "texts", "Error"], env=env, capture_output=True, check=True)
        lines = read.stdout.decode("utf-8").replace("\r", "").splitlines()
        assert lines[0] == "Error", lines
        # The content, as the program wrote it: its link in markup.
        content = [line for line in lines if line.startswith(PARAGRAPHS[0])]
        assert content, lines
        text = content[0].replace("\\n", "\n")
        assert '<a href="%s">' % DOWNLOAD_PAGE in text, text
        assert re.sub(r"</?a[^>]*>", "", text) == "\n\n".join(PARAGRAPHS), text
        assert "OK" in lines, lines

        screen.press(dialog, "Return")
        code = wait_for_exit(process, 60)
        err.seek(0)
        out.seek(0)
        assert code == 101, code
        assert err.read() == FATAL_REPORT
        assert out.read() == b""
        assert not screen.windows_mapped_so_far(), "a window was shown after the dialog"


def case_placement(args):
    env = wine_environment(args)
    desktop = r"HKCU\Control Panel\Desktop"
    try:
        for dpi in (96, 120, 144):
            subprocess.run(["wine", "reg", "add", desktop, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"],
                           env=env, check=True, capture_output=True)
            end_wine(env)
            with running(args, args.window_program, subprocess.DEVNULL) as (screen, _, _, running_env):
                window = screen.wait_for_mapped_window()
                screen.wait_for_property(window, "_NET_WM_NAME", "Quillmere进销存")
                read = subprocess.run(["wine", args.probe, "placement", "Quillmere进销存"], env=running_env,
                                      capture_output=True, check=True)
                left, top, right, bottom, work_left, work_top, work_right, work_bottom, seen_dpi = map(
                    int, read.stdout.split())
                assert seen_dpi == dpi, (seen_dpi, dpi)
                placed = "%d%%: %r in %r" % (dpi * 100 // 96, (left, top, right, bottom),
                                             (work_left, work_top, work_right, work_bottom))
                # Wholly on the work area...
                assert work_left <= left < right <= work_right and work_top <= top < bottom <= work_bottom, placed
                # ... centred in each direction where it is smaller than it.
                for start, end, area_start, area_end in ((left, right, work_left, work_right),
                                                         (top, bottom, work_top, work_bottom)):
                    if end - start < area_end - area_start:
                        assert abs((start - area_start) - (area_end - end)) <= 1, placed
    finally:
        subprocess.run(["wine", "reg", "delete", desktop, "/v", "LogPixels", "/f"], env=env, capture_output=True)
        end_wine(env)


def case_open_link(args):
    env = wine_environment(args)
    with tempfile.TemporaryDirectory() as folder:
        # The browser Wine's URL handler (winebrowser) starts: a script of our
        # own, which writes what it was given into the folder, as one file.
        received = os.path.join(folder, "received")
        browser = os.path.join(folder, "browser.sh")
        with open(browser, "w") as script:
            script.write('#!/bin/sh\nprintf "%%s" "$*" > "%s.tmp" && mv "%s.tmp" "%s"\n' % ((received,) * 3))
        os.chmod(browser, 0o755)
        try:
            subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\WineBrowser", "/v", "Browsers", "/t", "REG_SZ",
                            "/d", browser, "/f"], env=env, check=True, capture_output=True)
            link = "https://example.test/path?q=1&r=%E4%B8%AD"
            opened = subprocess.run(["wine", args.open_link, link], env=env, capture_output=True, check=True)
            assert opened.stdout.replace(b"\r", b"") == b"null\n", opened.stdout
            wait_for_folder(folder, lambda names: "received" in names, 60, "the browser to be started")
            with open(received) as given:
                assert given.read() == link

            unknown = subprocess.run(["wine", args.open_link, link, "safari"], env=env, capture_output=True,
                                     check=True)
            # The system's words and code: Windows says the file is not found
            # (2); Wine, which tries to tell the user first, names another.
            assert re.fullmatch(rb"Scoped shell IO error: .+ \(os error \d+\)\r?\n", unknown.stdout), unknown.stdout
        finally:
            end_wine(env)


if __name__ == "__main__":
    run_case({"prefix": case_prefix, "window": case_window, "console": case_console,
              "second_launch": case_second_launch, "missing_runtime": case_missing_runtime,
              "open_link": case_open_link, "placement": case_placement},
             ["window-program", "missing-runtime-program", "probe", "open-link", "work"])
