#!/usr/bin/env bash
# dosilink-cli's diary subcommands against outputs that are devices, and
# against a disk that is full: -o /dev/null and -o /dev/full are refused and
# both stay the devices they are; a write that fails on a full disk leaves no
# file behind and an existing output as it was. Everything runs in a private
# mount namespace with a tmpfs of its own on /dev (the two nodes made with
# mknod) and a 64 KiB tmpfs as the full disk, so the machine's own /dev and
# disks are never touched. Skipped (77) where a mount namespace is not
# permitted.
#
#   diary_cli_devices.sh CLI FIXTURES WORK
set -u
cli=$1 fixtures=$(cd "$2" && pwd) work=$3

if [ "${DIARY_CLI_DEVICES_INSIDE:-}" != 1 ]; then
    rm -rf "$work" && mkdir -p "$work" || exit 1
    work=$(cd "$work" && pwd)
    if ! unshare -m --propagation private true 2>/dev/null; then
        echo "no private mount namespace here: skipped"
        exit 77
    fi
    DIARY_CLI_DEVICES_INSIDE=1 exec unshare -m --propagation private "$0" "$cli" "$fixtures" "$work"
fi

# In the namespace: a /dev of our own, checked empty before any node is made.
mount -t tmpfs -o size=64k,mode=755 dosilink-test-dev /dev || { echo "cannot mount a tmpfs on /dev: skipped"; exit 77; }
if [ -n "$(ls -A /dev)" ]; then echo "FAIL: /dev is not the test's own tmpfs"; exit 1; fi
mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/full c 1 7 || { echo "FAIL: mknod"; exit 1; }
mkdir -p "$work/full" && mount -t tmpfs -o size=64k dosilink-test-full "$work/full" ||
    { echo "cannot mount a small tmpfs: skipped"; exit 77; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() {  # run ARGS...: exit code in $rc, stderr in $work/stderr
    "$cli" "$@" >"$work/stdout" 2>"$work/stderr"
    rc=$?
}
expect_refusal() {  # expect_refusal WHAT TEXT: exit 1, one line on stderr holding TEXT
    local lines
    lines=$(wc -l <"$work/stderr")
    [ "$rc" -eq 1 ] || fail "$1: exit code $rc, expected 1 ($(head -c 300 "$work/stderr"))"
    [ "$lines" -eq 1 ] || fail "$1: $lines lines on stderr, expected one: $(head -c 300 "$work/stderr")"
    grep -q -- "$2" "$work/stderr" || fail "$1: stderr lacks '$2': $(cat "$work/stderr")"
}
devices_intact() {  # devices_intact WHAT
    [ "$(stat -c '%F %t,%T' /dev/null)" = "character special file 1,3" ] || fail "$1: /dev/null is now $(stat -c '%F %t,%T' /dev/null 2>&1)"
    [ "$(stat -c '%F %t,%T' /dev/full)" = "character special file 1,7" ] || fail "$1: /dev/full is now $(stat -c '%F %t,%T' /dev/full 2>&1)"
}

d=$fixtures/sound_en.html
cut=$fixtures/cut_row.html
# subcommand | its diary
cases=("csv|$d" "plot|$d" "report|$d" "repair|$cut")

# 1. A device is no output: refused before anything is written, whatever
#    the subcommand, and left as it is.
for c in "${cases[@]}"; do
    IFS='|' read -r cmd diary <<<"$c"
    for dev in /dev/null /dev/full; do
        o=$dev
        # plot writes only .svg names: a link of that name to the device.
        [ "$cmd" = plot ] && o=$work/${dev#/dev/}.svg && ln -sfn "$dev" "$o"
        run diary "$cmd" "$diary" -o "$o"
        expect_refusal "$cmd -o $dev" "a device, not a regular file"
        devices_intact "$cmd -o $dev"
    done
done
# Standard output on a full device: the write error is told, nothing removed.
"$cli" diary csv "$d" >/dev/full 2>"$work/stderr"
rc=$?
expect_refusal "csv >/dev/full" "No space left on device"
devices_intact "csv >/dev/full"

# 2. A full disk: the failed write leaves nothing behind, and a file that
#    was there keeps its bytes.
for c in "${cases[@]}"; do
    IFS='|' read -r cmd _ <<<"$c"
    printf 'kept as it was\n' >"$work/full/$cmd.existing.svg"
done
yes | head -c 1M >"$work/full/filler" 2>/dev/null
listing() { (cd "$work/full" && ls -A | tr '\n' ' '); }
before=$(listing)
for c in "${cases[@]}"; do
    IFS='|' read -r cmd diary <<<"$c"
    run diary "$cmd" "$diary" -o "$work/full/$cmd.new.svg"
    expect_refusal "$cmd onto a full disk" "No space left on device"
    run diary "$cmd" "$diary" -o "$work/full/$cmd.existing.svg"
    expect_refusal "$cmd over a file on a full disk" "No space left on device"
    [ "$(cat "$work/full/$cmd.existing.svg")" = "kept as it was" ] || fail "$cmd over a file on a full disk: the file changed"
    [ "$(listing)" = "$before" ] || fail "$cmd onto a full disk: left $(listing)"
done

if [ $failures -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "all device and full-disk cases passed"
