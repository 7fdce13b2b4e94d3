#!/usr/bin/env bash
# diary plot and diary report from the outside: exit codes and one-line
# messages for bad arguments and bad files, never overwriting the diary,
# well-formed output, the time filter, absurd values, everything from the
# file escaped, and the progress bar only on a terminal.
#   chart_cli.sh DOSILINK_CLI CLI_DIARY_GEN OUT
set -u
cli=$1
gen=$2
out=$3
rm -rf "$out"
mkdir -p "$out"
fail=0
py=/usr/bin/python3
[ -x "$py" ] || py=python3
ok() { echo "ok: $1"; }
bad() { echo "FAIL: $1"; fail=1; }

"$gen" "$out/d.html" 2000 3 mixed 3 || { echo "FAIL: generator"; exit 1; }
cp "$out/d.html" "$out/d.orig"
: >"$out/empty.html"
head -c 100000 /dev/urandom >"$out/garbage.html"
truncate -s 1T "$out/sparse.html"
mkdir -p "$out/folder.html"

# expect_rc WANT_RC NAME ARGS... : the exit code, and a failure says one line.
expect_rc() {
    local want=$1 name=$2; shift 2
    "$cli" "$@" >"$out/stdout" 2>"$out/stderr"
    local rc=$?
    local lines
    lines=$(wc -l <"$out/stderr")
    if [ "$rc" -ne "$want" ]; then bad "$name: exit $rc, not $want ($(head -c 300 "$out/stderr"))"
    elif [ "$want" -ne 0 ] && [ "$lines" -ne 1 ]; then bad "$name: $lines lines on stderr, not one"
    else ok "$name (exit $rc)"; fi
}
for cmd in plot report; do
    o="$out/x.$cmd"; [ $cmd = plot ] && o="$out/x.svg"
    expect_rc 1 "$cmd of a missing file" diary $cmd "$out/none.html" -o "$o"
    expect_rc 1 "$cmd of a folder" diary $cmd "$out/folder.html" -o "$o"
    expect_rc 1 "$cmd of an empty file" diary $cmd "$out/empty.html" -o "$o"
    expect_rc 1 "$cmd of binary garbage" diary $cmd "$out/garbage.html" -o "$o"
    expect_rc 1 "$cmd of a 1 TB sparse file" diary $cmd "$out/sparse.html" -o "$o"
    expect_rc 2 "$cmd onto the diary itself" diary $cmd "$out/d.html" -o "$out/d.html"
    expect_rc 2 "$cmd onto the diary by another name" diary $cmd "$out/d.html" -o "$out/../$(basename "$out")/d.html"
    expect_rc 1 "$cmd into a missing folder" diary $cmd "$out/d.html" -o "$out/no/such/${o##*/}"
    expect_rc 2 "$cmd without -o" diary $cmd "$out/d.html"
    [ -e "$o" ] && bad "$cmd: a failed run left $o"
done
cp "$out/d.html" "$out/d-diary.svg"
expect_rc 2 "plot onto the diary itself, named .svg" diary plot "$out/d-diary.svg" -o "$out/d-diary.svg"
grep -q "diary itself" "$out/stderr" && ok "plot onto the diary: says so" || bad "plot onto the diary: $(cat "$out/stderr")"
cmp -s "$out/d-diary.svg" "$out/d.orig" || bad "plot onto the diary named .svg changed it"

# A chart is written only under an SVG name; the refusal says how to make a PNG,
# and what it says works.
for name in chart.png chart.PNG chart report.html chart.svg.png; do
    expect_rc 2 "plot -o $name" diary plot "$out/d.html" -o "$out/$name"
    [ -e "$out/$name" ] && bad "plot -o $name wrote it"
    grep -q "^diary plot: --output: '.*$name' does not end in .svg: .*rsvg-convert .* See dosilink-cli diary plot --help$" \
        "$out/stderr" && ok "plot -o $name: says why and how to make a PNG" || bad "plot -o $name: $(cat "$out/stderr")"
done
expect_rc 0 "plot -o CHART.SVG" diary plot "$out/d.html" -o "$out/CHART.SVG"
expect_rc 2 "plot -o chart.png, again" diary plot "$out/d.html" -o "$out/chart.png"
convert_cmd=$(sed -n 's/.*convert it with \(rsvg-convert [^ ]* -o [^ ]*\.png\)\..*/\1/p' "$out/stderr")
if command -v rsvg-convert >/dev/null; then
    expect_rc 0 "plot -o the .svg the refusal names" diary plot "$out/d.html" -o "$out/chart.svg"
    $convert_cmd && [ "$(head -c 8 "$out/chart.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] \
        && ok "the refusal's rsvg-convert command makes a PNG" || bad "'$convert_cmd' made no PNG"
else
    echo "note: rsvg-convert not installed (scripts/setup installs it); the suggested command not run"
fi

cmp -s "$out/d.html" "$out/d.orig" && ok "the diary is unchanged" || bad "the diary was changed"
expect_rc 2 "an unknown mode" diary plot "$out/d.html" -o "$out/x.svg" --mode Delta
expect_rc 2 "--log with --linear" diary plot "$out/d.html" -o "$out/x.svg" --log --linear
expect_rc 2 "a bad --from" diary plot "$out/d.html" -o "$out/x.svg" --from 2026-02-30
expect_rc 2 "--to before --from" diary plot "$out/d.html" -o "$out/x.svg" --from 2026-01-02 --to 2026-01-01

# well_formed FILE: parses as XML (the SVG, and the report, which is XHTML-clean).
well_formed() {
    "$py" -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' "$1" 2>"$out/xml.err"
}
for mode in Gamma Scan Dose Alpha Beta 1 гамма; do
    expect_rc 0 "plot --mode $mode" diary plot "$out/d.html" -o "$out/$mode.svg" --mode "$mode"
    well_formed "$out/$mode.svg" && ok "$mode.svg is well-formed XML" || bad "$mode.svg: $(cat "$out/xml.err")"
done
cmp -s "$out/Gamma.svg" "$out/1.svg" && cmp -s "$out/Gamma.svg" "$out/гамма.svg" \
    && ok "mode names in any form" || bad "--mode 1 / гамма differ from Gamma"
grep -q '<polyline' "$out/Gamma.svg" && ok "a line" || bad "no line"

# The chart's size and title.
expect_rc 2 "a --width below the bounds" diary plot "$out/d.html" -o "$out/x.svg" --width 100
grep -qxF "diary plot: --width: '100' is not a width in pixels (320 to 10000). See dosilink-cli diary plot --help" "$out/stderr" \
    && ok "--width says its bounds" || bad "--width message: $(cat "$out/stderr")"
expect_rc 2 "a --height that is not a number" diary plot "$out/d.html" -o "$out/x.svg" --height tall
grep -qxF "diary plot: --height: 'tall' is not a height in pixels (200 to 5000). See dosilink-cli diary plot --help" "$out/stderr" \
    && ok "--height says its bounds" || bad "--height message: $(cat "$out/stderr")"
[ -e "$out/x.svg" ] && bad "a refused size left x.svg"
expect_rc 0 "--width/--height/--title" diary plot "$out/d.html" -o "$out/sized.svg" \
    --width 1280 --height 600 --title 'Shelf <A> & "B"'
grep -qF 'width="1280" height="600" viewBox="0 0 1280 600"' "$out/sized.svg" \
    && ok "the size asked, with its viewBox" || bad "sized.svg: no 1280x600 viewBox"
grep -qF '<title>Shelf &lt;A&gt; &amp; &quot;B&quot;</title>' "$out/sized.svg" && ! grep -q 'DKS-TEST' "$out/sized.svg" \
    && ok "--title replaces the instrument, escaped" || bad "sized.svg: the title"
well_formed "$out/sized.svg" && ok "sized.svg is well-formed XML" || bad "sized.svg: $(cat "$out/xml.err")"
grep -qF 'viewBox="0 0 960 480"' "$out/Gamma.svg" && ok "960x480 by default" || bad "Gamma.svg: not 960x480"

# The time filter: the generator starts at 2026-01-01T00:00:02, a row each 2 s.
expect_rc 0 "plot --from/--to" diary plot "$out/d.html" -o "$out/part.svg" --from 2026-01-01T00:10 --to 2026-01-01T00:20
grep -q '>00:10<' "$out/part.svg" && grep -q '>00:20<' "$out/part.svg" && ! grep -q '>00:30<' "$out/part.svg" \
    && ok "the axis follows --from/--to" || bad "the axis does not follow --from/--to"
expect_rc 0 "plot of a span without records" diary plot "$out/d.html" -o "$out/none.svg" --from 2030-01-01
grep -q 'No records\|Нет записей' "$out/none.svg" && ok "says there are no records" || bad "no 'no records' text"
grep -q 'no Gamma records' "$out/stderr" && ok "and says so on stderr" || bad "nothing said on stderr"

# Absurd values and hostile texts, in a diary written by hand.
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
<tr><td colspan = "7"><p>X &lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt; &amp;amp; &#1;</p></td></tr>
' >"$out/odd.html"
{
    printf '<tr align = center><td>1</td><td>22.12.2026</td><td>08:00:00</td><td>Gamma</td><td>0.10</td><td>\xb5Sv/h</td><td>5</td></tr>'
    printf '<tr style="color: #FF0000"><td>2</td><td>22.12.2026</td><td>08:00:02</td><td>Gamma</td><td>%s</td><td>Sv/h</td><td>5</td></tr>' "1$(printf '0%.0s' $(seq 1 290))"
    printf '<tr align = center><td>3</td><td>22.12.2026</td><td>08:00:04</td><td>Gamma</td><td>nan</td><td>\xb5Sv/h</td><td>5</td></tr>'
    printf '<tr align = center><td>4</td><td>22.12.2026</td><td>08:00:06</td><td>Gamma</td><td>inf</td><td>\xb5Sv/h</td><td>5</td></tr>'
    printf '<tr align = center><td>5</td><td>22.12.2026</td><td>08:00:08</td><td>Gamma</td><td>0.00</td><td>\xb5Sv/h</td><td>5</td></tr>'
    printf '</table></body></html>'
} >>"$out/odd.html"
expect_rc 0 "plot of absurd values" diary plot "$out/odd.html" -o "$out/odd.svg"
well_formed "$out/odd.svg" && ok "odd.svg is well-formed" || bad "odd.svg: $(cat "$out/xml.err")"
grep -q 'logarithmic scale' "$out/odd.svg" && grep -q 'values ≤ 0' "$out/odd.svg" \
    && ok "log axis, the zero on its edge" || bad "no log axis or no note on the zero"
grep -qi 'nan\|inf"' "$out/odd.svg" && bad "nan or inf in the SVG" || ok "no nan or inf coordinates"
expect_rc 0 "report of absurd values" diary report "$out/odd.html" -o "$out/odd-report.html"
well_formed "$out/odd-report.html" && ok "the report is well-formed" || bad "odd-report.html: $(cat "$out/xml.err")"
grep -q '<script\|</title><' "$out/odd-report.html" && bad "text from the diary became markup" \
    || ok "the description stays text"
grep -qF '&lt;script&gt;alert(1)&lt;/script&gt; &amp;amp;' "$out/odd-report.html" \
    && ok "the description escaped once, as read" || bad "the description is not shown as read"
grep -q '>Gamma</td><td class="n"[^>]*>5</td>.*>1e+296<' "$out/odd-report.html" \
    && grep -q '<td class="n"[^>]*>2</td><td colspan="10">without a numeric value' "$out/odd-report.html" \
    && ok "5 Gamma records, 2 without a number, the huge one the maximum" || bad "Gamma figures"

# The report of the generated diary: its language and a chart per mode.
expect_rc 0 "report" diary report "$out/d.html" -o "$out/report.html"
well_formed "$out/report.html" && ok "report.html is well-formed" || bad "report.html: $(cat "$out/xml.err")"
# Five charts, each drawn for a desktop and for a phone.
[ "$(grep -c '<figure id="chart-' "$out/report.html")" -eq 5 ] && [ "$(grep -c '<svg' "$out/report.html")" -eq 10 ] \
    && ok "five charts" || bad "not five charts"
"$gen" "$out/en.html" 500 3 1 3
expect_rc 0 "report in English" diary report "$out/en.html" -o "$out/en-report.html"
grep -q 'Diary report' "$out/en-report.html" && grep -q 'lang="en"' "$out/en-report.html" \
    && ok "English texts" || bad "not English"

# The progress bar: on a terminal only (and one stdout is not on).
"$gen" "$out/big.html" 200000 3 mixed 3
"$cli" diary plot "$out/big.html" -o "$out/big.svg" 2>"$out/bar-file"
[ ! -s "$out/bar-file" ] && ok "no bar when stderr is a file" || bad "output on a non-terminal stderr"
if command -v script >/dev/null; then
    script -qec "'$cli' diary report '$out/big.html' -o '$out/big-report.html' >/dev/null" /dev/null >"$out/bar-tty" 2>&1
    grep -q '\[#####.*100.0%' "$out/bar-tty" && ok "a bar on a terminal" || bad "no bar on a terminal: $(head -c 200 "$out/bar-tty" | od -c | head -3)"
fi
[ $fail -eq 0 ] && echo "chart command checks passed"
exit $fail
