#!/usr/bin/python3
"""A stand-in of an office's HTTP proxy, on loopback: CONNECT tunnels (for
https) and plain http requests in absolute form, forwarded to wherever they
name. With --user and --password it asks for a sign-in (407, Basic, realm
"Office proxy") until a request carries those credentials.

Each request is written as one JSON line to standard output:
{"event": "connect" | "forward", "target": ..., "authorization": "none" |
"right" | "wrong"}; the first line is {"event": "ready", "port": ...}.

usage: proxy.py [--port 47450] [--user U --password P]
"""

import argparse
import base64
import json
import select
import socket
import socketserver
import sys
import threading
from urllib.parse import urlsplit

REALM = "Office proxy"
_print_lock = threading.Lock()


def emit(record):
    with _print_lock:
        sys.stdout.write(json.dumps(record) + "\n")
        sys.stdout.flush()


def read_head(stream):
    """The request line and headers (lower-case names) of the next request;
    None at the end of the connection."""
    line = stream.readline(65536)
    if not line.strip():
        return None
    headers = {}
    while True:
        header = stream.readline(65536)
        if header in (b"\r\n", b"\n", b""):
            break
        name, _, value = header.decode("latin-1").partition(":")
        headers[name.strip().lower()] = value.strip()
    return line.decode("latin-1").split(), headers


def relay(a, b):
    """Copies bytes both ways until either side closes."""
    sockets = [a, b]
    while True:
        readable, _, _ = select.select(sockets, [], [], 60)
        if not readable:
            return
        for source in readable:
            data = source.recv(65536)
            if not data:
                return
            (b if source is a else a).sendall(data)


class Handler(socketserver.StreamRequestHandler):
    def authorization(self, headers):
        expected = self.server.credentials
        if expected is None:
            return "none"
        given = headers.get("proxy-authorization")
        if given is None:
            return "none"
        scheme, _, token = given.partition(" ")
        return "right" if scheme.lower() == "basic" and token.strip() == expected else "wrong"

    def challenge(self):
        body = b"<!doctype html><p>proxy sign-in required</p>"
        self.wfile.write(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                         b"Proxy-Authenticate: Basic realm=\"" + REALM.encode() + b"\"\r\n"
                         b"Content-Type: text/html\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)
        self.wfile.flush()

    def handle(self):
        while True:
            head = read_head(self.rfile)
            if head is None:
                return
            (method, target, *_), headers = head
            allowed = self.authorization(headers)
            emit({"event": "connect" if method == "CONNECT" else "forward", "target": target,
                  "authorization": allowed})
            body = b""
            if "content-length" in headers:
                body = self.rfile.read(int(headers["content-length"]))
            if self.server.credentials is not None and allowed != "right":
                self.challenge()
                continue
            if method == "CONNECT":
                host, _, port = target.rpartition(":")
                with socket.create_connection((host, int(port)), timeout=30) as upstream:
                    self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
                    self.wfile.flush()
                    relay(self.connection, upstream)
                return
            # A plain request in absolute form: forwarded once, then the
            # connection ends, so that the response needs no framing of ours.
            url = urlsplit(target)
            path = url.path + ("?" + url.query if url.query else "")
            lines = ["%s %s HTTP/1.1" % (method, path or "/")]
            lines += ["%s: %s" % (name, value) for name, value in headers.items()
                      if name not in ("proxy-authorization", "proxy-connection", "connection")]
            lines.append("Connection: close")
            with socket.create_connection((url.hostname, url.port or 80), timeout=30) as upstream:
                upstream.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body)
                while True:
                    data = upstream.recv(65536)
                    if not data:
                        break
                    self.wfile.write(data)
            self.wfile.flush()
            return


class Proxy(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=47450)
    parser.add_argument("--user")
    parser.add_argument("--password")
    args = parser.parse_args()
    server = Proxy(("127.0.0.1", args.port), Handler)
    server.credentials = (base64.b64encode(("%s:%s" % (args.user, args.password)).encode()).decode()
                          if args.user is not None else None)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    emit({"event": "ready", "port": args.port})
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
