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

A benchmark, not a test: nothing asserts a time. Run it in a network
namespace of its own (unshare -n), as it listens on the stand-in's ports.

usage: startup_memory.py --client EXE --bare EXE --cert PEM --key PEM [--rounds N] [--delay-ms N]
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


def one_run(command, display, server, screen, extra_env):
    home = tempfile.mkdtemp(prefix="qerp-bench-")
    try:
        env = e2e.client_environment(display, home)
        env.update(extra_env)
        seen = len(server.events)
        started = time.monotonic()
        command = [part.replace("{home}", home) for part in command]
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
    parser.add_argument("--delay-ms", type=float, default=0)
    parser.add_argument("--chromium")
    args = parser.parse_args()
    options = ()
    if args.delay_ms > 0:
        options = ("--port", str(START_PORT + RELAYED_OFFSET), "--second-port", str(SECOND_PORT + RELAYED_OFFSET))
        for port in (START_PORT, SECOND_PORT):
            relay(port, port + RELAYED_OFFSET, args.delay_ms / 1000)

    # The bare program with the engine's defaults, and once more with the
    # DMA-BUF renderer off, to tell what that switch alone is worth here.
    programs = {"client": ([args.client], {}), "bare": ([args.bare], {}),
                "bare, DMA-BUF renderer off": ([args.bare], {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"})}
    if args.chromium:
        programs["Chromium --app"] = ([
            args.chromium, "--app=https://localhost:%d/login" % START_PORT, "--user-data-dir={home}/chromium",
            "--ignore-certificate-errors-spki-list=" + spki_hash(args.cert), "--no-first-run",
            "--disable-background-networking", "--no-default-browser-check", "--password-store=basic",
            "--window-size=1200,800"] + (["--no-sandbox"] if os.geteuid() == 0 else []), {})
    results = {name: {"startup": [], "rss": [], "pss": [], "failed": 0} for name in programs}
    with e2e.xvfb() as display, e2e.standin(args.cert, args.key, options) as server:
        screen = e2e.Screen(display)
        for round_number in range(args.rounds):
            order = list(programs)
            if round_number % 2 == 1:
                order.reverse()
            for name in order:
                command, extra_env = programs[name]
                startup, memory = one_run(command, display, server, screen, extra_env)
                if startup is None:
                    results[name]["failed"] += 1
                    continue
                results[name]["startup"].append(startup * 1000)
                results[name]["rss"].append(memory[0] / 1024)
                results[name]["pss"].append(memory[1] / 1024)

    print("| program | start-up to load event, median (ms) | RSS, median (MiB) | PSS, median (MiB) "
          "| stripped executable (KiB) | runs | failed loads |")
    print("|---|---|---|---|---|---|---|")
    for name, (command, _) in programs.items():
        r = results[name]
        med = (lambda values: statistics.median(values) if values else float("nan"))
        size = stripped_size(command[0])
        print("| %s | %.0f | %.1f | %.1f | %s | %d | %d |" % (
            name, med(r["startup"]), med(r["rss"]), med(r["pss"]), "-" if size is None else "%.0f" % size,
            len(r["startup"]), r["failed"]))
    client, bare = results["client"], results["bare"]
    if client["startup"] and bare["startup"]:
        print()
        for name in programs:
            if name == "bare" or not results[name]["startup"]:
                continue
            ratio = (lambda key: statistics.median(results[name][key]) / statistics.median(bare[key]))
            print("%s / bare (medians): start-up %.2fx, RSS %.2fx, PSS %.2fx" % (
                name, ratio("startup"), ratio("rss"), ratio("pss")))
        print("load average at the end: %s" % " ".join("%.2f" % v for v in os.getloadavg()))


if __name__ == "__main__":
    main()
