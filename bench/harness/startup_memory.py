#!/usr/bin/python3
"""Start-up and memory of the client beside a bare WebKitGTK program.

Runs both alternately (the order swapped every round), each time with a fresh
home folder, under one Xvfb and against the HTTPS stand-in, and reports
medians of:
  * start-up: from just before the process is started to the stand-in
    receiving the login page's report sent at its load event (monotonic
    clock). A failed load (a TLS or network error page) sends no report and
    is counted as failed, never timed;
  * memory two seconds after that report: resident (RSS) and proportional
    (PSS) size of the program and all its engine processes together;
and the size of each executable once stripped.

A benchmark, not a test: nothing asserts a time.

usage: startup_memory.py --client EXE --bare EXE --cert PEM --key PEM [--rounds N]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import e2e_support as e2e  # noqa: E402

SETTLE_SECONDS = 2.0


def process_tree(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    tree, pending = [], [root]
    while pending:
        pid = pending.pop()
        tree.append(pid)
        pending.extend(children.get(pid, []))
    return tree


def memory_kib(root):
    rss = pss = 0
    for pid in process_tree(root):
        try:
            with open("/proc/%d/smaps_rollup" % pid) as rollup:
                for line in rollup:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            pass
    return rss, pss


def stripped_size(executable):
    with tempfile.NamedTemporaryFile() as copy:
        subprocess.run(["strip", "--strip-all", "-o", copy.name, executable], check=True)
        return os.path.getsize(copy.name)


def one_run(executable, display, server, screen):
    home = tempfile.mkdtemp(prefix="qerp-bench-")
    try:
        env = e2e.client_environment(display, home)
        seen = len(server.events)
        started = time.monotonic()
        process = subprocess.Popen([executable], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = screen.wait_for_mapped_window()
        try:
            server.wait_for(lambda e: e["event"] == "report" and e.get("page") == "login-load", 30,
                            "the load event", seen)
            startup = time.monotonic() - started
            time.sleep(SETTLE_SECONDS)
            memory = memory_kib(process.pid)
        except AssertionError:
            startup, memory = None, None
        screen.request_close(window)
        e2e.wait_for_exit(process, 30)
        return startup, memory
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    for option in ("client", "bare", "cert", "key"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--rounds", type=int, default=15)
    args = parser.parse_args()

    programs = {"client": args.client, "bare": args.bare}
    results = {name: {"startup": [], "rss": [], "pss": [], "failed": 0} for name in programs}
    with e2e.xvfb() as display, e2e.standin(args.cert, args.key) as server:
        screen = e2e.Screen(display)
        for round_number in range(args.rounds):
            order = ["client", "bare"] if round_number % 2 == 0 else ["bare", "client"]
            for name in order:
                startup, memory = one_run(programs[name], display, server, screen)
                if startup is None:
                    results[name]["failed"] += 1
                    continue
                results[name]["startup"].append(startup * 1000)
                results[name]["rss"].append(memory[0] / 1024)
                results[name]["pss"].append(memory[1] / 1024)

    print("| program | start-up to load event, median (ms) | RSS, median (MiB) | PSS, median (MiB) "
          "| stripped executable (KiB) | runs | failed loads |")
    print("|---|---|---|---|---|---|---|")
    for name, path in programs.items():
        r = results[name]
        med = (lambda values: statistics.median(values) if values else float("nan"))
        print("| %s | %.0f | %.1f | %.1f | %.0f | %d | %d |" % (
            name, med(r["startup"]), med(r["rss"]), med(r["pss"]), stripped_size(path) / 1024,
            len(r["startup"]), r["failed"]))
    client, bare = results["client"], results["bare"]
    if client["startup"] and bare["startup"]:
        print()
        print("client vs bare: start-up %+.1f %%, RSS %+.1f MiB, PSS %+.1f MiB" % (
            100 * (statistics.median(client["startup"]) / statistics.median(bare["startup"]) - 1),
            statistics.median(client["rss"]) - statistics.median(bare["rss"]),
            statistics.median(client["pss"]) - statistics.median(bare["pss"])))


if __name__ == "__main__":
    main()
