#!/usr/bin/python3
"""A working day of the client: the real program on the stand-in's driven
login page, which makes CALLS calls at a steady rate (plugin:app|version,
one at a time, paced to RATE a second) and, every tenth call (--push-every), an emit
(plugin:event|emit) that the window pushes to the page's listener; so a
million calls bring 100,000 pushes. Every 100,000 calls the page reports, and
this script samples the resident (RSS) and proportional (PSS) size of the UI
process, of the web process and of the network process, and their private
part; the first sample is
taken after a warm-up of 10,000 calls, the figures that follow are against it.

With --idle-seconds N the page then rests, and the processes are sampled
every 10 s for N seconds more: what the engine gives back by itself once the
calls stop (its collector and allocator run on timers) tells garbage that
was waiting from memory that is held.

A benchmark, not a test: nothing asserts a size. Run it in a network
namespace of its own (unshare -n), as it listens on the stand-in's ports.

usage: working_day.py --client EXE --cert PEM --key PEM [--calls 1000000] [--rate 2500] [--every 100000]
                      [--push-every 10] [--idle-seconds N]
"""

import argparse
import json
import os
import ssl
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import e2e_support as e2e  # noqa: E402

WARM_UP = 10000

PAGE_CODE = r"""
const calls = %(calls)d, rate = %(rate)d, every = %(every)d, warmUp = %(warm_up)d, pushEvery = %(push_every)d;
let pushed = 0;
const handler = window.__wshell__.transformCallback(() => { pushed++; });
await window.__wshell__.invoke("plugin:event|listen", {event: "day-tick", handler});
const report = (done) => fetch("/_report?page=day&calls=" + done + "&pushed=" + pushed);
let started = performance.now();
for (let done = 0; done < warmUp + calls; ) {
  await window.__wshell__.invoke("plugin:app|version", {});
  done++;
  if (pushEvery > 0 && done %% pushEvery === 0)
    await window.__wshell__.invoke("plugin:event|emit", {event: "day-tick", payload: {n: done}});
  if (done === warmUp) { await report(0); started = performance.now(); continue; }
  if (done > warmUp && (done - warmUp) %% every === 0) {
    // The page reports once its pushes have all arrived.
    while (pushEvery > 0 && pushed < Math.floor(done / pushEvery)) await new Promise((resolve) => setTimeout(resolve, 1));
    await report(done - warmUp);
  }
  if (done > warmUp) {
    const due = started + (done - warmUp) * 1000 / rate;
    const now = performance.now();
    if (due - now >= 4) await new Promise((resolve) => setTimeout(resolve, due - now));
  }
}
return pushed;
"""


def sizes(pid):
    """KiB: (RSS, private) of one process. Private (Private_Clean and
    Private_Dirty, the pages no other process maps) is what the process
    holds of its own; PSS would move with every other process that maps the
    same libraries, which on a shared machine come and go."""
    rss = private = 0
    try:
        with open("/proc/%d/smaps_rollup" % pid) as rollup:
            for line in rollup:
                if line.startswith("Rss:"):
                    rss = int(line.split()[1])
                elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                    private += int(line.split()[1])
    except OSError:
        pass
    return rss, private


def engine_processes(root):
    """{"web": pid, "network": pid} among the client's descendants."""
    found = {}
    for pid in _tree(root):
        try:
            with open("/proc/%d/comm" % pid) as comm:
                name = comm.read().strip()
        except OSError:
            continue
        if name.startswith("WebKitWebProces"):
            found.setdefault("web", pid)
        elif name.startswith("WebKitNetworkPr"):
            found.setdefault("network", pid)
    return found


def _tree(root):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    children.setdefault(int(stat.read().rsplit(")", 1)[1].split()[1]), []).append(int(entry))
            except OSError:
                pass
    tree, pending = [], [root]
    while pending:
        pid = pending.pop()
        tree.append(pid)
        pending.extend(children.get(pid, []))
    return tree


def post(url, body=b""):
    context = ssl.create_default_context(cafile=ARGS.cert)
    request = urllib.request.Request(url, data=body, method="POST")
    with urllib.request.urlopen(request, context=context, timeout=30) as response:
        return response.read()


def main():
    print("machine: %d processors; %d calls at %d a second, a push every %s" % (
        os.cpu_count(), ARGS.calls, ARGS.rate, "%d calls" % ARGS.push_every if ARGS.push_every else "- (none)"),
          flush=True)
    with e2e.xvfb() as display, e2e.standin(ARGS.cert, ARGS.key) as server, e2e.home_folder() as home:
        post("https://localhost:47443/_control/drive")
        screen = e2e.Screen(display)
        process = subprocess.Popen([ARGS.client], env=e2e.client_environment(display, home),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = screen.wait_for_mapped_window()
        server.wait_for(lambda e: e["event"] == "driver-ready", 60, "the driven page")
        code = PAGE_CODE % {"calls": ARGS.calls, "rate": ARGS.rate, "every": ARGS.every, "warm_up": WARM_UP,
                            "push_every": ARGS.push_every}
        job = json.loads(post("https://localhost:47443/_control/run?name=login", code.encode()))["id"]
        print("| calls | pushes | UI RSS (MiB) | UI private (MiB) | UI private growth (MiB) | web RSS (MiB) "
              "| web private (MiB) | web private growth (MiB) | network private (MiB) | calls a second |")
        print("|---|---|---|---|---|---|---|---|---|---|")
        base = None
        seen = 0
        last = None

        def sample(label, rate="-"):
            engines = engine_processes(process.pid)
            ui = sizes(process.pid)
            web = sizes(engines["web"]) if "web" in engines else (0, 0)
            network = sizes(engines["network"]) if "network" in engines else (0, 0)
            print("| %s | %s | %.1f | %.1f | %+.1f | %.1f | %.1f | %+.1f | %.1f | %s |" % (
                label[0], label[1], ui[0] / 1024, ui[1] / 1024, (ui[1] - base[0]) / 1024, web[0] / 1024,
                web[1] / 1024, (web[1] - base[1]) / 1024, network[1] / 1024, rate), flush=True)

        while True:
            event = server.wait_for(lambda e: (e["event"] == "report" and e.get("page") == "day")
                                    or (e["event"] == "result" and e.get("id") == job),
                                    ARGS.calls / max(1, ARGS.rate) * 4 + 600, "the page's next report", seen)
            seen = server.events.index(event) + 1
            if event["event"] == "result":
                print("the page ended: %s" % event, flush=True)
                break
            now = time.monotonic()
            if base is None:
                engines = engine_processes(process.pid)
                base = (sizes(process.pid)[1], sizes(engines["web"])[1] if "web" in engines else 0)
            calls = int(event["calls"])
            rate = "-" if last is None else "%.0f" % ((calls - last[0]) / (now - last[1]))
            last = (calls, now)
            sample((calls, event["pushed"]), rate)
        for rested in range(10, ARGS.idle_seconds + 1, 10):
            time.sleep(10)
            sample(("idle %d s" % rested, "-"))
        try:
            screen.request_close(window)
            e2e.wait_for_exit(process, 60)
        except Exception:  # the display's connection can be gone after hours of quiet: the figures are out
            process.kill()
            process.wait()
    print("load average at the end: %s" % " ".join("%.2f" % v for v in os.getloadavg()))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--calls", type=int, default=1000000)
    parser.add_argument("--rate", type=int, default=2500)
    parser.add_argument("--every", type=int, default=100000)
    parser.add_argument("--push-every", type=int, default=10)
    parser.add_argument("--idle-seconds", type=int, default=0)
    ARGS = parser.parse_args()
    main()
