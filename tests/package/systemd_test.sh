#!/usr/bin/env bash
# systemd_test.sh DEB INSTRUMENT SOURCE RESULTS: installs the package into a minimal
# Debian root with systemd booted as PID 1 in its own namespaces, and runs
# systemd_inside.sh's steps there (install over an older version, records
# and /metrics, unplug and plug, kill -9, the sandbox, stop, the drive's
# mount, bad ARGS, remove, purge). The root is cached per machine
# (systemd_root.sh); each run works on an overlay that is thrown away.
# Prints each step and the exposure; exit 0 when every step passed, 77 when
# this machine cannot run it (not root, no FUSE, no loop devices).
set -uo pipefail
deb=$(realpath "$1")
instrument=$(realpath "$2")
src=$(realpath "$3")
results=${4:?a folder for the results}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$results"
if [ "$(id -u)" != 0 ] || [ ! -c /dev/fuse ] || ! command -v unshare >/dev/null || ! losetup -f >/dev/null 2>&1; then
  echo "SKIP: needs root, /dev/fuse, unshare and a free loop device"; exit 77
fi
cached=$("$here/systemd_root.sh") || { echo "no systemd root"; exit 1; }
work=$(mktemp -d /tmp/dosilink-systemd.XXXXXX)
root=$work/root
t=$root/root/test
cleanup() {
  rm -rf "$results"; mkdir -p "$results"; cp -r "$t/out/." "$results/" 2>/dev/null; cp "$work/systemd.log" "$results/" 2>/dev/null
  umount -R "$root" 2>/dev/null || umount -l "$root" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$root" "$work/upper" "$work/work"
mount -t overlay overlay -o "lowerdir=$cached,upperdir=$work/upper,workdir=$work/work" "$root" || exit 1

mkdir -p "$t/out" "$t/monitoring" "$root/opt/dosilink-test"
install -m 755 "$here/systemd_inside.sh" "$t/inside.sh"
install -m 755 "$here/systemd_probe.sh" "$root/opt/dosilink-test/probe.sh"
install -m 755 "$instrument" "$root/opt/dosilink-test/dosilink-instrument"
cp "$src"/monitoring/{prometheus.yml,dosilink-rules.yml,alertmanager.yml} "$t/monitoring/"
cp "$deb" "$t/new.deb"
# The older version: the same package under a lower version number.
dpkg-deb -R "$deb" "$work/old"
version=$(dpkg-deb -f "$deb" Version)
sed -i "s/^Version: .*/Version: ${version%-*}-0.1/" "$work/old/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/old" "$t/old.deb" >/dev/null || exit 1
for img in instrument other; do
  truncate -s 8M "$t/$img.img" && mkfs.vfat -n DOSI "$t/$img.img" >/dev/null || exit 1
done
echo "results: $results"

# A booted systemd makes / shared, so that a drive mounted after a service
# started reaches its namespace; in a container it leaves that to the
# container's maker: here, the make-rshared below (inside this namespace
# only, after pivot_root, which refuses a shared root). The host's tree is
# unmounted from the new root, so nothing inside can reach it.
# The test's own unit; udev stays off, as it would act on the host's devices.
cat >"$root/etc/systemd/system/dosilink-package-test.service" <<'UNIT'
[Unit]
Description=dosilink-cli package test
After=basic.target
[Service]
Type=oneshot
WorkingDirectory=/root/test
ExecStart=/root/test/inside.sh
UNIT
mkdir -p "$root/etc/systemd/system/multi-user.target.wants" "$root/etc/systemd/journald.conf.d"
printf '[Journal]\nReadKMsg=no\n' >"$root/etc/systemd/journald.conf.d/no-host-kernel.conf"
ln -sf ../dosilink-package-test.service "$root/etc/systemd/system/multi-user.target.wants/"
for u in systemd-udevd.service systemd-udevd-control.socket systemd-udevd-kernel.socket \
         systemd-udev-trigger.service systemd-udev-settle.service console-getty.service getty@tty1.service \
         systemd-timesyncd.service apt-daily.timer apt-daily-upgrade.timer; do
  ln -sf /dev/null "$root/etc/systemd/system/$u"
done

echo "systemd root: $cached (overlay $root)"
timeout --kill-after=10 600 unshare --pid --fork --mount --uts --ipc sh -c "
  mount --make-rprivate / && mount --rbind '$root' '$root' && mount -t proc proc '$root/proc' &&
  mount -t sysfs sys '$root/sys' && mount --rbind /dev '$root/dev' && mount -t tmpfs tmpfs '$root/run' &&
  mount -t tmpfs tmpfs '$root/sys/fs/cgroup' && mount -t cgroup2 cgroup2 '$root/sys/fs/cgroup' &&
  cd '$root' && mkdir -p oldroot && pivot_root . oldroot && umount -l /oldroot && mount --make-rshared / &&
  exec env -i container=other /lib/systemd/systemd --system" >"$work/systemd.log" 2>&1 </dev/null
rc=$?
steps=$t/out/steps.log
if [ ! -s "$steps" ]; then
  echo "the test unit wrote nothing (systemd ended with $rc):"; tail -n 30 "$work/systemd.log"; exit 1
fi
cat "$steps"
sed -n '/Overall exposure/p' "$t/out/security.txt" 2>/dev/null
if [ "$(tail -n 1 "$steps")" != "result: PASS" ]; then
  echo "--- the journal's last lines (all of it in $results/journal.txt):"; tail -n 40 "$t/out/journal.txt" 2>/dev/null
  exit 1
fi
