#!/usr/bin/python3
"""The local stand-in of the ERP service, for the demo and the end-to-end tests.

Serves, on loopback only:
  * the start origin, https://localhost:PORT, whose port also answers plain
    http (the first byte of each connection tells a TLS handshake from a
    request), so that the start host can be reached over http as well;
  * a second origin, https://localhost:SECOND_PORT, with the same certificate.

Every request and every report a page sends to /_report is written as one JSON
line to standard output, so that a driver can await what the client loaded.
The first line is {"event": "ready", ...} once both ports listen.

/export?name=N answers an attachment named N (see export_bytes); /auth asks
for HTTP authentication (Basic, realm "Quillmere ERP"); a multipart POST to
/upload is reported as {"event": "upload", "files": [...]} with each file's
field, name, size and SHA-256. After a POST to /_control/storm?count=N, /login
is the storm page: it reports the cookies and storage keys it finds, then
writes N of each under a fresh prefix and reports them (two clients on one
data folder writing at once).

Driven pages, for the end-to-end tests of the bridge: /driver?name=N (and
/login itself once a driver has POSTed to /_control/drive) runs, one after
another, the scripts that a driver POSTs to /_control/run?name=N, and POSTs
each outcome ({"event": "result", "id": ...}) and whatever else it records
to /_result, which writes it as a line like every report.

With --bundle (for the start-up benchmark), /login is a generated front end
of about 3 MB (bundle.py) served as a real service serves one: the page
itself "no-cache" with an ETag (a second start revalidates it), its scripts,
styles, font and images under names that carry their content's hash with
"public, max-age=31536000, immutable", gzip where the client takes it, and
connections kept alive (HTTP/1.1). With --timestamps every line carries "t",
the system's monotonic clock in seconds when it was written.

usage: server.py --cert CERT --key KEY [--port 47443] [--second-port 47444] [--bundle] [--timestamps]
"""

import argparse
import email.parser
import gzip
import email.policy
import hashlib
import html
import itertools
import json
import queue
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, quote, urlsplit

TLS_HANDSHAKE = 0x16
_print_lock = threading.Lock()
# Whether each line carries its time (--timestamps).
TIMESTAMPS = argparse.Namespace(on=False)


def emit(record):
    if TIMESTAMPS.on:
        record = dict(record, t=time.monotonic())
    with _print_lock:
        sys.stdout.write(json.dumps(record, ensure_ascii=False) + "\n")
        sys.stdout.flush()


LOGIN_PAGE = """<!doctype html>
<html lang="zh">
<head>
<meta charset="utf-8">
<title>登录 · Quillmere 进销存 (stand-in)</title>
<style>
  body { font-family: sans-serif; background: #f3f6fa; margin: 0; }
  main { max-width: 360px; margin: 120px auto; background: #fff; padding: 32px;
         border-radius: 8px; box-shadow: 0 2px 12px rgba(0,0,0,.12); }
  h1 { font-size: 22px; color: #1f6fb5; margin-top: 0; }
  label { display: block; margin: 12px 0 4px; color: #333; }
  input { width: 100%; box-sizing: border-box; padding: 8px; }
  button { margin-top: 20px; width: 100%; padding: 10px; background: #1f6fb5;
           color: #fff; border: 0; border-radius: 4px; font-size: 16px; }
  p.note { color: #888; font-size: 12px; }
</style>
</head>
<body>
<main>
  <h1>Quillmere 进销存</h1>
  <form onsubmit="return false">
    <label for="user">用户名</label><input id="user" autocomplete="username">
    <label for="password">密码</label><input id="password" type="password" autocomplete="current-password">
    <button type="submit">登录</button>
  </form>
  <p class="note">Local stand-in of the ERP service.</p>
</main>
<script>
// Reads what an earlier visit stored, stores a fresh probe if there was none,
// and reports both, so a driver can tell whether browsing data persisted.
(function () {
  var KEY = "qerp_probe";
  function readCookie() {
    var found = document.cookie.split("; ").filter(function (c) { return c.indexOf(KEY + "=") === 0; })[0];
    return found ? found.substring(KEY.length + 1) : "";
  }
  var cookie = readCookie();
  var storage = window.localStorage.getItem(KEY) || "";
  var written = "";
  if (!cookie && !storage) {
    written = Date.now().toString(36) + Math.random().toString(36).slice(2);
    document.cookie = KEY + "=" + written + "; Max-Age=31536000; Path=/; Secure; SameSite=Lax";
    window.localStorage.setItem(KEY, written);
  }
  var query = new URLSearchParams({page: "login", href: location.href, cookie: cookie,
                                   storage: storage, written: written, title: document.title});
  // Reported at the load event ("login-load", for start-up timing) and once
  // the loaded page has been rendered (two animation frames later).
  window.addEventListener("load", function () {
    fetch("/_report?page=login-load");
    requestAnimationFrame(function () {
      requestAnimationFrame(function () { fetch("/_report?" + query.toString()); });
    });
  });
})();
</script>
</body>
</html>
"""

LINKS_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>links</title></head>
<body>
<h1>Links</h1>
<ul>
  <li><a id="blank-web" href="https://example.com/path?q=1" target="_blank">web, new window</a></li>
  <li><a id="blank-inner" href="https://example.com/inner" target="_blank"><span id="inner">web, new window, inner element</span></a></li>
  <li><a id="same-web" href="/_report?page=followed">web, same window</a></li>
  <li><a id="upper-blank" href="https://example.com/upper" target="_BLANK">web, _BLANK</a></li>
  <li><a id="empty-href" href="" target="_blank">empty href</a></li>
  <li><a id="blank-mail" href="mailto:sales@example.com" target="_blank">mail</a></li>
  <li><a id="blank-tel" href="tel:+8613800000000" target="_blank">phone</a></li>
  <li><a id="blank-http" href="http://example.com/plain" target="_blank">plain http</a></li>
</ul>
<script>window.addEventListener("load", function () { fetch("/_report?page=links"); });</script>
</body></html>
"""

FRAMES_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>frames</title></head>
<body>
<h1>Frames</h1>
<iframe id="cross-origin" src="https://localhost:{second}/frame?name=cross-origin"></iframe>
<iframe id="sandboxed" sandbox="allow-scripts" src="/frame?name=sandboxed"></iframe>
<iframe id="same-origin" src="/frame?name=same-origin"></iframe>
<script>window.addEventListener("load", function () {{ fetch("/_report?page=frames"); }});</script>
</body></html>
"""

FRAME_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>frame {name}</title></head>
<body><p>frame {name}</p>
<script>
// A sandboxed frame has an opaque origin: it reports to its own host directly.
fetch("https://localhost:{port}/_report?page=frame&name={name}&origin=" + encodeURIComponent(self.origin),
      {{mode: "no-cors"}});
</script>
</body></html>
"""

PLAIN_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>{title}</title></head>
<body><p>{title}</p>
<script>window.addEventListener("load", function () {{ fetch("/_report?page={name}"); }});</script>
</body></html>
"""

DRIVER_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>driver {name}</title></head>
<body><p>driver {name}</p>
<script>
// Runs the driver's scripts in this page, one at a time. A script is the body
// of an async function of `driver`; its outcome goes back as a result line.
(function () {{
  "use strict";
  var NAME = {name_json};
  var AsyncFunction = Object.getPrototypeOf(async function () {{}}).constructor;
  var waiting = [];

  function post(record) {{
    return fetch("/_result", {{method: "POST", body: JSON.stringify(Object.assign({{name: NAME}}, record))}});
  }}

  var driver = {{
    name: NAME,
    // Every event this page's listeners received: {{listener, event, id, payload}}.
    received: [],
    invoke: function (command, args) {{ return window.__wshell__.invoke(command, args); }},
    record: post,
    // Listens for `event` through the bridge; gives the listener id.
    listen: function (event, listener) {{
      var handler = window.__wshell__.transformCallback(function (message) {{
        driver.received.push({{listener: listener || event, event: message.event, id: message.id,
                               payload: message.payload}});
        waiting = waiting.filter(function (wait) {{ return !wait(); }});
        post({{event: "page-event", listener: listener || event, message: message}});
      }});
      return driver.invoke("plugin:event|listen", {{event: event, handler: handler}});
    }},
    // Resolves with the received events that satisfy `test` once there are
    // `count` of them (default 1), now or when they have arrived.
    until: function (test, count) {{
      return new Promise(function (resolve) {{
        function check() {{
          var found = driver.received.filter(test);
          var done = found.length >= (count || 1);
          if (done) resolve(found);
          return done;
        }}
        if (!check()) waiting.push(check);
      }});
    }},
  }};
  window.driver = driver;

  async function loop() {{
    for (;;) {{
      var job = null;
      try {{
        var response = await fetch("/_next?name=" + encodeURIComponent(NAME), {{cache: "no-store"}});
        if (response.status === 200) job = await response.json();
      }} catch (error) {{
        continue;
      }}
      if (job === null) continue;
      var outcome;
      try {{
        var value = await new AsyncFunction("driver", job.code)(driver);
        outcome = {{ok: true, value: value === undefined ? null : value}};
      }} catch (error) {{
        outcome = {{ok: false, error: String(error)}};
      }}
      await post(Object.assign({{event: "result", id: job.id}}, outcome));
    }}
  }}

  window.addEventListener("load", function () {{
    post({{event: "driver-ready", href: location.href}});
    loop();
  }});
}})();
</script>
</body></html>
"""

STORM_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>storm</title></head>
<body><p>storm</p>
<script>
// Reports the cookies and storage keys an earlier run left, then writes
// COUNT cookies and COUNT storage keys under a prefix of its own, one of
// each per task, so that two clients on one data folder write at once.
(function () {{
  var COUNT = {count};
  var prefix = "s" + Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
  function cookies() {{
    return document.cookie.split("; ").filter(Boolean).map(function (c) {{ return c.split("=")[0]; }});
  }}
  function report(record) {{
    return fetch("/_result", {{method: "POST", body: JSON.stringify(record)}});
  }}
  window.addEventListener("load", async function () {{
    await report({{event: "storm-found", cookies: cookies(), storage: Object.keys(localStorage)}});
    for (var i = 0; i < COUNT; ++i) {{
      document.cookie = prefix + "c" + i + "=" + i + "; Max-Age=31536000; Path=/; Secure; SameSite=Lax";
      localStorage.setItem(prefix + "l" + i, String(i));
      await new Promise(function (resolve) {{ setTimeout(resolve, 0); }});
    }}
    report({{event: "storm-written", prefix: prefix, cookies: cookies(), storage: Object.keys(localStorage)}});
  }});
}})();
</script>
</body></html>
"""


def uploaded_files(content_type, body):
    """Each file of a multipart/form-data body: field, name, size, SHA-256."""
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
        b"Content-Type: " + content_type.encode("latin-1") + b"\r\n\r\n" + body)
    files = []
    for part in message.iter_parts() if message.is_multipart() else ():
        data = part.get_payload(decode=True) or b""
        files.append({"field": part.get_param("name", header="content-disposition"),
                      "name": part.get_filename(), "size": len(data),
                      "sha256": hashlib.sha256(data).hexdigest()})
    return files


def export_bytes(name):
    """The bytes /export sends for `name`: a test can compute them too."""
    return ("export of %s\n" % name).encode("utf-8") + bytes(range(256)) * 64


# How long a driven page's request for its next script is held open.
NEXT_SCRIPT_WAIT = 20


class Driver:
    """The scripts waiting for each driven page, by the page's name."""

    def __init__(self):
        self.enabled = False
        self._ids = itertools.count(1)
        self._lock = threading.Lock()
        self._queues = {}

    def _queue(self, name):
        with self._lock:
            return self._queues.setdefault(name, queue.Queue())

    def add(self, name, code):
        job = {"id": next(self._ids), "code": code}
        self._queue(name).put(job)
        return job["id"]

    def next(self, name):
        try:
            return self._queue(name).get(timeout=NEXT_SCRIPT_WAIT)
        except queue.Empty:
            return None


DRIVER = Driver()
# The storm page's count of writes; None while /login is not the storm page.
STORM = argparse.Namespace(count=None)


class Bundle:
    """The generated front end of --bundle: each body with its ETag and its
    gzip form."""

    def __init__(self):
        import bundle  # beside this file

        page, assets = bundle.build()
        self.page = self._entry(page, "text/html; charset=utf-8")
        self.assets = {path: self._entry(body, kind) for path, (body, kind) in assets.items()}

    @staticmethod
    def _entry(body, kind):
        return {"body": body, "gzip": gzip.compress(body, 6, mtime=0), "type": kind,
                "etag": '"%s"' % hashlib.sha256(body).hexdigest()[:20]}


# The bundle of --bundle; None without it.
BUNDLE = argparse.Namespace(served=None)


def driver_page(name):
    return DRIVER_PAGE.format(name=html.escape(name), name_json=json.dumps(name)).encode()


class Handler(BaseHTTPRequestHandler):
    server_version = "QuillmereStandIn/1.0"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass  # every request is reported as JSON instead

    @property
    def scheme(self):
        return "https" if isinstance(self.connection, ssl.SSLSocket) else "http"

    def do_GET(self):
        url = urlsplit(self.path)
        query = dict(parse_qsl(url.query, keep_blank_values=True))
        port = self.server.server_address[1]
        emit({"event": "request", "scheme": self.scheme, "port": port, "path": self.path,
              "origin": self.headers.get("Origin"), "cookie": self.headers.get("Cookie"),
              "authorization": self.headers.get("Authorization")})
        if url.path == "/_report":
            emit(dict(query, event="report", scheme=self.scheme, port=port,
                      requestOrigin=self.headers.get("Origin")))
            self.reply(204, b"", "text/plain")
        elif BUNDLE.served is not None and url.path == "/login":
            self.reply_cached(BUNDLE.served.page, "no-cache")
        elif BUNDLE.served is not None and url.path in BUNDLE.served.assets:
            self.reply_cached(BUNDLE.served.assets[url.path], "public, max-age=31536000, immutable")
        elif url.path == "/login" and STORM.count is not None:
            self.reply(200, STORM_PAGE.format(count=STORM.count).encode())
        elif url.path == "/login":
            self.reply(200, driver_page("login") if DRIVER.enabled else LOGIN_PAGE.encode())
        elif url.path == "/driver":
            self.reply(200, driver_page(query.get("name", "driver")))
        elif url.path == "/_next":
            # Readable from any origin: driven pages also run in sandboxed
            # frames, whose origin is opaque.
            job = DRIVER.next(query.get("name", ""))
            if job is None:
                self.reply(204, b"", "text/plain", cors=True)
            else:
                self.reply(200, json.dumps(job).encode(), "application/json", cors=True)
        elif url.path == "/links":
            self.reply(200, LINKS_PAGE.encode())
        elif url.path == "/frames":
            self.reply(200, FRAMES_PAGE.format(second=self.server.second_port).encode())
        elif url.path == "/frame":
            name = html.escape(query.get("name", "frame"))
            self.reply(200, FRAME_PAGE.format(name=name, port=port).encode())
        elif url.path == "/export":
            # An export as the service sends one: an attachment with the name
            # given (UTF-8, percent-encoded as RFC 6266 has it) and known bytes.
            name = query.get("name", "export.xlsx")
            body = export_bytes(name)
            self.send_response(200)
            self.send_header("Content-Type", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")
            self.send_header("Content-Disposition", "attachment; filename*=UTF-8''" + quote(name, safe=""))
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)
        elif url.path == "/auth":
            # Asks for HTTP authentication, with a realm text a phishing frame would borrow.
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="Quillmere ERP"')
            self.send_header("Content-Type", "text/html; charset=utf-8")
            body = b"<!doctype html><p>authentication required</p>"
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif url.path in ("/", "/page"):
            name = html.escape(query.get("name", "page"))
            self.reply(200, PLAIN_PAGE.format(title=name, name=name).encode())
        else:
            self.reply(404, b"not found", "text/plain")

    def do_POST(self):
        url = urlsplit(self.path)
        query = dict(parse_qsl(url.query, keep_blank_values=True))
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if url.path == "/_result":
            try:
                record = json.loads(body)
            except ValueError:
                record = None
            if not isinstance(record, dict):
                self.reply(400, b"expected a JSON object", "text/plain")
                return
            emit(dict(record, event=record.get("event", "result")))
            self.reply(204, b"", "text/plain")
        elif url.path == "/upload":
            emit({"event": "upload", "origin": self.headers.get("Origin"),
                  "files": uploaded_files(self.headers.get("Content-Type", ""), body)})
            self.reply(204, b"", "text/plain", cors=False)
        elif url.path == "/_control/storm":
            STORM.count = int(query.get("count", "100"))
            self.reply(204, b"", "text/plain")
        elif url.path == "/_control/drive":
            DRIVER.enabled = True
            self.reply(204, b"", "text/plain")
        elif url.path == "/_control/run":
            job_id = DRIVER.add(query.get("name", ""), body.decode("utf-8"))
            self.reply(200, json.dumps({"id": job_id}).encode(), "application/json")
        else:
            self.reply(404, b"not found", "text/plain")

    def reply_cached(self, entry, cache_control):
        """An entry of the bundle as a service sends it: 304 to a request that
        has its ETag, gzip to a client that takes it."""
        if self.headers.get("If-None-Match") == entry["etag"]:
            self.send_response(304)
            self.send_header("ETag", entry["etag"])
            self.send_header("Cache-Control", cache_control)
            self.end_headers()
            return
        zipped = "gzip" in (self.headers.get("Accept-Encoding") or "")
        body = entry["gzip"] if zipped else entry["body"]
        self.send_response(200)
        self.send_header("Content-Type", entry["type"])
        self.send_header("Content-Length", str(len(body)))
        if zipped:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("ETag", entry["etag"])
        self.send_header("Last-Modified", "Mon, 04 Jan 2027 08:00:00 GMT")
        self.send_header("Cache-Control", cache_control)
        self.end_headers()
        self.wfile.write(body)

    def reply(self, status, body, content_type="text/html; charset=utf-8", cors=False):
        self.send_response(status)
        if status != 204:
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        if cors:
            self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()
        if body:
            self.wfile.write(body)


class StandInServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, tls, second_port, plain_allowed):
        self.tls = tls
        self.second_port = second_port
        self.plain_allowed = plain_allowed
        super().__init__(("127.0.0.1", port), Handler)

    def finish_request(self, request, client_address):
        # Runs on the connection's own thread, so a slow client holds up no one.
        request.settimeout(10)
        secure = False
        handler = None
        try:
            first = request.recv(1, socket.MSG_PEEK)
            secure = bool(first) and first[0] == TLS_HANDSHAKE
            if secure:
                request = self.tls.wrap_socket(request, server_side=True)
            elif not self.plain_allowed:
                return
            handler = self.RequestHandlerClass(request, client_address, self)
        except (OSError, ssl.SSLError) as error:
            reason = getattr(error, "reason", None) or type(error).__name__
        else:
            reason = "closed without a request"
        if secure and not getattr(handler, "requestline", ""):
            # A client that refuses the certificate says so with an alert, or
            # (TLS 1.3, where it checks the certificate after the server's part
            # of the handshake) hangs up or goes quiet without any request.
            emit({"event": "tls-error", "port": self.server_address[1], "reason": reason})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, default=47443)
    parser.add_argument("--second-port", type=int, default=47444)
    parser.add_argument("--bundle", action="store_true")
    parser.add_argument("--timestamps", action="store_true")
    args = parser.parse_args()
    TIMESTAMPS.on = args.timestamps
    if args.bundle:
        BUNDLE.served = Bundle()
        # Connections kept alive, as a real service keeps them.
        Handler.protocol_version = "HTTP/1.1"

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(args.cert, args.key)

    start = StandInServer(args.port, tls, args.second_port, plain_allowed=True)
    second = StandInServer(args.second_port, tls, args.second_port, plain_allowed=False)
    for server in (start, second):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    emit({"event": "ready", "port": args.port, "secondPort": args.second_port})
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
