# Virtual instrument bench: shared bash functions that mount
# dosilink-instrument on a bench folder, talk to its control socket, map its
# drive into a Wine prefix and relay control lines for Windows programs.
# Source it (it sources wine.sh too):  . "$root/scripts/lib/instrument.sh"
# Its Python twin, instrument.py beside it, starts and stops the instrument
# for the Python harnesses the same way: the same command line, bench folder
# and bench.env, readiness test (10 s) and stop (quit, 5 s, SIGTERM, 2 s,
# SIGKILL, unmount). Keep the two alike.
#
# A bench folder DIR holds everything of one instrument:
#   DIR/drive          the mount point (DATA.TXT, ZATA.TXT)
#   DIR/control.sock   the control socket (protocol: dosilink-instrument --help)
#   DIR/commands.log   the command log, one line per block written to ZATA.TXT
#   DIR/instrument.out the instrument's own output
#   DIR/bench.env      KEY=VALUE lines describing the bench (see below)
#   DIR/relay/         the file relay for Windows programs (instrument_relay_start)
#
# Functions (each returns non-zero on failure and says why on stderr):
#
#   instrument_start DIR [INSTRUMENT OPTIONS...]
#       Makes DIR if needed, mounts an instrument on DIR/drive with the
#       socket and log above plus the options given, waits (up to 10 s) until
#       the mount answers, and writes DIR/bench.env with INSTRUMENT_DIR,
#       INSTRUMENT_PID, INSTRUMENT_MOUNT, INSTRUMENT_CONTROL, INSTRUMENT_LOG.
#       The program is $DOSILINK_INSTRUMENT, else build/native's.
#
#   instrument_ask DIR LINE...
#       Sends each line over one connection, prints each reply; 0 when every
#       reply began with "ok", 1 when one did not, 2 without a connection or
#       without the replies within 10 s (a hung instrument).
#
#   instrument_stop DIR
#       Stops the relay if running, sends "quit", waits up to 5 s (then
#       SIGTERM and up to 2 s, then SIGKILL), unmounts what is still mounted:
#       afterwards nothing is mounted on DIR/drive. Leaves DIR in place.
#
#   instrument_map PREFIX LETTER DIR
#       Maps LETTER in the Wine prefix to DIR/drive as a removable drive and
#       records it in DIR/bench.env (INSTRUMENT_PREFIX, INSTRUMENT_LETTER).
#       Takes effect at the next wine_apply_drives PREFIX.
#
#   instrument_relay_start DIR
#       Serves the file relay in the background, so that a Windows program
#       that sees DIR as a drive (map it with wine_map_drive PREFIX L fixed
#       DIR) can send control lines: it writes the line to relay\request.tmp,
#       renames it to relay\request, waits for relay\reply (one line) and
#       deletes it. Records INSTRUMENT_RELAY_PID in bench.env.
#
#   instrument_relay_stop DIR
#       Ends the relay.

_instrument_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$_instrument_here/wine.sh"

_instrument_binary() {
    local b=${DOSILINK_INSTRUMENT:-$_instrument_here/../../build/native/instrument/dosilink-instrument}
    [ -x "$b" ] || { echo "instrument bench: no dosilink-instrument at $b (set DOSILINK_INSTRUMENT)" >&2; return 1; }
    echo "$b"
}

_instrument_client() {  # BIN SOCKET LINE...: --ask, given up after 10 s (exit 2 then)
    local bin=$1
    shift
    timeout 10 "$bin" --ask "$@"
    local rc=$?
    [ $rc -eq 124 ] && return 2
    return $rc
}

_instrument_env_set() {  # DIR KEY VALUE: one line per key in DIR/bench.env
    local env=$1/bench.env
    touch "$env"
    grep -v "^$2=" "$env" >"$env.tmp"
    printf '%s=%q\n' "$2" "$3" >>"$env.tmp"
    mv "$env.tmp" "$env"
}

_instrument_env_get() {  # DIR KEY
    [ -f "$1/bench.env" ] || return 1
    (. "$1/bench.env" && eval "printf '%s' \"\${$2:-}\"")
}

_instrument_alive() {  # PID: running, and not a zombie left for a parent's wait
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

_instrument_mounted() {  # MOUNTPOINT (absolute); /proc/mounts writes a blank as \040
    local dev point rest
    while read -r dev point rest; do
        [ "${point//\\040/ }" = "$1" ] && return 0
    done </proc/mounts
    return 1
}

instrument_start() {
    local dir=${1:-}
    [ -n "$dir" ] || { echo "instrument_start: no bench folder" >&2; return 1; }
    shift
    local bin
    bin=$(_instrument_binary) || return 1
    mkdir -p "$dir/drive" || return 1
    dir=$(cd "$dir" && pwd)
    _instrument_mounted "$dir/drive" && { echo "instrument_start: $dir/drive is mounted already" >&2; return 1; }
    rm -f "$dir/bench.env"
    "$bin" "$dir/drive" --control "$dir/control.sock" --log "$dir/commands.log" "$@" \
        </dev/null >"$dir/instrument.out" 2>&1 &
    local pid=$!
    _instrument_env_set "$dir" INSTRUMENT_DIR "$dir"
    _instrument_env_set "$dir" INSTRUMENT_PID "$pid"
    _instrument_env_set "$dir" INSTRUMENT_MOUNT "$dir/drive"
    _instrument_env_set "$dir" INSTRUMENT_CONTROL "$dir/control.sock"
    _instrument_env_set "$dir" INSTRUMENT_LOG "$dir/commands.log"
    local i
    for ((i = 0; i < 500; i++)); do
        if ! _instrument_alive "$pid"; then
            echo "instrument_start: the instrument ended:" >&2
            cat "$dir/instrument.out" >&2
            return 1
        fi
        if [ -S "$dir/control.sock" ] && _instrument_mounted "$dir/drive" \
            && _instrument_client "$bin" "$dir/control.sock" info >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.02
    done
    echo "instrument_start: no answer from the instrument on $dir/drive" >&2
    kill "$pid" 2>/dev/null
    return 1
}

instrument_ask() {
    local dir=${1:-}
    shift
    local bin
    bin=$(_instrument_binary) || return 2
    _instrument_client "$bin" "$dir/control.sock" "$@"
}

instrument_stop() {
    local dir=${1:-}
    [ -f "$dir/bench.env" ] || { echo "instrument_stop: $dir is no bench folder" >&2; return 1; }
    instrument_relay_stop "$dir"
    local pid
    pid=$(_instrument_env_get "$dir" INSTRUMENT_PID)
    if [ -n "$pid" ] && _instrument_alive "$pid"; then
        instrument_ask "$dir" quit >/dev/null 2>&1 || kill -TERM "$pid" 2>/dev/null
        _instrument_wait_end "$pid" 250 || { kill -TERM "$pid" 2>/dev/null; _instrument_wait_end "$pid" 100; } \
            || kill -KILL "$pid" 2>/dev/null
    fi
    local unmount
    for unmount in "fusermount3 -u" "fusermount3 -u -z" "umount -l"; do
        _instrument_mounted "$dir/drive" || break
        $unmount "$dir/drive" 2>/dev/null
    done
    ! _instrument_mounted "$dir/drive"
}

_instrument_wait_end() {  # PID STEPS: 0 once PID has ended, polling every 20 ms
    local i=0
    while [ "$i" -lt "$2" ]; do
        _instrument_alive "$1" || return 0
        sleep 0.02
        i=$((i + 1))
    done
    ! _instrument_alive "$1"
}

instrument_map() {
    local prefix=${1:-} letter=${2:-} dir=${3:-}
    wine_map_drive "$prefix" "$letter" removable "$dir/drive" || return 1
    _instrument_env_set "$dir" INSTRUMENT_PREFIX "$prefix"
    _instrument_env_set "$dir" INSTRUMENT_LETTER "${letter%:}"
}

instrument_relay_start() {
    local dir=${1:-}
    local bin
    bin=$(_instrument_binary) || return 1
    mkdir -p "$dir/relay" || return 1
    rm -f "$dir/relay/request" "$dir/relay/reply" "$dir/relay/reply.tmp"
    (
        trap 'exit 0' TERM
        while :; do
            if [ -f "$dir/relay/request" ]; then
                local line
                line=$(tr -d '\r\n' <"$dir/relay/request")
                rm -f "$dir/relay/request"
                _instrument_client "$bin" "$dir/control.sock" "$line" >"$dir/relay/reply.tmp" 2>/dev/null \
                    || [ -s "$dir/relay/reply.tmp" ] || echo "error no instrument" >"$dir/relay/reply.tmp"
                mv -f "$dir/relay/reply.tmp" "$dir/relay/reply"
            fi
            sleep 0.01
        done
    ) </dev/null >/dev/null 2>&1 &
    _instrument_env_set "$dir" INSTRUMENT_RELAY_PID "$!"
}

instrument_relay_stop() {
    local dir=${1:-} pid
    pid=$(_instrument_env_get "$dir" INSTRUMENT_RELAY_PID) || return 0
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null
    _instrument_env_set "$dir" INSTRUMENT_RELAY_PID ""
    return 0
}
