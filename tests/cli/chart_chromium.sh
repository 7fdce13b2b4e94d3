#!/usr/bin/env bash
# The chart and the report as a real browser shows them: headless Chromium
# renders the SVG of a diary with red rows, of one without, and the report
# page; the screenshots must hold the line's colour, the red markers exactly
# when the diary has red rows, and the report's chart. Keeps everything in OUT.
#   chart_chromium.sh DOSILINK_CLI CLI_DIARY_GEN OUT
set -u
cli=$1
gen=$2
out=$3
chromium=/usr/bin/chromium
convert=/usr/bin/convert   # the real ImageMagick, whatever else is on PATH
[ -x "$chromium" ] || { echo "no $chromium: skipped"; exit 77; }
[ -x "$convert" ] || { echo "no $convert: skipped"; exit 77; }
rm -rf "$out"
mkdir -p "$out"
fail=0
"$gen" "$out/red.html" 3000 3 mixed 7 || { echo "FAIL: generator"; exit 1; }
"$gen" "$out/plain.html" 3000 0 1 7 || { echo "FAIL: generator"; exit 1; }
for d in red plain; do
    "$cli" diary plot "$out/$d.html" -o "$out/$d.svg" || { echo "FAIL: plot $d"; fail=1; }
done
"$cli" diary report "$out/red.html" -o "$out/report.html" || { echo "FAIL: report"; fail=1; }
[ $fail -eq 0 ] || exit 1

profile=$(mktemp -d "$out/profile.XXXXXX")
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$profile")
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
shot() {  # shot NAME FILE WIDTH HEIGHT
    timeout 90 "$chromium" "${flags[@]}" --screenshot="$out/$1.png" --window-size="$3,$4" \
        "file://$2" >/dev/null 2>"$out/chromium-$1.log"
    [ -s "$out/$1.png" ] || { echo "FAIL: no screenshot of $1"; fail=1; }
}
shot red "$out/red.svg" 960 480
shot plain "$out/plain.svg" 960 480
shot report "$out/report.html" 1100 1800
timeout 90 "$chromium" "${flags[@]}" --dump-dom "file://$out/report.html" >"$out/report-dom.html" \
    2>"$out/chromium-dom.log"
rm -rf "$profile"
[ $fail -eq 0 ] || exit 1

# Pixels near the line's colour (#1f5fbf) and strong red (#e00000).
count() {  # count PNG -> "LINE RED"
    "$convert" "$1" -depth 8 txt:- | awk -F'[(,):]+' '
        NR > 1 { r = $4; g = $5; b = $6
                 if (r < 70 && g > 60 && g < 130 && b > 150 && b < 230) line++
                 if (r >= 180 && g <= 60 && b <= 60) red++ }
        END { printf "%d %d\n", line, red }'
}
expect() {  # expect WHAT CONDITION
    if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1 ($2)"; fail=1; fi
}
read -r line red < <(count "$out/red.png")
echo "red.svg: line pixels $line, red pixels $red"
expect "the line is drawn" "[ $line -ge 500 ]"
expect "red markers for red rows" "[ $red -ge 100 ]"
read -r line red < <(count "$out/plain.png")
echo "plain.svg: line pixels $line, red pixels $red"
expect "the line is drawn without red rows" "[ $line -ge 500 ]"
expect "no red without red rows" "[ $red -eq 0 ]"
read -r line red < <(count "$out/report.png")
echo "report.html: line pixels $line, red pixels $red"
expect "the report shows its chart" "[ $line -ge 500 ] && [ $red -ge 20 ]"
dom=$out/report-dom.html
expect "the report holds an inline svg" "grep -q '<svg' '$dom'"
expect "the report's mode table" "grep -q 'id=\"modes\"' '$dom'"
expect "the report is in the head's language (Russian)" "grep -q 'Отчёт по журналу' '$dom'"
expect "the instrument escaped, not markup" "grep -qF 'DKS-TEST &lt;1&gt; No. 00123' '$dom'"
expect "no external resources" "! grep -Eq '(src|href)=|url\\(|@import' '$out/report.html'"
[ $fail -eq 0 ] && echo "chart browser check passed; screenshots in $out"
exit $fail
