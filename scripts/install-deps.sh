#!/bin/sh
# Installs the Debian packages that are missing: those of
# scripts/debian-packages.txt and of the machine's release
# (scripts/debian-packages-<VERSION_ID>.txt, VERSION_ID from /etc/os-release).
# Idempotent. As root it installs them; otherwise it prints the apt-get line to
# run and stops. `install-deps.sh --list` prints the selected names and stops;
# `install-deps.sh --also LIST` takes the names of one more list too.
set -eu
. "$(dirname "$0")/debian-release.sh"
lists=$(qerp_lists_for "$QERP_RELEASE")
if [ "${1:-}" = "--also" ]; then lists="$lists $2"; shift 2; fi
# shellcheck disable=SC2086
if [ "${1:-}" = "--list" ]; then qerp_packages $lists; exit 0; fi
missing=""
# shellcheck disable=SC2086
for pkg in $(qerp_packages $lists | sort -u); do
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
