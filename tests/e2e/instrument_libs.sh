#!/usr/bin/env bash
# The two ways of starting the virtual instrument, scripts/lib/instrument.sh
# and its Python twin instrument.py, side by side: the same bench folder
# layout and bench.env, a control socket that answers, and a stop that leaves
# nothing mounted and no process behind within a bounded time even when the
# control socket takes the "quit" and never answers (a silent listener in
# its place; the instrument itself is never stopped with SIGSTOP: a FUSE
# mount whose server does not run blocks every process that looks at the
# mount table, Wine's open-file dialog among them, machine-wide).
#   tests/e2e/instrument_libs.sh INSTRUMENT
# Exit 0 passed, 1 failed, 77 skipped (no FUSE).
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 INSTRUMENT" >&2; exit 2; }
export DOSILINK_INSTRUMENT=$1
[ -e /dev/fuse ] && command -v fusermount3 >/dev/null || { echo "skipped: no FUSE here"; exit 77; }
. "$root/scripts/lib/instrument.sh"
work=$(mktemp -d "/tmp/dl libs.XXXXXX") || exit 1   # a blank in every path
listeners=()
python_side=
cleanup() {  # whatever a failure left
    local side pid
    for pid in "${listeners[@]}" $python_side; do kill "$pid" 2>/dev/null; done
    [ -z "$python_side" ] || wait "$python_side" 2>/dev/null
    for side in sh py; do
        pid=$(_instrument_env_get "$work/$side" INSTRUMENT_PID) && [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
        _instrument_mounted "$work/$side/drive" && fusermount3 -u -z "$work/$side/drive"
    done
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT
failed=0
check() {  # check WHAT COMMAND...
    if "${@:2}"; then echo "ok   $1"; else echo "FAIL $1"; failed=1; fi
}
not() { ! "$@"; }
answers() { instrument_ask "$1" "set c 5" >/dev/null; }
silence() {  # FOLDER: a listener that takes connections and never answers, in the socket's place
    mv "$1/control.sock" "$1/control.real" || return 1
    python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(8)
held = []
while True:
    held.append(s.accept())
' "$1/control.sock" &
    listeners+=($!)
    local i
    for ((i = 0; i < 250; i++)); do [ -S "$1/control.sock" ] && return 0; sleep 0.02; done
    return 1
}

# The Python side, the whole way through, beside the shell side.
mkdir -p "$work/py"
timeout 90 python3 - "$root/scripts/lib" "$work/py" <<'EOF' &
import os, sys, time
sys.path.insert(0, sys.argv[1])
import instrument

def check(ok, what):
    print(("ok   py: " if ok else "FAIL py: ") + what, flush=True)
    return ok

inst = instrument.start(sys.argv[2], ["--seed", "4"])
good = check(inst.mount == os.path.join(sys.argv[2], "drive"), "the mount point in the bench folder")
good &= check(instrument.ask(inst.control, "set c 5")[0] == "ok", "the control socket answers")
good &= check(instrument.mounted(inst.mount), "mounted")
open(os.path.join(sys.argv[2], "started"), "w").close()
while not os.path.exists(os.path.join(sys.argv[2], "silenced")):   # by the shell side
    time.sleep(0.02)
t = time.monotonic()
instrument.stop(inst)
print("py: the stop with a silent control socket took %.1f s" % (time.monotonic() - t), flush=True)
good &= check(not instrument.mounted(inst.mount), "nothing mounted afterwards")
good &= check(inst.proc.poll() is not None, "no instrument process afterwards")
sys.exit(0 if good else 1)
EOF
python_side=$!

instrument_start "$work/sh" --seed 4 || { echo "FAIL sh: started"; exit 1; }
pid=$(_instrument_env_get "$work/sh" INSTRUMENT_PID)
check "sh: the mount point in the bench folder" \
    [ "$(_instrument_env_get "$work/sh" INSTRUMENT_MOUNT)" = "$work/sh/drive" ]
check "sh: the control socket answers" answers "$work/sh"
check "sh: mounted" _instrument_mounted "$work/sh/drive"
for ((i = 0; i < 500; i++)); do [ -f "$work/py/started" ] && break; sleep 0.02; done
check "py: started" [ -f "$work/py/started" ]
check "sh: a silent listener in the socket's place" silence "$work/sh"
check "py: a silent listener in the socket's place" silence "$work/py"
touch "$work/py/silenced"
SECONDS=0
timeout 60 bash -c '. "$1/scripts/lib/instrument.sh" && instrument_stop "$2"' - "$root" "$work/sh"
check "sh: the stop ends within 60 s" [ $? -eq 0 ]
echo "sh: the stop with a silent control socket took $SECONDS s"
check "sh: nothing mounted afterwards" not _instrument_mounted "$work/sh/drive"
check "sh: no instrument process afterwards" not _instrument_alive "$pid"

wait $python_side
check "py: the whole way through within 90 s" [ $? -eq 0 ]
keys() { sed 's/=.*//' "$1/bench.env" | sort | tr '\n' ' '; }
check "the same bench.env keys ($(keys "$work/sh"))" [ "$(keys "$work/sh")" = "$(keys "$work/py")" ]
exit $failed
