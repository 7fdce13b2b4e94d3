#!/usr/bin/env bash
# The report as a phone and a desktop show it: diaries from the program's
# own writer (several days with every mode, one language each, a span asked
# for with --from/--to) and one written by hand with a long unbroken
# description and huge numbers, reported and opened in headless Chromium at
# 360 px and 1280 px by report_page.js. Keeps everything in OUT.
#   report_browser.sh DOSILINK_CLI CLI_DIARY_GEN NODE_MODULES OUT
# Exit 0 passed, 1 failed, 77 no Chromium or no driver here.
set -u
cli=$1
gen=$2
modules=$3
out=$4
[ -x /usr/bin/chromium ] || command -v chromium >/dev/null || { echo "skipped: no chromium"; exit 77; }
[ -d "$modules/puppeteer-core" ] || { echo "skipped: no puppeteer-core in $modules"; exit 77; }
command -v node >/dev/null || { echo "skipped: no node"; exit 77; }
rm -rf "$out"
mkdir -p "$out/shots"
# 150000 rows 2 s apart with a six-hour pause: about four days.
"$gen" "$out/days.html" 150000 3 0 5 || { echo "FAIL: generator"; exit 1; }
"$gen" "$out/en.html" 3000 3 1 5 || { echo "FAIL: generator"; exit 1; }
long=$(printf 'DKS-%.0s0123456789' $(seq 1 150))
{
    printf '%s' '<!DOCTYPE html>
<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1251">
<title>Diary</title></head><body>
<table border="1">
<tr><td>NN</td>
<td>Date</td>
<td>Time</td>
<td>Mode</td>
<td>Value</td>
<td>Unit</td>
<td>Disp.(%)</td></tr>
'
    printf '<tr><td colspan = "7"><p>%s</p></td></tr>\n' "$long"
    printf '<tr align = center><td>1</td><td>22.12.2026</td><td>08:00:00</td><td>Gamma</td><td>0.10</td><td>\xb5Sv/h</td><td>5</td></tr>'
    printf '<tr style="color: #FF0000"><td>2</td><td>22.12.2026</td><td>08:00:02</td><td>Gamma</td><td>%s</td><td>Sv/h</td><td>5</td></tr>' "1$(printf '0%.0s' $(seq 1 290))"
    printf '<tr align = center><td>3</td><td>22.12.2026</td><td>08:00:04</td><td>Gamma</td><td>0.12</td><td>\xb5Sv/h</td><td>5</td></tr>'
    printf '<tr align = center><td>4</td><td>23.12.2026</td><td>08:00:04</td><td>Dose</td><td>123456789.25(99999999 min)</td><td>\xb5Sv</td><td></td></tr>'
    printf '</table></body></html>'
} >"$out/long.html"
fail=0
run() { "$cli" diary report "$@" || { echo "FAIL: report $*"; fail=1; }; }
run "$out/days.html" -o "$out/days-report.html"
run "$out/en.html" -o "$out/en-report.html"
run "$out/long.html" -o "$out/long-report.html"
run "$out/days.html" -o "$out/span-report.html" --from 2026-01-01T12:00 --to 2026-01-03
[ $fail -eq 0 ] || exit 1
NODE_PATH=$modules timeout 240 node "$(dirname "$0")/report_page.js" --shots "$out/shots" \
    "$out/days-report.html:days" "$out/en-report.html:plain" "$out/long-report.html:plain" \
    "$out/span-report.html:days"
