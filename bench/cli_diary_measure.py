#!/usr/bin/env python3
"""The diary subcommands on a 1,000,000-row diary written by the program's own
row writer (mixed modes, both languages, 3 % red rows): time and peak memory
of `diary csv` against `wc -l` on the same file (reading the bytes once) and
against pandas' read_html, of `diary csv -o` against copying the diary and
syncing the copy in the same folder (`cat` and `sync`: its job's floor), and of `diary check`, `diary plot` and `diary
report`; and, where valgrind is, the instructions `diary csv` and `diary
check` spend per row (callgrind: the same on every run, unlike the times).
Prints figures and ratios; asserts nothing.

    cli_diary_measure.py DOSILINK_CLI CLI_DIARY_GEN CLI_DIARY_PEAK WORK_DIR [ROWS]
"""
import os
import re
import shutil
import subprocess
import sys
import time

PEAK = None                          # cli_diary_peak, from the command line
PANDAS_PYTHON = "/usr/bin/python3"  # Debian's, where python3-pandas lives
PANDAS_ROWS = 20000                 # read_html is run on a slice of this many rows


def run(argv):
    """Runs argv once through the peak launcher: (seconds, peak resident MB, exit code)."""
    proc = subprocess.run([PEAK] + argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    err = proc.stderr.decode(errors="replace").strip()
    if err:
        print(f"    ({os.path.basename(argv[0])} said: {err.splitlines()[0][:160]})")
    seconds, peak_kb, rc = proc.stdout.decode().split()
    return float(seconds), int(peak_kb) / 1024.0, int(rc)


def best_of(argv, times=3):
    runs = [run(argv) for _ in range(times)]
    seconds = min(r[0] for r in runs)
    peak = max(r[1] for r in runs)
    return seconds, peak, runs[-1][2]


def instructions(argv):
    """Instructions argv executes under callgrind, or None."""
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    found = re.search(rb"refs:\s+([\d,]+)", proc.stderr)
    return int(found.group(1).replace(b",", b"")) if found else None


def per_row(cli, gen, work, rows=100000):
    """Instructions per row of csv and check: a diary of rows rows less one of
    a single row, over the rows between them."""
    if shutil.which("valgrind") is None:
        print("instructions per row: no valgrind; skipped")
        return
    big, one = os.path.join(work, f"diary-{rows}.html"), os.path.join(work, "diary-1.html")
    subprocess.run([gen, big, str(rows), "3", "mixed", "1"], check=True)
    subprocess.run([gen, one, "1", "3", "mixed", "1"], check=True)
    print(f"instructions per row (callgrind, {rows} rows less 1):")
    for name in ("csv", "check"):
        a, b = instructions([cli, "diary", name, big]), instructions([cli, "diary", name, one])
        if a is None or b is None:
            print(f"  diary {name}: callgrind gave no count")
        else:
            print(f"  diary {name:6s} {(a - b) / (rows - 1):8.0f}")


def main():
    global PEAK
    if len(sys.argv) < 5:
        print(__doc__)
        return 2
    cli, gen, PEAK, work = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    rows = int(sys.argv[5]) if len(sys.argv) > 5 else 1000000
    os.makedirs(work, exist_ok=True)
    diary = os.path.join(work, "diary-1m.html")
    start = time.perf_counter()
    subprocess.run([gen, diary, str(rows), "3", "mixed", "1"], check=True)
    size = os.path.getsize(diary)
    print(f"diary: {rows} rows, {size / 1e6:.1f} MB, written in {time.perf_counter() - start:.2f} s")
    # Warm the page cache so every reader starts alike.
    run(["cat", diary])

    results = {}
    for name, argv in [
        ("wc -l", ["wc", "-l", diary]),
        ("diary csv", [cli, "diary", "csv", diary]),
        # The floor of csv -o's job: the diary read and a file of its size
        # put durably in the same folder.
        ("cat, sync", ["sh", "-c", 'cat "$1" >"$2" && sync "$2"', "sh", diary, os.path.join(work, "copy.html")]),
        ("diary csv -o", [cli, "diary", "csv", diary, "-o", os.path.join(work, "out.csv")]),
        ("diary check", [cli, "diary", "check", diary]),
        ("diary plot", [cli, "diary", "plot", diary, "-o", os.path.join(work, "chart.svg")]),
        ("diary report", [cli, "diary", "report", diary, "-o", os.path.join(work, "report.html")]),
    ]:
        seconds, peak, rc = best_of(argv)
        results[name] = seconds
        print(f"{name:14s} {seconds:8.3f} s  peak {peak:7.1f} MB  exit {rc}  "
              f"({size / 1e6 / seconds:7.1f} MB/s, best of 3)")

    # pandas on a slice (a million rows would take minutes and gigabytes),
    # then scaled to the whole diary by rows.
    if os.access(PANDAS_PYTHON, os.X_OK):
        small = os.path.join(work, f"diary-{PANDAS_ROWS}.html")
        subprocess.run([gen, small, str(PANDAS_ROWS), "3", "mixed", "1"], check=True)
        inner = ("import sys, time, pandas\n"
                 "t = time.perf_counter()\n"
                 "tables = pandas.read_html(sys.argv[1], encoding='cp1251')\n"
                 "print(time.perf_counter() - t, len(tables[0]))\n")
        proc = subprocess.run([PEAK, PANDAS_PYTHON, "-c", inner, small], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        # The launcher sends the inner figures to /dev/null; run again for them.
        inner_out = subprocess.run([PANDAS_PYTHON, "-c", inner, small], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        out = inner_out.stdout.decode().split()
        err = inner_out.stderr.decode(errors="replace").strip()
        launcher = proc.stdout.decode().split()
        if inner_out.returncode == 0 and len(out) == 2 and len(launcher) == 3:
            seconds = float(out[0])
            scaled = seconds * rows / PANDAS_ROWS
            results["read_html"] = scaled
            print(f"{'read_html':14s} {seconds:8.3f} s on {PANDAS_ROWS} rows ({out[1]} table rows), "
                  f"peak {int(launcher[1]) / 1024:7.1f} MB; scaled by rows to {rows}: {scaled:.1f} s "
                  f"(extrapolated, not measured)")
        else:
            print(f"read_html: failed ({err.splitlines()[-1] if err else 'no output'})")
    else:
        print(f"read_html: no {PANDAS_PYTHON}; skipped")

    csv = results["diary csv"]
    print("ratios (goals in brackets):")
    print(f"  csv / wc -l      {csv / results['wc -l']:8.2f}   [at most 4]")
    print(f"  csv -o / cat, sync {results['diary csv -o'] / results['cat, sync']:6.2f}   [at most 1.5]")
    if "read_html" in results:
        print(f"  read_html / csv  {results['read_html'] / csv:8.1f}   [at least 100; read_html extrapolated]")
    print(f"  plot / csv       {results['diary plot'] / csv:8.2f}   [at most 2]")
    print(f"  report / csv     {results['diary report'] / csv:8.2f}   [at most 2]")
    print(f"  check / csv      {results['diary check'] / csv:8.2f}")
    print("  peak memory goal: under 64 MB each")
    per_row(cli, gen, work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
