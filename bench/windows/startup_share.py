#!/usr/bin/python3
"""The Windows edition's own share of start-up: the real program beside a
bare WebView2 host of our own (bare_host.cpp: a window, an environment, a
controller, Navigate, nothing else), both against the stand-in WebView2
runtime (tests/windows/standin_runtime) under Wine and one Xvfb, in
alternating rounds (the order reversed every round), after one untimed
warm-up run of each.

The stand-in stamps every record with the milliseconds since the process
was created (GetProcessTimes), so each step is timed inside the process,
without Wine's own start; the wall time from just before `wine` is started
to the record arriving is reported beside it. Per run:
  * navigate: the first Navigate of the first web view;
  * document: its first document, with the document-created scripts that
    were ready for it (the stand-in runs them there);
  * call answered (the program alone; the bare host has no bridge): a call
    of plugin:app|version, posted as the page API posts it as soon as the
    document is there, and the program's answer back.
And, for the program, each kind of runtime call it makes before Navigate
with its median time, so what the shell adds is named line by line.

With --before EXE, a second build of the program (say, before a change)
takes its turns in the same rounds, for a before/after in one run.

A benchmark, not a test: nothing asserts a time.

usage: startup_share.py --program EXE --bare EXE --runtime DLL --start-url URL --work DIR [--rounds N] [--before EXE]
"""

import argparse
import json
import os
import select
import shutil
import socket
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tests", "windows", "standin_runtime"))
sys.path.insert(0, os.path.join(REPO, "tests", "windows", "window"))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
from e2e_support import xvfb  # noqa: E402
from test_standin import KEY_PATTERN, ENDPOINT_PATTERN, Channel  # noqa: E402
from test_under_wine import end_wine, wine_environment  # noqa: E402

WAIT = 120


def one_run(command, env, with_call):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    env = dict(env, QERP_STANDIN_PORT=str(listener.getsockname()[1]), QERP_STANDIN_PLAN="{}")
    started = time.monotonic()
    process = subprocess.Popen(["wine"] + command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL)
    channel = None
    try:
        ready, _, _ = select.select([listener], [], [], WAIT)
        assert ready, "%s did not load the stand-in runtime" % command[0]
        connection, _ = listener.accept()
        channel = Channel(connection)
        wall = {}
        navigate = channel.event("navigate", "the first Navigate", WAIT, webview=1)
        wall["navigate"] = (time.monotonic() - started) * 1000
        document = channel.event("document", "the first document", WAIT, webview=1, frame=0)
        wall["document"] = (time.monotonic() - started) * 1000
        figures = {"navigate": navigate["ms"], "document": document["ms"], "scripts": len(document["scripts"])}
        if with_call:
            key = endpoint = None
            for added in channel.of("script_added", webview=1):
                found = KEY_PATTERN.search(added["source"])
                if found:
                    key, endpoint = found.group(1), ENDPOINT_PATTERN.search(added["source"]).group(1)
            assert key, "no page-API script"
            body = '{"key":"%s","cmd":"plugin:app|version","args":{},"top":true}' % key
            tag = channel.send("fetch", frame=0, url=endpoint, method="POST", body=body,
                               headers={"Content-Type": "text/plain;charset=UTF-8"})
            answer = channel.wait_for(lambda e: e.get("tag") == tag and e["event"] in ("response", "fetch_failed"),
                                      "the answer", WAIT)
            assert answer["event"] == "response" and answer["status"] == 200, answer
            figures["answered"] = answer["ms"]
            wall["answered"] = (time.monotonic() - started) * 1000
        # Each kind of runtime call before Navigate, first of its kind.
        steps = {}
        for event in channel.events[:channel.events.index(navigate)]:
            name = event["event"]
            if name == "filter":
                name += " " + event.get("form", "")
            elif name == "setting":
                name += " " + str(event.get("name"))
            steps.setdefault(name, event["ms"])
        figures["steps"] = steps
        figures["wall"] = wall
        return figures
    finally:
        listener.close()
        if channel:
            channel.connection.close()
        process.kill()
        process.wait()


def spread(values):
    return "%.0f / %.0f / %.0f" % (min(values), statistics.median(values), max(values)) if values else "-"


def main():
    parser = argparse.ArgumentParser()
    for option in ("program", "bare", "runtime", "start-url", "work"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--before")
    args = parser.parse_args()

    args.work = os.path.abspath(args.work)  # Wine takes an absolute prefix alone
    os.makedirs(args.work, exist_ok=True)
    programs = {}
    entries = [("program", args.program, [], True), ("bare host", args.bare, [args.start_url], False)]
    if args.before:
        entries.insert(1, ("program before", args.before, [], True))
    for name, executable, arguments, with_call in entries:
        folder = os.path.join(args.work, name.replace(" ", "-"))
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        copy = os.path.join(folder, os.path.basename(executable))
        shutil.copy(executable, copy)
        shutil.copy(args.runtime, os.path.join(folder, "WebView2Loader.dll"))
        programs[name] = ([copy] + arguments, with_call)

    results = {name: [] for name in programs}
    env = wine_environment(argparse.Namespace(work=args.work))
    if not os.path.exists(os.path.join(env["WINEPREFIX"], "system.reg")):
        subprocess.run(["wineboot", "-i"], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    end_wine(env)  # its desktop process knows no display
    with xvfb() as display:
        env["DISPLAY"] = display
        try:
            for name, (command, with_call) in programs.items():  # warm-up: Wine's server, the page cache
                one_run(command, env, with_call)
            for round_number in range(args.rounds):
                order = list(programs)
                if round_number % 2 == 1:
                    order.reverse()
                for name in order:
                    command, with_call = programs[name]
                    results[name].append(one_run(command, env, with_call))
        finally:
            end_wine(env)

    program, bare = results["program"], results["bare host"]
    print("Inside the process (ms since it was created; min / median / max of %d rounds):" % args.rounds)
    print()
    print("| program | first Navigate | first document (its scripts) | first call answered |")
    print("|---|---|---|---|")
    for name, runs in results.items():
        print("| %s | %s | %s (%d) | %s |" % (
            name, spread([r["navigate"] for r in runs]), spread([r["document"] for r in runs]),
            runs[0]["scripts"], spread([r["answered"] for r in runs if "answered" in r])))
    print()
    print("From the first call into the runtime (the loader DLL loaded) to the first Navigate, which leaves out")
    print("the process's start under Wine, the noisiest part: %s" % "; ".join(
        "%s %s ms" % (name, spread([r["navigate"] - r["steps"]["connected"] for r in runs]))
        for name, runs in results.items()))
    print()
    print("Wall time from just before `wine` was started (Wine's own start included):")
    print()
    print("| program | first Navigate | first document | first call answered |")
    print("|---|---|---|---|")
    for name, runs in results.items():
        print("| %s | %s | %s | %s |" % (
            name, spread([r["wall"]["navigate"] for r in runs]), spread([r["wall"]["document"] for r in runs]),
            spread([r["wall"]["answered"] for r in runs if "answered" in r])))
    med = (lambda runs, key: statistics.median(r[key] for r in runs))
    if args.before:
        before = results["program before"]
        print()
        print("program before / bare host to the first Navigate (medians): %.2fx, %+.1f ms" % (
            med(before, "navigate") / med(bare, "navigate"), med(before, "navigate") - med(bare, "navigate")))
    print()
    print("program / bare host to the first Navigate (medians): %.2fx, %+.1f ms; to the first document: %.2fx, "
          "%+.1f ms; the call after the document: %.1f ms" % (
              med(program, "navigate") / med(bare, "navigate"), med(program, "navigate") - med(bare, "navigate"),
              med(program, "document") / med(bare, "document"), med(program, "document") - med(bare, "document"),
              statistics.median(r["answered"] - r["document"] for r in program)))
    print()
    print("Runtime calls before the first Navigate, first of each kind (median ms since process creation):")
    print()
    columns = ["program"] + (["program before"] if args.before else []) + ["bare host"]
    compared = [results[name] for name in columns]
    print("| call | %s |" % " | ".join(columns))
    print("|---|---|---|%s" % ("---|" if args.before else ""))
    names = []
    for runs in compared:
        for run in runs:
            names.extend(n for n in run["steps"] if n not in names)
    for step in sorted(names, key=lambda n: statistics.median(r["steps"].get(n, 1e9) for r in program + bare)):
        cells = []
        for runs in compared:
            values = [r["steps"][step] for r in runs if step in r["steps"]]
            cells.append("%.1f" % statistics.median(values) if values else "-")
        print("| %s | %s |" % (step, " | ".join(cells)))
    print()
    print("load average at the end: %s" % " ".join("%.2f" % v for v in os.getloadavg()))
    print(json.dumps({"raw": results}), file=sys.stderr)


if __name__ == "__main__":
    main()
