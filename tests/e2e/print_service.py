#!/usr/bin/python3
"""A stand-in of a print service on this computer, as the service's pages
reach one to print delivery notes and labels without a dialog: HTTPS on
loopback (with the stand-in service's certificate, which the test builds
trust for localhost), and the same answers over plain http on a second port.

GET /print.js is a script that gives the page `quillmerePrint(job)`, which
POSTs the job to /jobs of the address the script came from; POST /jobs is
written as {"event": "job", "scheme": ..., "origin": <the page's Origin>,
"job": <the body>} and answered {"accepted": true}, readable by any origin
(the print service knows no page). Every line is JSON on standard output;
the first is {"event": "ready", "port": ..., "plainPort": ...}.

usage: print_service.py --cert CERT --key KEY [--port 47451] [--plain-port 47452]
"""

import argparse
import json
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

_print_lock = threading.Lock()

PRINT_SCRIPT = """
window.quillmerePrint = function (job) {
  return fetch(new URL('/jobs', %s).href,
               {method: 'POST', headers: {'Content-Type': 'text/plain'}, body: JSON.stringify(job)})
    .then(function (response) { return response.json(); });
};
"""


def emit(record):
    with _print_lock:
        sys.stdout.write(json.dumps(record) + "\n")
        sys.stdout.flush()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    @property
    def scheme(self):
        return "https" if isinstance(self.connection, ssl.SSLSocket) else "http"

    def answer(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        emit({"event": "request", "scheme": self.scheme, "path": self.path, "origin": self.headers.get("Origin")})
        if self.path.startswith("/print.js"):
            base = "%s://%s/print.js" % (self.scheme, self.headers.get("Host", "localhost"))
            self.answer(200, (PRINT_SCRIPT % json.dumps(base)).encode(), "text/javascript")
        else:
            self.answer(404, b"not found", "text/plain")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if self.path != "/jobs":
            self.answer(404, b"not found", "text/plain")
            return
        try:
            job = json.loads(body)
        except ValueError:
            job = None
        emit({"event": "job", "scheme": self.scheme, "origin": self.headers.get("Origin"), "job": job})
        self.answer(200, b'{"accepted": true}', "application/json")


class Server(ThreadingHTTPServer):
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, default=47451)
    parser.add_argument("--plain-port", type=int, default=47452)
    args = parser.parse_args()
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(args.cert, args.key)
    secure = Server(("127.0.0.1", args.port), Handler)
    secure.socket = tls.wrap_socket(secure.socket, server_side=True)
    plain = Server(("127.0.0.1", args.plain_port), Handler)
    for server in (secure, plain):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    emit({"event": "ready", "port": args.port, "plainPort": args.plain_port})
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
