#!/usr/bin/env bash
# Makes (once per machine) and prints the path of a minimal Debian root with
# systemd, in which the package test boots systemd as PID 1. The root lives
# outside any build tree, keyed by the machine's release, architecture and
# the list below, so a second run, or a fresh clone, reuses it. It carries
# the package's run-time libraries too, so that installing the package
# there needs no network. Runs as root. Concurrent callers wait on a lock.
set -euo pipefail
include=systemd,systemd-sysv,dbus,udev,fuse3,curl,ca-certificates,libssl3,libyaml-cpp0.7,libstdc++6,libcrypt1,libgcc-s1
. /etc/os-release
suite=${VERSION_CODENAME:-bookworm}
arch=$(dpkg --print-architecture)
key=$(printf '%s\n' "$suite" "$arch" "$include" | sha256sum | cut -c1-12)
cache=${DOSILINK_ROOT_CACHE:-/var/cache/dosilink-test}
root=$cache/systemd-root-$suite-$arch-$key
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [ ! -e "$root/.complete" ]; then
  mirror=$(grep -h -E '^(URIs:|deb )' /etc/apt/sources.list /etc/apt/sources.list.d/*.sources 2>/dev/null \
    | grep -m1 -o 'http[s]*://[^ ]*debian/*' || true)
  mirror=${mirror:-http://deb.debian.org/debian}
  rm -rf "$root.part"
  if ! debootstrap --variant=minbase --include="$include" "$suite" "$root.part" "$mirror" \
      >"$cache/debootstrap.log" 2>&1; then
    tail -n 20 "$cache/debootstrap.log" >&2
    exit 1
  fi
  rm -rf "$root"
  mv "$root.part" "$root"
  touch "$root/.complete"
fi
echo "$root"
