#!/usr/bin/env bash
# Opens a sample diary in headless Chromium and checks what a reader sees:
# the Windows-1251 text decoded right (Cyrillic, the micro sign, the Alpha
# unit from its character references), the title's markup shown as text, and
# the red row drawn red. Keeps the page, the DOM and a screenshot in OUT.
#   diary_browser.sh DIARY_SAMPLE OUT
set -u
sample=$1
out=$2
chromium=/usr/bin/chromium
convert=/usr/bin/convert   # the real ImageMagick, whatever else is on PATH
[ -x "$chromium" ] || { echo "no $chromium: skipped"; exit 77; }
[ -x "$convert" ] || { echo "no $convert: skipped"; exit 77; }
rm -rf "$out"
mkdir -p "$out"
"$sample" "$out/diary.html" || { echo "FAIL: could not write the sample diary"; exit 1; }

profile=$(mktemp -d "$out/profile.XXXXXX")
flags=(--headless --disable-gpu --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$profile")
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
url="file://$out/diary.html"
timeout 90 "$chromium" "${flags[@]}" --dump-dom "$url" >"$out/dom.html" 2>"$out/chromium-dom.log"
timeout 90 "$chromium" "${flags[@]}" --screenshot="$out/diary.png" --window-size=900,400 "$url" \
    >/dev/null 2>"$out/chromium-shot.log"
rm -rf "$profile"

fail=0
check() {  # check DESCRIPTION grep-args...
    local what=$1; shift
    if grep -q "$@" "$out/dom.html"; then echo "ok: $what"; else echo "FAIL: $what"; fail=1; fi
}
check "Russian unit decoded" -F "мкЗв/ч"
check "micro sign decoded" -F "µSv/h"
check "Alpha unit from its references" -F "1/min·cm²"
check "Russian Alpha unit" -F "1/мин·см²"
check "Russian column of a Russian row" -F "Гамма"
check "title markup shown as text" -F "VRX &lt;b&gt;test&lt;/b&gt; &amp; co"
check "red row 3" -E '<tr style="color: ?#FF0000;?"><td>3</td>'
if grep -q '<b>test' "$out/dom.html"; then echo "FAIL: title became markup"; fail=1; fi
[ "$(grep -o -E '<tr style="color' "$out/dom.html" | wc -l)" -eq 1 ] || { echo "FAIL: not exactly one red row"; fail=1; }

if [ ! -s "$out/diary.png" ]; then
    echo "FAIL: no screenshot"; exit 1
fi
# Red pixels (strong red, little green and blue): there must be some, and
# all within one row's height, the red row's.
"$convert" "$out/diary.png" -depth 8 txt:- | awk -F'[(,):]+' '
    NR > 1 { r = $4; g = $5; b = $6
             if (r >= 180 && g <= 90 && b <= 90) { n++; if (!seen || $2 < lo) lo = $2; if (!seen || $2 > hi) hi = $2; seen = 1; x = $1; y = $2 } }
    END { printf "red pixels: %d, rows %d..%d, one at %d,%d\n", n, lo, hi, x, y
          exit !(n >= 20 && hi - lo <= 30) }' || { echo "FAIL: the red row is not drawn red (or more is red)"; fail=1; }
[ $fail -eq 0 ] && echo "browser check passed; screenshot: $out/diary.png"
exit $fail
