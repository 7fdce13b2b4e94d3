#!/usr/bin/env bash
# The station demo, run as `scripts/demo station`: a virtual instrument and
# `dosilink-cli watch --listen` on it, with the page's address and the
# commands that change what the instrument reads; Ctrl-C ends it all.
#
#   scripts/demo station [--port N] [--mode 0..4] [--language 0|1] [--build DIR] [--out DIR] [--no-build]
#
# Installs what is needed (scripts/setup) and builds dosilink-cli and
# dosilink-instrument in DIR/native (DIR defaults to build/), mounts a
# virtual instrument (Gamma by default, its threshold 0.3 uSv/h, the field
# 0.12 uSv/h) and starts watch on it: a line every 10 s, a diary record every
# 10 s and at each crossing (DIR/demo/station/diary.html, its CSV beside it),
# the live page, its API and /metrics on 127.0.0.1:PORT (default 9731).
# It prints the page's address and the commands to raise the reading over
# the threshold, lower it, unplug and plug the instrument. Ctrl-C (or
# SIGTERM) stops watch and the instrument and unmounts it: nothing is left
# running or mounted; the diary and the CSV stay (in --out DIR instead when
# given). --no-build takes DIR's binaries as they are, no setup, no build
# ($DOSILINK_CLI and $DOSILINK_INSTRUMENT name others).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
port=9731
mode=1
language=1
no_build=0
out=
while [ $# -gt 0 ]; do
    case $1 in
        --build) build=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
        --port) port=$2; shift 2 ;;
        --mode) mode=$2; shift 2 ;;
        --language) language=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --no-build) no_build=1; shift ;;
        -h|--help) sed -n '5,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "demo station: unknown option $1 (see scripts/demo station --help)" >&2; exit 2 ;;
    esac
done
say() { echo "demo station: $*"; }

if [ $no_build -eq 0 ]; then
    say "checking the packages it needs (scripts/setup)"
    "$root/scripts/setup" || { echo "demo station: setup failed" >&2; exit 1; }
    mkdir -p "$build/native"
    say "building dosilink-cli and dosilink-instrument in $build/native (a few minutes the first time)"
    cmake -S "$root" -B "$build/native" >"$build/native.configure.log" 2>&1 ||
        { cat "$build/native.configure.log"; exit 1; }
    cmake --build "$build/native" -j "$(nproc)" --target dosilink-cli dosilink-instrument \
        >"$build/native.build.log" 2>&1 || { tail -n 40 "$build/native.build.log"; exit 1; }
fi
cli=$build/native/dosilink-cli
instrument=$build/native/instrument/dosilink-instrument
if [ $no_build -eq 1 ]; then
    cli=${DOSILINK_CLI:-$cli}
    instrument=${DOSILINK_INSTRUMENT:-$instrument}
fi
export DOSILINK_INSTRUMENT=$instrument
for b in "$cli" "$DOSILINK_INSTRUMENT"; do
    [ -x "$b" ] || { echo "demo station: no $b (build it, or leave out --no-build)" >&2; exit 1; }
done
. "$root/scripts/lib/instrument.sh"

out=${out:-$build/demo/station}
mkdir -p "$out" && out=$(cd "$out" && pwd)
# The control socket's path has a length limit: the bench lives in /tmp.
bench=$(mktemp -d /tmp/dlst.XXXXXX) || exit 1
watch_pid=
stopping=0
stop_all() {
    [ $stopping -eq 1 ] && return
    stopping=1
    trap '' INT TERM
    if [ -n "$watch_pid" ] && kill -0 "$watch_pid" 2>/dev/null; then
        # watch ends on SIGTERM as on Ctrl-C: its diary and CSV stay whole.
        kill -TERM "$watch_pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$watch_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$watch_pid" 2>/dev/null
        wait "$watch_pid" 2>/dev/null
    fi
    instrument_stop "$bench" >/dev/null 2>&1
    if mountpoint -q "$bench/drive" 2>/dev/null; then fusermount3 -u -z "$bench/drive"; fi
    rm -rf --one-file-system "$bench"
    say "stopped: watch and the instrument ended, nothing mounted; the diary is $out/diary.html"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

say "mounting a virtual instrument on $bench/drive"
instrument_start "$bench" --mode "$mode" --language "$language" --dose-rate 0.12 ||
    { cat "$bench/instrument.out" 2>/dev/null; exit 1; }
say "starting dosilink-cli watch on it, the live page on 127.0.0.1:$port"
"$cli" watch --drive "$bench/drive" --wait --every 10 --diary "$out/diary.html" --period 10 \
    --csv "$out/watch.csv" --listen "127.0.0.1:$port" &
watch_pid=$!
page_up() {
    python3 - "$port" <<'EOF'
import sys, urllib.request
try:
    urllib.request.urlopen("http://127.0.0.1:%s/" % sys.argv[1], timeout=2).read()
except Exception:
    sys.exit(1)
EOF
}
for _ in $(seq 100); do
    kill -0 "$watch_pid" 2>/dev/null || { echo "demo station: watch ended (is port $port taken? try --port)" >&2; exit 1; }
    page_up && break
    sleep 0.2
done
page_up || { echo "demo station: the page did not answer on 127.0.0.1:$port" >&2; exit 1; }

ask="$DOSILINK_INSTRUMENT --ask $bench/control.sock"
cat <<EOF
demo station: running.
  the live page:   http://127.0.0.1:$port/
  its metrics:     http://127.0.0.1:$port/metrics
  the diary:       $out/diary.html (dosilink-cli diary report $out/diary.html -o report.html)
In another terminal:
  raise the reading over the threshold:  $ask 'field 1.5'
  back to the usual field:               $ask 'field 0.12'
  unplug the instrument:                 $ask unplug
  plug it back in:                       $ask plug
Ctrl-C here ends watch and the instrument.
EOF
wait "$watch_pid"
rc=$?
watch_pid=
[ $stopping -eq 1 ] || say "watch ended by itself (exit $rc)"
exit 1
