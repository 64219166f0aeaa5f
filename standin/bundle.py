"""A generated front end of about 3 MB, as an ERP service's single-page
application brings it: two scripts that define and run many functions, a
style sheet of many rules, a web font, and images; served by server.py with
--bundle at /login (see there) for the start-up benchmark's cold and warm
runs (bench/harness/startup_memory.py --bundle).

The same bytes every time (a fixed seed): the assets' names carry a hash of
their content, as a build tool names them, so a second run finds them in its
cache."""

import hashlib
import os
import random
import struct
import zlib

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf"


def _script(rng, prefix, functions):
    """`functions` functions of some 20 lines each, then a loop that calls
    every one and a sum of their results that the page shows."""
    parts = ["(function(){'use strict';var R=window.__bundle=window.__bundle||{sum:0,ran:0};"]
    for index in range(functions):
        a, b, c = rng.randrange(1, 997), rng.randrange(1, 991), rng.randrange(2, 29)
        parts.append(
            "function %s%d(input){var total=%d,list=[],map={};"
            "for(var i=0;i<%d;i++){list.push((input+i*%d)%%%d);map['k'+i]=list[i];}"
            "list.sort(function(x,y){return x-y;});"
            "for(var key in map){if(Object.prototype.hasOwnProperty.call(map,key)){total+=map[key]*%d;}}"
            "var text=JSON.stringify({v:total,n:list.length,first:list[0]});"
            "return total+text.length+(list[list.length-1]|0);}\n" % (prefix, index, a, c, b, a + 7, c))
    parts.append("var fns=[%s];" % ",".join("%s%d" % (prefix, i) for i in range(functions)))
    parts.append("for(var j=0;j<fns.length;j++){R.sum=(R.sum+fns[j](j))%%1000000007;R.ran++;}})();\n")
    return "".join(parts).encode()


def _styles(rng, rules):
    lines = ["@font-face{font-family:'Bundle Sans';src:url(%s) format('truetype');font-display:block}",
             "body{font-family:'Bundle Sans',sans-serif;margin:0;background:#f3f6fa}"]
    for index in range(rules):
        lines.append(".c%d{color:#%06x;padding:%dpx %dpx;margin:%dpx;border:1px solid #%06x;"
                     "border-radius:%dpx;font-size:%dpx;line-height:1.%d}\n"
                     ".c%d:hover>.c%d,.c%d.active{background:linear-gradient(#%06x,#%06x)}" % (
                         index, rng.randrange(1 << 24), rng.randrange(12), rng.randrange(24), rng.randrange(8),
                         rng.randrange(1 << 24), rng.randrange(8), rng.randrange(11, 20), rng.randrange(10),
                         index, (index + 1) % rules, index, rng.randrange(1 << 24), rng.randrange(1 << 24)))
    return "\n".join(lines)


def _png(rng, width, height):
    """An RGB picture of noise (it hardly compresses, as photographs do not)."""
    rows = b"".join(b"\0" + rng.randbytes(width * 3) for _ in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def _named(folder, stem, extension, body, content_type):
    name = "/assets/%s.%s.%s" % (stem, hashlib.sha256(body).hexdigest()[:12], extension)
    folder[name] = (body, content_type)
    return name


def build():
    """(page, assets): the page's HTML and {path: (bytes, content type)}."""
    rng = random.Random(33)
    assets = {}
    if os.path.exists(FONT):
        with open(FONT, "rb") as font:
            font_bytes = font.read()
    else:  # still fetched and cached, though it shows nothing
        font_bytes = rng.randbytes(350000)
    font = _named(assets, "bundle-sans", "ttf", font_bytes, "font/ttf")
    styles = _named(assets, "app", "css", (_styles(rng, 1800) % font).encode(), "text/css; charset=utf-8")
    vendor = _named(assets, "vendor", "js", _script(rng, "v", 2900), "text/javascript; charset=utf-8")
    app = _named(assets, "app", "js", _script(rng, "a", 2400), "text/javascript; charset=utf-8")
    images = [_named(assets, "picture-%d" % i, "png", _png(rng, 150, 120), "image/png") for i in range(6)]
    cells = "".join('<div class="c%d">单据 %d</div>' % (i, i) for i in range(0, 1800, 9))
    page = """<!doctype html>
<html lang="zh">
<head>
<meta charset="utf-8">
<title>登录 · Quillmere 进销存 (stand-in bundle)</title>
<link rel="stylesheet" href="%s">
<script src="%s" defer></script>
<script src="%s" defer></script>
</head>
<body>
<main><h1 class="c1">Quillmere 进销存</h1>%s
<p id="ran"></p>
%s
</main>
<script>
window.addEventListener("load", function () {
  var done = window.__bundle || {sum: 0, ran: 0};
  document.getElementById("ran").textContent = done.ran + " " + done.sum;
  fetch("/_report?page=login-load&ran=" + done.ran);
});
</script>
</body>
</html>
""" % (styles, vendor, app, "".join('<img src="%s" width="150" height="120" alt="">' % i for i in images), cells)
    return page.encode(), assets
