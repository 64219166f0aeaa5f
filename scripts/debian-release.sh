# Sourced by the scripts that install or list Debian packages. Sets
#   QERP_RELEASE       the VERSION_ID of /etc/os-release (or of $QERP_OS_RELEASE)
#   QERP_PACKAGE_LISTS the common list and the one of that release
# and defines qerp_packages LISTS..., which prints their package names.
qerp_scripts=$(cd "$(dirname "$0")" && pwd)
[ -f "$qerp_scripts/debian-packages.txt" ] || qerp_scripts=$(cd "$(dirname "$0")/../scripts" 2>/dev/null && pwd)

qerp_release_of() {  # OS_RELEASE_FILE -> VERSION_ID
  sed -n 's/^VERSION_ID="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$1"
}

qerp_lists_for() {  # VERSION_ID -> the two list files
  if [ ! -f "$qerp_scripts/debian-packages-$1.txt" ]; then
    echo "No package list for Debian ${1:-(unknown release)}: this project builds on" \
      "$(cd "$qerp_scripts" && ls debian-packages-*.txt | sed 's/debian-packages-\(.*\)\.txt/\1/' | tr '\n' ' ')" >&2
    return 1
  fi
  echo "$qerp_scripts/debian-packages.txt $qerp_scripts/debian-packages-$1.txt"
}

qerp_packages() {
  cat "$@" | grep -v -E '^\s*(#|$)' | sed 's/\s*$//'
}

QERP_RELEASE=$(qerp_release_of "${QERP_OS_RELEASE:-/etc/os-release}")
