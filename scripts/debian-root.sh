# Sourced: Debian roots made with mmdebstrap from Debian's packages, kept between
# runs under $QERP_ROOT_CACHE (default ~/.cache/quillmere-erp/roots, outside
# the clone), one folder per release, architectures and package list (their
# hash in its name), so that a changed list makes a new root.
#   qerp_root NAME SUITE ARCHITECTURES PACKAGE...   prints the root's folder
#   qerp_in_root ROOT SOURCE COMMAND                runs COMMAND (sh -c) in the
#     root as root, in mount, PID and network namespaces of its own (loopback
#     only), with the SOURCE tree copied to /src (its build/ folder kept there)
qerp_root_cache=${QERP_ROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillmere-erp/roots}

qerp_root() {
  name=$1 suite=$2 archs=$3
  shift 3
  packages=$(printf '%s\n' "$@" | sort -u | tr '\n' ',' | sed 's/,$//')
  hash=$(printf '%s %s %s\n' "$suite" "$archs" "$packages" | sha256sum | cut -c1-12)
  root="$qerp_root_cache/$name-$hash"
  if [ ! -f "$root/.complete" ]; then
    command -v mmdebstrap >/dev/null || { echo "mmdebstrap is missing: apt-get install mmdebstrap" >&2; return 1; }
    mkdir -p "$qerp_root_cache"
    rm -rf "$root.part"
    echo "Making the $name root in $root (mmdebstrap $suite, $archs)" >&2
    # Debian's default mirror; the Debian packages of the release and its updates.
    mmdebstrap --quiet --variant=apt --architectures="$archs" --include="$packages" \
      --aptopt='APT::Install-Recommends "false"' \
      --customize-hook='rm -f "$1"/etc/resolv.conf' \
      "$suite" "$root.part" >&2 || return 1
    touch "$root.part/.complete"
    rm -rf "$root"
    mv "$root.part" "$root"
    # Roots of the same name made from older lists go.
    for old in "$qerp_root_cache/$name"-*; do
      [ "$old" = "$root" ] || rm -rf "$old"
    done
  fi
  echo "$root"
}

qerp_in_root() {
  root=$1 source=$2 command=$3
  mkdir -p "$root/src"
  # The working tree as it is (tracked and new files, not the ignored ones),
  # over the root's copy; files gone from the tree go from the copy too.
  (cd "$source" && git ls-files -z --cached --others --exclude-standard | sort -z) >"$root/.files"
  (cd "$root/src" && find . -path ./build -prune -o -type f -print0 | sed -z 's|^\./||' | sort -z |
    comm -z -23 - "$root/.files" | xargs -0 -r rm -f)
  # Their times kept, so that the root's build tree rebuilds only what changed.
  (cd "$source" && tar --null -T "$root/.files" -cf -) | tar -C "$root/src" -xf -
  unshare --mount --pid --net --fork sh -c '
    set -e
    root=$1; shift
    mount --make-rprivate /
    # A mount point of its own, so that programs in the root may make mount
    # namespaces of their own (the store package test does).
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --rbind /sys "$root/sys"
    mount -t tmpfs tmpfs "$root/tmp"
    mount -t tmpfs tmpfs "$root/dev/shm"
    exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
      sh -c "ip link set lo up && cd /src && $1"
  ' sh "$root" "$command"
}
