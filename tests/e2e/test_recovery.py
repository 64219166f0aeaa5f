#!/usr/bin/python3
"""End-to-end cases of the client getting over what goes wrong around it: a
second launch beside a first one that is stopped, and the engine's web and
network processes killed under the service's page. The real client under an Xvfb of
its own and the HTTPS stand-in, on the test's own session bus (the test runs
under dbus-run-session), what the client shows read through its
accessibility tree. One case per invocation (one CTest entry each).

usage: test_recovery.py CASE --client EXE --cert PEM --key PEM --start-url URL
                        --identifier ID --name NAME
"""

import os
import re
import signal
import subprocess
import sys

import accessibility
import e2e_support as e2e
from test_commands import session, wait_for_driver
from test_user import DIAGNOSTICS, RETRY, click_link, diagnostics_showing, error_page_showing

# --- a second launch beside a stopped first one --------------------------------

# The words of the dialog, as the core has them (platform_base.h).
NOT_RESPONDING = ("程序已在运行，但没有响应。", "The program is already running but not responding.")


def descendants(pid):
    """The processes below `pid` (children, their children, ...), by pid and name."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                text = stat.read()
        except OSError:
            continue  # gone meanwhile
        # "pid (name) state ppid ...": the name may hold blanks and parentheses.
        name = text[text.index("(") + 1:text.rindex(")")]
        parents[int(entry)] = (int(text[text.rindex(")") + 2:].split()[1]), name)
    found, level = {}, {pid}
    while level:
        level = {child for child, (parent, _) in parents.items() if parent in level}
        found.update({child: parents[child][1] for child in level})
    return found


def open_paths(pid):
    paths = []
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            paths.append(os.readlink("/proc/%d/fd/%s" % (pid, fd)))
        except OSError:
            continue
    return paths


def case_stopped_first(args):
    """The first client is stopped (SIGSTOP) and so never answers on the
    session bus. A second launch runs no engine beside it on the same data
    folder: it says that the client is already running but not responding,
    Chinese first, and once that is read it ends with a non-zero code, never
    having opened the data folder. The first, let go on, ends as ever."""
    with e2e.home_folder() as home, e2e.xvfb() as display, e2e.standin(args.cert, args.key) as server:
        screen = e2e.Screen(display)
        env = e2e.client_environment(display, home, session_bus=True)
        # Stopped, the first must not hold up the reading of the second's
        # accessibility tree: it stays off the accessibility bus.
        first = subprocess.Popen([args.client], env=dict(env, NO_AT_BRIDGE="1"), stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        clients = [first]
        try:
            window = screen.wait_for_mapped_window()
            server.wait_for(lambda e: e["event"] == "report" and e.get("page") == "login", 60, "the login page")
            first.send_signal(signal.SIGSTOP)

            second = subprocess.Popen([args.client], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            clients.append(second)
            dialog = screen.wait_for_mapped_window()

            def says_not_responding(tree):
                text = tree.all_text()
                chinese, english = (text.find(part) for part in NOT_RESPONDING)
                return text if 0 <= chinese < english else None
            accessibility.wait_for(second.pid, says_not_responding, 60, "the not-responding dialog")
            engines = {pid: name for pid, name in descendants(second.pid).items() if name.startswith("WebKit")}
            assert not engines, "an engine beside the first: %s" % engines
            data = os.path.join(home, "data", args.identifier)
            assert not [path for path in open_paths(second.pid) if path.startswith(data)], open_paths(second.pid)

            screen.request_close(dialog)
            code = e2e.wait_for_exit(second, 60)
            err = second.stderr.read().decode(errors="replace")
            assert code != 0 and NOT_RESPONDING[1] in err, "exit code %d, stderr: %s" % (code, err)

            first.send_signal(signal.SIGCONT)
            code, _, err = e2e.close_and_collect(screen, window, first)
            assert code == 0, err
        finally:
            for client in clients:
                if client.poll() is None:
                    client.send_signal(signal.SIGCONT)
                    client.kill()
                    client.wait()
            screen.close()


# --- the web process killed ------------------------------------------------------

# How long the login page may take to come back by itself after its web
# process was killed: a new process, and the page loaded in it.
RELOAD_BOUND = 15

# The words of the error page after repeated ends, as the core has them
# (user_services.cpp).
PROCESS_GONE = ("页面多次意外停止，已不再自动重新加载。",
                "The page stopped unexpectedly several times and is not reloaded by itself any more.")


def kill_web_processes(client):
    """Kills (SIGKILL) every web process of the client; there is one at least."""
    web = [pid for pid, name in descendants(client.pid).items() if name.startswith("WebKitWebProces")]
    assert web, "no web process below %d: %s" % (client.pid, descendants(client.pid))
    for pid in web:
        os.kill(pid, signal.SIGKILL)


def case_web_process(args):
    """The web process behind the login page is killed: the page comes back
    by itself, within RELOAD_BOUND seconds, twice. The third end within a
    minute shows the shell's error page instead, with no reload; its
    "重试 / Retry" brings the login page back."""
    with session(args, session_bus=True) as s:
        for _ in range(2):
            seen = len(s.server.events)
            kill_web_processes(s.client)
            s.server.wait_for(lambda e: e["event"] == "driver-ready" and e.get("name") == "login", RELOAD_BOUND,
                              "the login page to come back by itself", seen)

        seen = len(s.server.events)
        kill_web_processes(s.client)
        accessibility.wait_for(s.client.pid, error_page_showing(PROCESS_GONE), 60, "the error page (process gone)")
        assert not s.server.seen(lambda e: e["event"] == "request" and e["path"] == "/login", seen), \
            "loaded again: %s" % s.server.events[seen:]

        # The diagnostics page lists this run's process ends, by the host of
        # the page they ended under; its Back returns to the error page.
        click_link(s, DIAGNOSTICS)
        _, text = accessibility.wait_for(s.client.pid, diagnostics_showing("process end ("), 60, "the diagnostics page")
        ends = re.findall(r"UTC\s+process end \((crashed|killed|ended)\)\s+localhost", text)
        assert len(ends) >= 3, text
        click_link(s, "返回 / Back")
        accessibility.wait_for(s.client.pid, error_page_showing(PROCESS_GONE), 60, "the error page again")

        retry = accessibility.wait_for(s.client.pid, lambda tree: tree.find(lambda n: n.name == RETRY), 60,
                                       "the retry link")
        retry[0].accessible.get_action_iface().do_action(0)
        wait_for_driver(s.server, "login", seen)
        s.finish(1)


# --- the network process killed ----------------------------------------------------

def case_network_process(args):
    """The network process is killed under the login page, and the engine
    starts a new one, which has not been told the stand-in's certificate
    that this build trusts for the start host. The page's next requests
    reach the service all the same, and F5 loads the login page, not a
    certificate error page that would never be retried by itself. (A
    certificate the build does not trust stays an error: e2e.user.error-page.)"""
    with session(args, session_bus=True) as s:
        network = [pid for pid, name in descendants(s.client.pid).items() if name.startswith("WebKitNetwork")]
        assert network, "no network process below %d: %s" % (s.client.pid, descendants(s.client.pid))
        seen = len(s.server.events)
        for pid in network:
            os.kill(pid, signal.SIGKILL)
        # The page asks the service for its next script again and again;
        # the request that the killed process held is gone with it.
        s.server.wait_for(lambda e: e["event"] == "request" and e["path"].startswith("/_next"), 60,
                          "the page's requests to reach the service again", seen)
        seen = len(s.server.events)
        s.screen.press(s.window, "F5")
        wait_for_driver(s.server, "login", seen)
        s.finish(1)


CASES = {
    "stopped-first": case_stopped_first,
    "web-process": case_web_process,
    "network-process": case_network_process,
}


if __name__ == "__main__":
    sys.exit(e2e.run_case(CASES, ("client", "cert", "key", "start-url", "identifier", "name")))
