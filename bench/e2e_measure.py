#!/usr/bin/env python3
"""Measures dosilink.exe under Wine against the virtual instrument; prints
figures, asserts nothing:

- the exe's size;
- CPU time over a minute connected and idle (utime + stime of the program's
  Linux process from /proc, as a share of one core; the prefix's wineserver
  separately), and its memory (RSS);
- reaction: from the instrument changing the dose time through its control
  socket to control 1035 showing it, over a few dozen changes at random
  phases of the 700 ms tick (the driver polls every 10 ms).

  bench/e2e_measure.py --win-build DIR [--native-build DIR] [--idle SECONDS] [--changes N]
"""
import argparse
import os
import random
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import bench  # noqa: E402


def cpu_of(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def hms(seconds):
    return "%02d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def measure(b, idle, changes):
    size = os.path.getsize(b.args.exe)
    b.start()
    b.wait_main()
    shown = time.time() - b.app_started
    b.wait_polls(3)
    pid = b.linux_pid()
    servers = b._prefix_pids("wineserver")
    t0, c0 = time.time(), cpu_of(pid)
    s0 = sum(cpu_of(p) for p in servers)
    time.sleep(idle)
    t1, c1 = time.time(), cpu_of(pid)
    s1 = sum(cpu_of(p) for p in servers)
    _, rss = b.proc_stat(pid)
    polls = b.log().count("2")
    gdi = (b.gdi().get("table") or {}).get("total")

    rng = random.Random(1)
    b.set("S", 2)
    b.wait(lambda: b.cursel(1009) == 2, 5, "Dose mode")
    delays = []
    for i in range(changes):
        time.sleep(rng.uniform(0, 0.7))
        seconds = 3600 + 61 * (i + 1)
        start = time.time()
        b.set("a", seconds)
        b.wait_text(1035, hms(seconds), 5)
        delays.append(time.time() - start)
    b.close()
    b.exit_code()

    ms = sorted(d * 1000 for d in delays)
    print("e2e measure: dosilink.exe %d bytes (%.1f KiB)" % (size, size / 1024))
    print("e2e measure: idle %.0f s connected: program CPU %.3f s = %.3f %% of one core; "
          "wineserver %.3f s = %.3f %%; %d status requests" % (
              t1 - t0, c1 - c0, (c1 - c0) / (t1 - t0) * 100, s1 - s0, (s1 - s0) / (t1 - t0) * 100, polls))
    print("e2e measure: start to the dialog shown %.2f s (the Wine process start included)" % shown)
    print("e2e measure: program RSS %.1f MiB, GDI objects in its handle table %s" % (rss / 1048576, gdi))
    print("e2e measure: reaction over %d dose-time changes: median %.0f ms, worst %.0f ms, best %.0f ms "
          "(the floor is one 700 ms tick, less the poller's pick-up of up to 100 ms)" % (
              len(ms), statistics.median(ms), ms[-1], ms[0]))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    bench.add_paths(ap)
    ap.add_argument("--idle", type=float, default=60)
    ap.add_argument("--changes", type=int, default=30)
    args = ap.parse_args()
    bench.fill_paths(args)
    b = bench.Bench(args, "measure", dict(language=1, mode=0), instrument=True)
    try:
        b.setup()
        measure(b, args.idle, args.changes)
    except Exception as e:
        print("e2e measure: could not measure: %s" % e)
        return 1
    finally:
        b.teardown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
