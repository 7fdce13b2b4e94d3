# Sourced by the diary command tests that run natively and under Wine:
#   . diary_bench.sh MODE CLI FIXTURES WORK [TEMPLATE_PREFIX]
# sets mode, cli, fixtures, work (out/ and in/ made empty), here, fail and
# $failures, the names of paths (@f/NAME a fixture, @w/NAME a work file,
# @i/NAME a generated input) as the program sees them (under Wine the
# fixtures are drive F:, the work folder W:, the inputs I: of one prefix kept
# for the whole run) and on the host, launch, run, expect_rc and
# expect_one_error_line.
set -u
mode=$1 cli=$2 fixtures=$(cd "$3" && pwd) work=$4
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rm -rf "$work" && mkdir -p "$work/out" "$work/in" || exit 1
work=$(cd "$work" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if [ "$mode" = wine ]; then
    . "$here/../../scripts/lib/wine.sh"
    wine_make_template "$5" || exit 1
    prefix=$(wine_new_prefix "$5") || exit 1
    trap 'wine_teardown "$prefix"' EXIT
    wine_map_drive "$prefix" f fixed "$fixtures" && wine_map_drive "$prefix" w fixed "$work/out" &&
        wine_map_drive "$prefix" i fixed "$work/in" && wine_apply_drives "$prefix" && wine_start_server "$prefix" || exit 1
    name() { case $1 in @f/*) echo "F:\\${1#@f/}" ;; @w/*) echo "W:\\${1#@w/}" ;; @i/*) echo "I:\\${1#@i/}" ;; *) echo "$1" ;; esac; }
    launch() { wine_exec "$prefix" "$cli" "$@"; }
else
    name() { case $1 in @f/*) echo "$fixtures/${1#@f/}" ;; @w/*) echo "$work/out/${1#@w/}" ;; @i/*) echo "$work/in/${1#@i/}" ;; *) echo "$1" ;; esac; }
    launch() { "$cli" "$@"; }
fi
host() { case $1 in @f/*) echo "$fixtures/${1#@f/}" ;; @w/*) echo "$work/out/${1#@w/}" ;; @i/*) echo "$work/in/${1#@i/}" ;; esac; }

# run ARGS...: stdout in $work/stdout (CR LF of a Windows console made LF),
# stderr in $work/stderr, exit code in $rc; natively under $launch_timeout
# seconds when that is set.
run() {
    local args=() a
    for a in "$@"; do args+=("$(name "$a")"); done
    if [ -n "${launch_timeout:-}" ] && [ "$mode" = native ]; then
        timeout -k 5 "$launch_timeout" "$cli" "${args[@]}" >"$work/stdout.raw" 2>"$work/stderr.raw"
    else
        launch "${args[@]}" >"$work/stdout.raw" 2>"$work/stderr.raw"
    fi
    rc=$?
    [ $rc -eq 124 ] && [ -n "${launch_timeout:-}" ] && echo "timed out after ${launch_timeout}s" >>"$work/stderr.raw"
    tr -d '\r' <"$work/stdout.raw" >"$work/stdout"
    tr -d '\r' <"$work/stderr.raw" >"$work/stderr"
}
expect_rc() {  # expect_rc N WHAT
    [ "$rc" -eq "$1" ] || fail "$2: exit code $rc, expected $1 (stderr: $(head -c 300 "$work/stderr"))"
}
expect_one_error_line() {  # expect_one_error_line WHAT [TEXT]
    local lines
    lines=$(wc -l <"$work/stderr")
    [ "$lines" -eq 1 ] || fail "$1: $lines lines on stderr, expected one: $(head -c 300 "$work/stderr")"
    [ -z "${2:-}" ] || grep -q -- "$2" "$work/stderr" || fail "$1: stderr lacks '$2': $(cat "$work/stderr")"
}
