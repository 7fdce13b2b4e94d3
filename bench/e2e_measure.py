#!/usr/bin/env python3
"""Measures dosilink.exe under Wine against the virtual instrument; prints
figures, asserts nothing:

- the shipped exe's size, and its debug file's (NAME.exe.debug beside it);
- CPU time over a minute connected and idle (utime + stime of the program's
  Linux process from /proc, as a share of one core; the prefix's wineserver
  separately), and its memory (RSS);
- the same for two baselines, each run in the same prefix once the program
  has ended, and the program's figures as a ratio of each: an empty dialog
  with the same 700 ms timer (baseline_dialog.exe, built beside the exe),
  the least any program of its kind costs under this Wine; and that dialog
  making the program's status exchange with the same instrument at every
  tick (baseline_exchange.exe: the status command to ZATA.TXT, 512 bytes of
  DATA.TXT, uncached), the least a program that follows the instrument
  costs, so that ratio is what the program adds over the exchange;
- reaction: from the instrument changing the dose time through its control
  socket to control 1035 showing it, over a few dozen changes at random
  phases of the 700 ms tick (the driver polls every 10 ms).

  bench/e2e_measure.py --win-build DIR [--native-build DIR] [--idle SECONDS] [--changes N]
                       [--baseline EXE] [--exchange-baseline EXE]
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import bench  # noqa: E402
# The threads' run time in nanoseconds (schedstat): the 10 ms clock ticks of
# /proc/PID/stat are too coarse for the baseline's few milliseconds.
from proc_readings import run_seconds as cpu_of  # noqa: E402  (scripts/lib, put on the path by bench)


def hms(seconds):
    return "%02d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def idle_cost(b, pid, idle):
    """(seconds measured, the process's CPU s, the wineserver's CPU s, RSS bytes) over idle seconds."""
    servers = b._prefix_pids("wineserver")
    t0, c0 = time.time(), cpu_of(pid)
    s0 = sum(cpu_of(p) for p in servers)
    time.sleep(idle)
    t1, c1 = time.time(), cpu_of(pid)
    s1 = sum(cpu_of(p) for p in servers)
    _, rss = b.proc_stat(pid)
    return t1 - t0, c1 - c0, s1 - s0, rss


def share(cpu, seconds):
    return cpu / seconds * 100


def ratio(a, b):
    return "%.1f x" % (a / b) if b > 0 else "- (the baseline's is 0)"


def measure_baseline(b, exe, idle, *args):
    """A baseline dialog in the program's prefix, with the driver beside it as
    before: idle_cost, the status requests logged meanwhile, and its exit code."""
    name = os.path.basename(exe)
    shutil.copy(exe, os.path.join(b.bin, name))
    b.app = subprocess.Popen(["wine", os.path.join(b.bin, name), str(int(idle + 30))] + list(args),
                             env=b.env, cwd=b.work,
                             stdout=open(os.path.join(b.out, os.path.splitext(name)[0] + ".out"), "w"),
                             stderr=subprocess.STDOUT)
    b.app_started = time.time()
    b.wait_main(prefix="Baseline")
    b.wait(lambda: b._prefix_pids(name), 10, "the baseline's process")
    # About as long after the window showed as the program gets (three polls).
    time.sleep(2.1)
    polls = b.log().count("2")
    cost = idle_cost(b, b._prefix_pids(name)[0], idle)
    polls = b.log().count("2") - polls
    b.close()
    return cost, polls, b.exit_code()


def print_ratios(what, program, base):
    """program / base for CPU, wineserver (each as a share of one core) and RSS."""
    seconds, cpu, server, rss = program
    b_seconds, b_cpu, b_server, b_rss = base
    print("e2e measure: program / %s: CPU %s, wineserver %s, RSS %s" % (
        what, ratio(share(cpu, seconds), share(b_cpu, b_seconds)),
        ratio(share(server, seconds), share(b_server, b_seconds)), ratio(rss, b_rss)))


def measure(b, idle, changes, baseline, exchange):
    size = os.path.getsize(b.args.exe)
    debug = b.args.exe + ".debug"
    debug_size = os.path.getsize(debug) if os.path.exists(debug) else None
    b.start()
    b.wait_main()
    shown = time.time() - b.app_started
    b.wait_polls(3)
    pid = b.linux_pid()
    idle_seconds, cpu, server, rss = idle_cost(b, pid, idle)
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
    base = measure_baseline(b, baseline, idle)[0] if baseline else None
    swap = measure_baseline(b, exchange, idle, bench.DRIVE) if exchange else None

    ms = sorted(d * 1000 for d in delays)
    print("e2e measure: shipped %s %d bytes (%.1f KiB); %s" % (
        os.path.basename(b.args.exe), size, size / 1024, "its debug file %s %d bytes (%.1f KiB), kept by the developer" % (
            os.path.basename(debug), debug_size, debug_size / 1024) if debug_size is not None
        else "no debug file beside it"))
    print("e2e measure: idle %.0f s connected: program CPU %.3f s = %.3f %% of one core; "
          "wineserver %.3f s = %.3f %%; %d status requests" % (
              idle_seconds, cpu, share(cpu, idle_seconds), server, share(server, idle_seconds), polls))
    print("e2e measure: start to the dialog shown %.2f s (the Wine process start included)" % shown)
    print("e2e measure: program RSS %.1f MiB, GDI objects in its handle table %s" % (rss / 1048576, gdi))
    program = (idle_seconds, cpu, server, rss)
    if base:
        b_seconds, b_cpu, b_server, b_rss = base
        print("e2e measure: baseline (an empty dialog, the same 700 ms timer, the same prefix) idle %.0f s: "
              "CPU %.3f s = %.3f %% of one core; wineserver %.3f s = %.3f %%; RSS %.1f MiB" % (
                  b_seconds, b_cpu, share(b_cpu, b_seconds), b_server, share(b_server, b_seconds),
                  b_rss / 1048576))
        print_ratios("baseline", program, base)
    else:
        print("e2e measure: no baseline_dialog.exe beside the exe: no baseline figures")
    if swap:
        (x_seconds, x_cpu, x_server, x_rss), x_polls, x_failed = swap
        print("e2e measure: exchange baseline (that dialog making the program's status exchange with the "
              "same instrument at every tick) idle %.0f s: CPU %.3f s = %.3f %% of one core; wineserver "
              "%.3f s = %.3f %%; RSS %.1f MiB; %d status requests, %d failed" % (
                  x_seconds, x_cpu, share(x_cpu, x_seconds), x_server, share(x_server, x_seconds),
                  x_rss / 1048576, x_polls, x_failed))
        print_ratios("exchange baseline", program, swap[0])
    else:
        print("e2e measure: no baseline_exchange.exe beside the exe: no exchange baseline figures")
    print("e2e measure: reaction over %d dose-time changes: median %.0f ms, worst %.0f ms, best %.0f ms "
          "(the floor is one 700 ms tick, less the poller's pick-up of up to 100 ms)" % (
              len(ms), statistics.median(ms), ms[-1], ms[0]))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    bench.add_paths(ap)
    ap.add_argument("--idle", type=float, default=60)
    ap.add_argument("--changes", type=int, default=30)
    ap.add_argument("--baseline", help="the baseline dialog (default: baseline_dialog.exe beside the exe)")
    ap.add_argument("--exchange-baseline",
                    help="the dialog making the status exchange (default: baseline_exchange.exe beside the exe)")
    args = ap.parse_args()
    bench.fill_paths(args)

    def beside_exe(given, name):
        path = given or os.path.join(os.path.dirname(os.path.abspath(args.exe)), name)
        return path if os.path.exists(path) else None
    baseline = beside_exe(args.baseline, "baseline_dialog.exe")
    exchange = beside_exe(args.exchange_baseline, "baseline_exchange.exe")
    b = bench.Bench(args, "measure", dict(language=1, mode=0), instrument=True)
    try:
        b.setup()
        measure(b, args.idle, args.changes, baseline, exchange)
    except Exception as e:
        print("e2e measure: could not measure: %s" % e)
        return 1
    finally:
        b.teardown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
