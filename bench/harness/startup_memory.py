#!/usr/bin/python3
"""Start-up and memory of the client beside a bare WebKitGTK program (with
the engine's defaults, and again with the DMA-BUF renderer off).

Runs them alternately (the order reversed every round), each time with a fresh
home folder, under one Xvfb and against the HTTPS stand-in, and reports
medians of:
  * start-up: from just before the process is started to the stand-in
    receiving the login page's report sent at its load event (monotonic
    clock). A failed load (a TLS or network error page) sends no report and
    is counted as failed, never timed;
  * memory two seconds after that report: resident (RSS) and proportional
    (PSS) size of the program and all its engine processes together;
and the size of each executable once stripped.

With --chromium EXE, Chromium shows the same page as an app window
(--app), trusting the stand-in's certificate by its public key, in a
profile of its own each run; run it only in a network namespace with
loopback alone, as it reaches out even with background networking off.

With --delay-ms N, every byte between the programs and the stand-in takes N
ms longer each way: the stand-in listens on other ports, and a relay of this
script's own on the start page's port passes each chunk on N ms after it came
(the kernel's netem is not everywhere).

With --cpus LIST every program runs pinned to those processors (taskset -c),
as on a small office PC; Xvfb and the stand-in are not pinned.

With --bundle the stand-in's /login is its generated front end of about 3 MB
(standin/bundle.py, with a real service's cache headers), and each program
runs twice in a row on the same home folder: a cold start (empty caches),
then a warm one (what the first left in its data and cache folders).

Where the time goes: the stand-in stamps its lines with the monotonic clock
(--timestamps), so each run also gives the times from the process's start to
its request for the start page, to its window being mapped (seen by this
script through X) and to the load event's report; min / median / max of each.

A benchmark, not a test: nothing asserts a time. Run it in a network
namespace of its own (unshare -n), as it listens on the stand-in's ports.

usage: startup_memory.py --client EXE --bare EXE --cert PEM --key PEM [--rounds N] [--delay-ms N]
                         [--chromium EXE] [--cpus LIST] [--bundle] [--no-dmabuf-variant]
"""

import argparse
import base64
import hashlib
import os
import queue
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import e2e_support as e2e  # noqa: E402

SETTLE_SECONDS = 2.0
START_PORT, SECOND_PORT = 47443, 47444
RELAYED_OFFSET = 1000  # the stand-in's ports behind the relay


def relay(listen_port, target_port, delay):
    """Accepts on 127.0.0.1:listen_port and passes every connection on to
    target_port, each chunk `delay` seconds after it arrived, in order."""
    listener = socket.create_server(("127.0.0.1", listen_port))

    def pump(source, sink):
        due = queue.Queue()

        def send():
            while True:
                at, data = due.get()
                time.sleep(max(0.0, at - time.monotonic()))
                if not data:
                    try:
                        sink.shutdown(socket.SHUT_WR)
                    except OSError:
                        pass
                    return
                try:
                    sink.sendall(data)
                except OSError:
                    return

        threading.Thread(target=send, daemon=True).start()
        while True:
            try:
                data = source.recv(65536)
            except OSError:
                data = b""
            due.put((time.monotonic() + delay, data))
            if not data:
                return

    def serve():
        while True:
            client, _ = listener.accept()
            upstream = socket.create_connection(("127.0.0.1", target_port))
            for source, sink in ((client, upstream), (upstream, client)):
                threading.Thread(target=pump, args=(source, sink), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()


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


def spki_hash(cert):
    """The base64 SHA-256 of the certificate's public key, as Chromium takes it."""
    key = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-pubkey"], check=True,
                         capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=key, check=True,
                         capture_output=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


def stripped_size(executable):
    """In KiB; None for what strip does not take (Chromium's launcher script)."""
    with tempfile.TemporaryDirectory() as folder:
        copy = os.path.join(folder, "stripped")
        stripped = subprocess.run(["strip", "--strip-all", "-o", copy, executable],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return os.path.getsize(copy) / 1024 if stripped.returncode == 0 else None


def one_start(command, display, server, screen, extra_env, home):
    """One start in `home`: {"startup", "request", "mapped", "rss", "pss"}
    (seconds, KiB), or None for a failed load."""
    env = e2e.client_environment(display, home)
    env.update(extra_env)
    seen = len(server.events)
    started = time.monotonic()
    command = [part.replace("{home}", home) for part in command]
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = screen.wait_for_mapped_window()
    mapped = time.monotonic() - started
    try:
        report = server.wait_for(lambda e: e["event"] == "report" and e.get("page") == "login-load", 60,
                                 "the load event", seen)
        request = next(e for e in server.events[seen:] if e["event"] == "request"
                       and e.get("path", "").startswith("/login"))
        result = {"startup": report["t"] - started, "request": request["t"] - started, "mapped": mapped}
        time.sleep(SETTLE_SECONDS)
        result["rss"], result["pss"] = memory_kib(process.pid)
    except (AssertionError, StopIteration):
        result = None
    screen.request_close(window)
    try:
        e2e.wait_for_exit(process, 30)
    except AssertionError:  # Chromium does not always end on a close request alone
        process.kill()
        process.wait()
    return result


def one_run(command, display, server, screen, extra_env, starts):
    """`starts` starts in a row on one fresh home folder (1: cold; 2: cold, warm)."""
    home = tempfile.mkdtemp(prefix="qerp-bench-")
    try:
        return [one_start(command, display, server, screen, extra_env, home) for _ in range(starts)]
    finally:
        shutil.rmtree(home, ignore_errors=True)


def spread(values, scale=1.0, form="%.0f"):
    if not values:
        return "-"
    return " / ".join(form % (v * scale) for v in (min(values), statistics.median(values), max(values)))


def main():
    parser = argparse.ArgumentParser()
    for option in ("client", "bare", "cert", "key"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--delay-ms", type=float, default=0)
    parser.add_argument("--chromium")
    parser.add_argument("--cpus")
    parser.add_argument("--bundle", action="store_true")
    parser.add_argument("--no-dmabuf-variant", action="store_true")
    args = parser.parse_args()
    options = ["--timestamps"]
    if args.bundle:
        options.append("--bundle")
    if args.delay_ms > 0:
        options += ["--port", str(START_PORT + RELAYED_OFFSET), "--second-port", str(SECOND_PORT + RELAYED_OFFSET)]
        for port in (START_PORT, SECOND_PORT):
            relay(port, port + RELAYED_OFFSET, args.delay_ms / 1000)
    pin = ["taskset", "-c", args.cpus] if args.cpus else []

    # The bare program with the engine's defaults, and once more with the
    # DMA-BUF renderer off, to tell what that switch alone is worth here.
    programs = {"client": ([args.client], {}), "bare": ([args.bare], {})}
    if not args.no_dmabuf_variant:
        programs["bare, DMA-BUF renderer off"] = ([args.bare], {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"})
    if args.chromium:
        programs["Chromium --app"] = ([
            args.chromium, "--app=https://localhost:%d/login" % START_PORT, "--user-data-dir={home}/chromium",
            "--ignore-certificate-errors-spki-list=" + spki_hash(args.cert), "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--no-default-browser-check", "--password-store=basic",
            "--window-size=1200,800"] + (["--no-sandbox"] if os.geteuid() == 0 else []), {})
    starts = ("cold", "warm") if args.bundle else ("start",)
    results = {(name, kind): [] for name in programs for kind in starts}
    failed = {key: 0 for key in results}
    with e2e.xvfb() as display, e2e.standin(args.cert, args.key, options) as server:
        screen = e2e.Screen(display)
        for round_number in range(args.rounds):
            order = list(programs)
            if round_number % 2 == 1:
                order.reverse()
            for name in order:
                command, extra_env = programs[name]
                for kind, result in zip(starts, one_run(pin + command, display, server, screen, extra_env,
                                                        len(starts))):
                    if result is None:
                        failed[(name, kind)] += 1
                    else:
                        results[(name, kind)].append(result)

    print("machine: %d processors (%s)%s; %d rounds, the order reversed every round" % (
        os.cpu_count(), cpu_model(), ", every program pinned to processors " + args.cpus if args.cpus else "",
        args.rounds))
    print()
    print("min / median / max of the rounds:")
    print()
    print("| program | start | start-up to load event (ms) | to its request for /login (ms) | to its window mapped (ms) "
          "| RSS (MiB) | PSS (MiB) | stripped executable (KiB) | runs | failed loads |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for (name, kind), runs in results.items():
        size = stripped_size(programs[name][0][0])
        print("| %s | %s | %s | %s | %s | %s | %s | %s | %d | %d |" % (
            name, kind, spread([r["startup"] for r in runs], 1000), spread([r["request"] for r in runs], 1000),
            spread([r["mapped"] for r in runs], 1000), spread([r["rss"] for r in runs], 1 / 1024, "%.1f"),
            spread([r["pss"] for r in runs], 1 / 1024, "%.1f"), "-" if size is None else "%.0f" % size,
            len(runs), failed[(name, kind)]))
    print()
    med = (lambda name, kind, key: statistics.median(r[key] for r in results[(name, kind)]))
    for kind in starts:
        for name in programs:
            if not results[(name, kind)]:
                continue
            for other in ("bare", "Chromium --app"):
                if other == name or not results.get((other, kind)):
                    continue
                print("%s / %s, %s (medians): start-up %.2fx, RSS %.2fx, PSS %.2fx" % (
                    name, other, kind, *(med(name, kind, key) / med(other, kind, key)
                                         for key in ("startup", "rss", "pss"))))
    print("load average at the end: %s" % " ".join("%.2f" % v for v in os.getloadavg()))


def cpu_model():
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown"


if __name__ == "__main__":
    main()
