#!/usr/bin/env bash
# dosilink-cli.exe under Wine draws the same chart and writes the same report
# as the native program on the same diaries, byte for byte; its failures keep
# their exit codes.
#   chart_wine.sh NATIVE_CLI CLI_DIARY_GEN WINDOWS_EXE OUT EMULATOR...
set -u
native=$1
gen=$2
exe=$3
out=$4
shift 4
emulator=("$@")
[ -x "$native" ] && [ -x "$gen" ] || { echo "no native build beside this one: skipped"; exit 77; }
rm -rf "$out"
mkdir -p "$out/native" "$out/win"
fail=0
"$gen" "$out/red.html" 3000 3 mixed 11 || exit 1
"$gen" "$out/plain.html" 2000 0 1 12 || exit 1
: >"$out/empty.html"
for d in red plain empty; do cp "$out/$d.html" "$out/win/"; done

# output | subcommand | diary | further arguments
cases=(
    "red.svg|plot|red.html|"
    "plain.svg|plot|plain.html|"
    "dose.svg|plot|red.html|--mode Dose --log"
    "part.svg|plot|red.html|--from 2026-01-01T00:20 --to 2026-01-01T00:40"
    "report.html|report|red.html|"
    "report-en.html|report|plain.html|"
)
for c in "${cases[@]}"; do
    IFS='|' read -r name cmd diary extra <<<"$c"
    # shellcheck disable=SC2086
    "$native" diary "$cmd" "$out/$diary" -o "$out/native/$name" $extra \
        || { echo "FAIL: native $name"; fail=1; continue; }
    # shellcheck disable=SC2086
    "${emulator[@]}" --drive "d:fixed:$out/win" "$exe" diary "$cmd" "d:\\$diary" -o "d:\\$name" $extra \
        >"$out/win-$name.log" 2>&1
    rc=$?
    if [ $rc -ne 0 ]; then echo "FAIL: under Wine $name: exit $rc"; cat "$out/win-$name.log"; fail=1
    elif cmp -s "$out/native/$name" "$out/win/$name"; then echo "ok: $name the same under Wine"
    else echo "FAIL: $name differs under Wine"; diff "$out/native/$name" "$out/win/$name" | head -n 10; fail=1; fi
done
"${emulator[@]}" --drive "d:fixed:$out/win" "$exe" diary plot 'd:\empty.html' -o 'd:\empty.svg' \
    >"$out/win-empty.log" 2>&1
rc=$?
[ $rc -eq 1 ] && echo "ok: an empty file under Wine: exit 1" || { echo "FAIL: empty file under Wine: exit $rc"; fail=1; }
[ $fail -eq 0 ] && echo "Wine chart check passed"
exit $fail
