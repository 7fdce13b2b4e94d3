#!/usr/bin/env python3
# The chart of a 1,000,000-row diary as headless Chromium draws it, at the
# default size and at two others: in every sampled pixel column of the plot
# the median line is there, the light band is there around it, and the line
# lies within the band's vertical extent; the line sits at the diary's
# typical level (read back through the axis' own ticks), not at an extreme;
# the red markers are drawn. One diary, generated once.
#   chart_median_chromium.py DOSILINK_CLI CLI_DIARY_GEN OUT
# Exit 0 when every check held, 1 otherwise, 77 without Chromium or
# ImageMagick.
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

cli, gen, out = sys.argv[1:4]
CHROMIUM = "/usr/bin/chromium"
CONVERT = "/usr/bin/convert"  # the real ImageMagick, whatever else is on PATH
if not (os.access(CHROMIUM, os.X_OK) and os.access(CONVERT, os.X_OK)):
    print("no chromium or convert: skipped")
    sys.exit(77)
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
failures = 0


def check(ok, what, detail=""):
    global failures
    print(("ok   " if ok else "FAIL ") + what + ("" if ok or not detail else "  (" + detail + ")"))
    if not ok:
        failures += 1
    return ok


# The colours the chart uses (chart_svg.h), with room for anti-aliasing.
def is_line(r, g, b):
    return r < 70 and 60 < g < 130 and 150 < b < 230


def is_band(r, g, b):
    return abs(r - 0xbc) <= 14 and abs(g - 0xd0) <= 14 and abs(b - 0xf0) <= 14


def is_red(r, g, b):
    return r >= 180 and g <= 60 and b <= 60


diary = os.path.join(out, "diary.html")
started = time.monotonic()
subprocess.run([gen, diary, "1000000", "3", "mixed", "1"], check=True)
print(f"1,000,000 rows generated in {time.monotonic() - started:.1f} s")

SUPERSCRIPT = str.maketrans("⁰¹²³⁴⁵⁶⁷⁸⁹⁻", "0123456789-")

sizes = [("default", 960, 480, []),
         ("wide", 1600, 700, ["--width", "1600", "--height", "700", "--title", "Field <log> & \"co\""]),
         ("small", 400, 260, ["--width", "400", "--height", "260"])]
profile = tempfile.mkdtemp(prefix="profile.", dir=out)
flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--user-data-dir=" + profile]
if os.geteuid() == 0:
    flags.append("--no-sandbox")

for name, w, h, extra in sizes:
    svg_path = os.path.join(out, name + ".svg")
    started = time.monotonic()
    rc = subprocess.run([cli, "diary", "plot", diary, "-o", svg_path] + extra).returncode
    print(f"{name}: plot in {time.monotonic() - started:.2f} s")
    if not check(rc == 0, f"{name}: plot exits 0", f"exit {rc}"):
        continue
    svg = open(svg_path, encoding="utf-8").read()
    check(f'width="{w}" height="{h}" viewBox="0 0 {w} {h}"' in svg, f"{name}: its size and viewBox")
    if extra and "--title" in extra:
        check("<title>Field &lt;log&gt; &amp; &quot;co&quot;</title>" in svg, f"{name}: the title asked, escaped")
    frame = re.search(r'<rect x="([\d.]+)" y="([\d.]+)" width="([\d.]+)" height="([\d.]+)" fill="none"', svg)
    ticks = [(float(m.group(1)), m.group(2)) for m in
             re.finditer(r'<text x="[\d.]+" y="([\d.]+)" text-anchor="end">(10[⁰¹²³⁴⁵⁶⁷⁸⁹⁻]+)</text>', svg)]
    if not check(frame is not None and len(ticks) >= 2, f"{name}: a plot frame and a logarithmic axis"):
        continue
    left, top, width, height = (float(v) for v in frame.groups())
    png = os.path.join(out, name + ".png")
    subprocess.run([CHROMIUM] + flags + ["--screenshot=" + png, f"--window-size={w},{h}", "file://" + svg_path],
                   stdout=subprocess.DEVNULL, stderr=open(os.path.join(out, f"chromium-{name}.log"), "w"),
                   timeout=90)
    if not check(os.path.exists(png) and os.path.getsize(png) > 0, f"{name}: a screenshot"):
        continue
    rgb = subprocess.run([CONVERT, png, "-depth", "8", "rgb:-"], check=True, stdout=subprocess.PIPE).stdout
    if not check(len(rgb) == w * h * 3, f"{name}: a {w}x{h} picture", f"{len(rgb)} bytes"):
        continue

    def px(x, y):
        i = (y * w + x) * 3
        return rgb[i], rgb[i + 1], rgb[i + 2]

    # A tick's label stands 4 px below its value's height (chart_svg.cpp).
    (y_a, e_a), (y_b, e_b) = ticks[0], ticks[-1]
    e_a, e_b = int(e_a.translate(SUPERSCRIPT)[2:]), int(e_b.translate(SUPERSCRIPT)[2:])
    y_a, y_b = y_a - 4, y_b - 4

    def value_at(y):
        return 10 ** (e_a + (y_a - y) / (y_a - y_b) * (e_b - e_a))

    sampled = with_line = inside = banded = around = 0
    line_values = []
    worst = ""
    red = 0
    x0, x1 = int(left) + 3, int(left + width) - 3
    y0, y1 = int(top) + 2, int(top + height) - 1
    for x in range(x0, x1, 3):
        sampled += 1
        line_y = [y for y in range(y0, y1) if is_line(*px(x, y))]
        band_y = [y for y in range(y0, y1) if is_band(*px(x, y))]
        red += sum(1 for y in range(y0, y1) if is_red(*px(x, y)))
        if not line_y:
            continue
        with_line += 1
        # The line's middle row in this column: the median's height.
        mid = line_y[len(line_y) // 2]
        line_values.append(value_at(mid))
        if band_y:
            banded += 1
            # The line's middle is the median, never beyond the extremes; the
            # 2 px stroke and its anti-aliased edge may cover the band's last
            # rows: 3 px of slack.
            if min(band_y) - 3 <= mid <= max(band_y) + 3:
                inside += 1
            elif not worst:
                worst = f"x={x}: line {min(line_y)}..{max(line_y)}, band {min(band_y)}..{max(band_y)}"
            # Told apart: the band shows beyond the line, not hidden under it.
            if min(band_y) <= min(line_y) - 3 or max(band_y) >= max(line_y) + 3:
                around += 1
    print(f"{name}: {sampled} columns sampled, {with_line} with the line, {banded} of those with the band, "
          f"{inside} with the line inside it, {around} with the band showing beyond the line, red pixels {red}")
    # The diary pauses ten times for six hours: those columns are empty.
    check(with_line >= 0.75 * sampled, f"{name}: the median line drawn across the plot",
          f"{with_line} of {sampled}")
    check(banded >= 0.95 * with_line, f"{name}: the band around the line", f"{banded} of {with_line}")
    check(inside == with_line, f"{name}: the line within the band's vertical extent", worst)
    check(around >= 0.9 * with_line, f"{name}: the band seen beyond the line", f"{around} of {with_line}")
    line_values.sort()
    typical = line_values[len(line_values) // 2] if line_values else 0
    print(f"{name}: the line's typical level reads {typical:.3f} µSv/h")
    # Gamma here: 0.12 µSv/h, a 30 % daily swing, ±20 % noise; the band
    # reaches 10 µSv/h and beyond.
    check(0.09 <= typical <= 0.2, f"{name}: the line at the typical level, not at the extremes",
          f"{typical:.3f}")
    check(red >= 50, f"{name}: red markers drawn", str(red))

shutil.rmtree(profile, ignore_errors=True)
print("median chart check passed" if failures == 0 else f"{failures} checks failed; pictures in {out}")
sys.exit(1 if failures else 0)
