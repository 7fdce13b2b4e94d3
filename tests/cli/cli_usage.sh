#!/usr/bin/env bash
# dosilink-cli's command-line conventions from the outside: --version and
# -V; an unknown or mistyped command at either level; every kind of option
# error as one line in the option's words (a table); --help-all only where
# there are subcommands; values shown in words, not CLI11's type names; the progress bar under a pseudo-terminal only when
# stdout is not that terminal, for repair too.
#
#   cli_usage.sh CLI CLI_DIARY_GEN SOURCE_DIR WORK
set -u
cli=$1 gen=$2 src=$3 work=$4
rm -rf "$work" && mkdir -p "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
d=$src/tests/cli/diary/sound_en.html

# 1. The version: the project's and the commit the build was made from.
want_commit=unknown
c=$(git -C "$src" rev-parse --short=12 HEAD 2>/dev/null) && want_commit=$c
want_version=$(sed -n 's/^project(dosilink VERSION \([0-9.]*\) .*/\1/p' "$src/CMakeLists.txt")
for flag in --version -V; do
    out=$("$cli" $flag 2>"$work/err")
    rc=$?
    [ $rc -eq 0 ] || fail "$flag: exit code $rc"
    [ "$out" = "dosilink-cli $want_version (commit $want_commit)" ] ||
        fail "$flag: '$out', expected 'dosilink-cli $want_version (commit $want_commit)' (built before the last commit?)"
    [ -s "$work/err" ] && fail "$flag: stderr: $(cat "$work/err")"
done

# 2. Usage errors: exit 2 and exactly this one line on stderr, nothing on stdout.
#    Each case: the expected line, then the arguments (| between them).
H="See dosilink-cli"
cases=(
    "diary: unknown command 'cvs'; did you mean 'csv'? $H diary --help|diary|cvs"
    "diary: unknown command 'CSV'; did you mean 'csv'? $H diary --help|diary|CSV"
    "diary: unknown command 'chek'; did you mean 'check'? $H diary --help|diary|chek"
    "diary: unknown command 'reprot'; did you mean 'report'? $H diary --help|diary|reprot"
    "diary: unknown command 'xyz'. $H diary --help|diary|xyz"
    "diary: unknown command 'rep'. $H diary --help|diary|rep|$d"
    "dosilink-cli: unknown command 'dairy'; did you mean 'diary'? $H --help|dairy|csv"
    "dosilink-cli: unknown command 'wacth'; did you mean 'watch'? $H --help|wacth"
    "dosilink-cli: unknown command 'help'. $H --help|help"
    "dosilink-cli: a command is needed: diary, watch or service. $H --help"
    "diary: a command is needed: csv, plot, report, check, repair or sample. $H diary --help|diary"
    "diary csv: DIARY is needed: the diary (.html). $H diary csv --help|diary|csv"
    "diary repair: --output is needed: the repaired copy to write. $H diary repair --help|diary|repair|$d"
    "diary csv: --output: a value is needed: the CSV file to write (default: standard output). $H diary csv --help|diary|csv|$d|-o"
    "diary csv: --output: given more than once. $H diary csv --help|diary|csv|$d|-o|a|-o|b"
    "diary csv: --bogus: no such option. $H diary csv --help|diary|csv|--bogus|$d"
    "diary csv: --bogus: no such option. $H diary csv --help|diary|csv|--bogus"
    "diary: --bogus: no such option. $H diary --help|diary|--bogus"
    "dosilink-cli: --bogus: no such option. $H --help|--bogus"
    "diary csv: --ouptut: no such option; did you mean '--output'? $H diary csv --help|diary|csv|$d|--ouptut|x"
    "diary plot: --mdoe: no such option; did you mean '--mode'? $H diary plot --help|diary|plot|$d|-o|x|--mdoe=Gamma"
    "diary check: 'second.html' is one argument too many. $H diary check --help|diary|check|$d|second.html"
    "diary plot: --mode: 'Delta' is not a mode (Scan, Gamma, Dose, Alpha, Beta or 0 to 4). $H diary plot --help|diary|plot|$d|-o|x|--mode|Delta"
    "diary plot: --from: '2026-02-30' is not a time (YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS). $H diary plot --help|diary|plot|$d|-o|x|--from|2026-02-30"
    "diary plot: --to is before --from. $H diary plot --help|diary|plot|$d|-o|$work/x.svg|--from|2026-01-02|--to|2026-01-01"
    "diary plot: --log and --linear cannot go together. $H diary plot --help|diary|plot|$d|-o|x|--log|--linear"
    "diary csv: --help-all: no such option. $H diary csv --help|diary|csv|$d|--help-all"
    "watch: --every: 'abc' is not a number of seconds (0 to 31536000). $H watch --help|watch|--every|abc"
    "watch: --every: '-1' is not a number of seconds (0 to 31536000). $H watch --help|watch|--every|-1"
    "watch: --every: 'nan' is not a number of seconds (0 to 31536000). $H watch --help|watch|--every|nan"
    "watch: --every: a value is needed: seconds between printed lines (0: every poll; default 10). $H watch --help|watch|--every"
    "watch: --period: 'abc' is not a number of seconds (0 to 31536000). $H watch --help|watch|--period|abc"
    "watch: --period: '31536001' is not a number of seconds (0 to 31536000). $H watch --help|watch|--period|31536001"
    "watch: --period: '1.5' is not a number of seconds (0 to 31536000). $H watch --help|watch|--period|1.5"
    "watch: --for: '3w' is not a duration (a positive number, then s, m, h or d; at most 31 years). $H watch --help|watch|--for|3w"
    "watch: --listen: 'localhost' is not ADDRESS:PORT (127.0.0.1:9731, [::1]:9731). $H watch --help|watch|--listen|localhost"
    "watch: --metrics: '127.0.0.1:99999': the port is to be a number from 1 to 65535. $H watch --help|watch|--metrics|127.0.0.1:99999"
    "watch: --listen: '0.0.0.0:99999': the port is to be a number from 1 to 65535. $H watch --help|watch|--listen|0.0.0.0:99999"
    "watch: --listen: '127.0.0.1:x': the port is to be a number from 1 to 65535. $H watch --help|watch|--listen|127.0.0.1:x"
    "watch: --listen: 'localhost:9731': the host is to be an IP address, not a name (127.0.0.1, [::1], 0.0.0.0). $H watch --help|watch|--listen|localhost:9731"
    "watch: --listen: '::1:9731': an IPv6 address goes in brackets ([::1]:9731). $H watch --help|watch|--listen|::1:9731"
    "watch: --listen: '1.2.3:9731': '1.2.3' is not an IP address (127.0.0.1, [::1], 0.0.0.0). $H watch --help|watch|--listen|1.2.3:9731"
    "watch: --listen: 'x:y' is not ADDRESS:PORT (127.0.0.1:9731, [::1]:9731). $H watch --help|watch|--listen|x:y"
    "dosilink-cli: unknown command 'csv'; did you mean 'diary csv'? $H --help|csv|$d"
    "dosilink-cli: unknown command 'report'; did you mean 'diary report'? $H --help|report|$d|-o|x"
    "watch: --allow-host: 'station.example:9731' is not a host name or address (station.example, 192.0.2.7, [2001:db8::7]). $H watch --help|watch|--allow-host|station.example:9731"
    "watch: --allow-host: '*.example' is not a host name or address (station.example, 192.0.2.7, [2001:db8::7]). $H watch --help|watch|--allow-host|a.example|--allow-host|*.example"
    "watch: --allow-host: a value is needed: a name the server may also be reached by (repeatable; by default only its address, and localhost on a loopback address). $H watch --help|watch|--allow-host"
    "watch: 'b.example' is one argument too many. $H watch --help|watch|--allow-host|a.example|b.example"
    "watch: --drive: a value is needed: the instrument's mount point (Linux) or drive letter (Windows); default: look for it. $H watch --help|watch|--drive="
    "watch: --metrics is another name for --listen: give one address. $H watch --help|watch|--listen|127.0.0.1:9731|--metrics|127.0.0.1:9732"
    "watch: 'extra' is one argument too many. $H watch --help|watch|extra"
    "watch: --evry: no such option; did you mean '--every'? $H watch --help|watch|--evry|5"
)
for c in "${cases[@]}"; do
    IFS='|' read -r -a parts <<<"$c"
    want=${parts[0]}
    args=("${parts[@]:1}")
    (cd "$work" && "$cli" "${args[@]}" >"$work/out" 2>"$work/err")
    rc=$?
    [ $rc -eq 2 ] || fail "${args[*]}: exit code $rc, expected 2"
    [ "$(cat "$work/err")" = "$want" ] || fail "${args[*]}: stderr '$(cat "$work/err")', expected '$want'"
    [ -s "$work/out" ] && fail "${args[*]}: wrote to stdout"
done
[ -e "$work/x" ] && fail "a usage error left an output"

# 3. --help-all where there are subcommands, and not where there are none.
for cmd in "" "diary"; do
    "$cli" $cmd --help | grep -q -- '--help-all' || fail "${cmd:-dosilink-cli} --help: no --help-all"
done
for cmd in "diary csv" "diary plot" "diary report" "diary check" "diary repair" "watch"; do
    "$cli" $cmd --help | grep -q -- '--help-all' && fail "$cmd --help: offers --help-all"
done
"$cli" diary --help | grep -q '^  3  written, but parts' || fail "diary --help: no exit codes"
# Every value an option takes is shown in a word, not in CLI11's type
# names ("TEXT:MODE", "UINT:NUMBER").
for cmd in "" "diary" "diary csv" "diary plot" "diary report" "diary check" "diary repair" "diary sample" "watch"; do
    tags=$("$cli" $cmd --help | grep -E '^  -' | grep -oE ' (TEXT|INT|UINT|FLOAT|BOOLEAN|[A-Z]+:(MODE|TIME|NUMBER))( |$)')
    [ -z "$tags" ] || fail "${cmd:-dosilink-cli} --help: shows$(echo $tags | sed 's/^/ /')"
    tags=$("$cli" $cmd --help | grep -E '^  [A-Z]+ ' | grep -oE ' (TEXT|INT|UINT|FLOAT)( |$)')
    [ -z "$tags" ] || fail "${cmd:-dosilink-cli} --help: a positional shows$(echo $tags | sed 's/^/ /')"
done
"$cli" watch --help | grep -q -- '--drive FOLDER ' || fail "watch --help: --drive without FOLDER"
"$cli" diary plot --help | grep -q -- '--mode MODE ' || fail "diary plot --help: --mode without MODE"

# 4. The progress bar, under a pseudo-terminal: not with stdout on that
#    terminal (rows or findings printed there would be torn), drawn with
#    stdout redirected, never with stderr a file.
if command -v script >/dev/null; then
    "$gen" "$work/big.html" 200000 3 mixed 3 || fail "generator"
    head -c -22 "$work/big.html" >"$work/big_cut.html"
    bar() { grep -q '\[#####.*100\.0%' "$1"; }
    for c in "csv:diary csv '$work/big.html'" "check:diary check '$work/big.html'" \
             "repair:diary repair '$work/big_cut.html' -o '$work/fixed.html'" \
             "plot:diary plot '$work/big.html' -o '$work/big.svg'"; do
        name=${c%%:*} args=${c#*:}
        script -qec "'$cli' $args" /dev/null >"$work/tty-same" 2>&1
        bar "$work/tty-same" && fail "$name: a bar with stdout on the same terminal"
        script -qec "'$cli' $args >'$work/stdout-file'" /dev/null >"$work/tty-redirected" 2>&1
        bar "$work/tty-redirected" || fail "$name: no bar with stdout redirected: $(head -c 200 "$work/tty-redirected" | od -c | head -3)"
        script -qec "'$cli' $args >/dev/null 2>'$work/stderr-file'" /dev/null >/dev/null 2>&1
        grep -q '\[#' "$work/stderr-file" && fail "$name: a bar into a file"
    done
    # Printed on the screen, the CSV's rows are whole: no bar between them.
    script -qec "'$cli' diary csv '$work/big.html'" /dev/null >"$work/tty-csv" 2>&1
    [ "$(tr -d '\r' <"$work/tty-csv" | grep -c '^[0-9]*,')" -eq 200000 ] || fail "csv on a terminal: not 200000 whole rows"
else
    echo "note: no script (util-linux): the progress bar cases are skipped"
fi

if [ $failures -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "every command-line convention held"
