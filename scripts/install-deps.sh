#!/bin/sh
# Installs the Debian packages listed in scripts/debian-packages.txt (or in
# the list given) that are missing. Idempotent. As root it installs them;
# otherwise it prints the apt-get line to run and stops.
#
#   install-deps.sh [LIST]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
list=${1:-"$here/debian-packages.txt"}
missing=""
for pkg in $(grep -v -E '^\s*(#|$)' "$list"); do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing="$missing $pkg" ;;
  esac
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages. Install them with:" >&2
  echo "  sudo apt-get install -y$missing" >&2
  exit 1
fi
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086
apt-get install -y -q --no-install-recommends $missing
