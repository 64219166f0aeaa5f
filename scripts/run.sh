#!/bin/sh
# README's run command: installs what is missing, builds the demo preset (start
# page on the local stand-in of the ERP service), starts the stand-in and the
# client. With a display the client opens there and runs until you close it;
# without one it runs under Xvfb, a screenshot is saved once the login page has
# been rendered, a real close request is sent, and the exit code and what the
# client wrote are printed.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake --preset demo
cmake --build --preset demo --target quillmere-erp

client=build/demo/src/main/quillmere-erp
cert=build/standin-tls/cert.pem
key=build/standin-tls/key.pem

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  exec /usr/bin/python3 tests/e2e/run_demo.py "$client" "$cert" "$key" build/demo/screenshot.png
fi

/usr/bin/python3 standin/server.py --cert "$cert" --key "$key" >build/demo/standin.log 2>&1 &
standin=$!
trap 'kill "$standin" 2>/dev/null || true' EXIT INT TERM
status=0
"$client" || status=$?
echo "client exit code: $status"
exit "$status"
