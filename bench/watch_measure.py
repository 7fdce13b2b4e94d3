#!/usr/bin/env python3
"""Measures dosilink-cli watch (native) against the virtual instrument;
prints figures, asserts nothing:

- idle cost while connected (--every 10, a diary with --period 60), plain
  and with --listen (nobody asking), on instruments of their own side by
  side: CPU as a share of one core (every thread's run time from /proc
  schedstat over IDLE seconds, also per thread) and RSS, beside the same
  figures for a process that makes only the same status exchange with the
  same instrument every 700 ms (--baseline) and for `sleep` (the floor);
- reaction: from the instrument changing its dose rate (control socket) to
  the printed line showing it (--every 0), over CHANGES changes at random
  phases of the 700 ms tick; the floor is one poll period plus the exchange;
- replug: from the plug back to "instrument back" on stderr, over a few
  unplugs.

  bench/watch_measure.py --cli PATH --instrument PATH [--baseline PATH] [--idle SECONDS] [--changes N] [--replugs N]
Exit 0, or 77 without FUSE (nothing measured).
"""
import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "cli"))
from watch_harness import SKIP, Instrument, Watch, free_port, fuse_usable, log, proc_figures, wait_for  # noqa: E402


def pss_kb(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def thread_runtimes(pid):
    """Thread id -> nanoseconds run so far (schedstat: exact, not in clock ticks)."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                out[int(tid)] = int(f.read().split()[0])
        except OSError:
            pass
    return out


def idle_costs(pids, seconds):
    """For each pid, over the same `seconds`: the CPU share of one core, RSS
    and counts, and the share of each thread in thread-id order (main loop,
    poller, recorder...)."""
    r0 = [thread_runtimes(pid) for pid in pids]
    t0 = time.monotonic()
    time.sleep(seconds)
    r1 = [thread_runtimes(pid) for pid in pids]
    t1 = time.monotonic()
    out = []
    for pid, a, b in zip(pids, r0, r1):
        rss, fds, threads = proc_figures(pid)
        per_thread = [100.0 * (b[t] - a[t]) / 1e9 / (t1 - t0) for t in sorted(b) if t in a]
        out.append((sum(per_thread), rss, fds, threads, per_thread))
    return out


def idle_cost(pid, seconds):
    return idle_costs([pid], seconds)[0]


def stats(values):
    return "median %.0f ms, worst %.0f ms, best %.0f ms (n=%d)" % (
        statistics.median(values) * 1000, max(values) * 1000, min(values) * 1000, len(values))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cli", required=True)
    p.add_argument("--instrument", required=True)
    p.add_argument("--baseline", help="the exchange-only process (baseline_exchange_posix)")
    p.add_argument("--idle", type=float, default=60)
    p.add_argument("--changes", type=int, default=30)
    p.add_argument("--replugs", type=int, default=5)
    a = p.parse_args()
    if not fuse_usable():
        log("skipped: no FUSE here")
        return SKIP
    folder = tempfile.mkdtemp(prefix="watchbench.")
    inst = Instrument(a.instrument, ["--seed", "3", "--mode", "1"])
    watches = []
    extra = []  # the instruments of the side-by-side idle figures
    base = None
    sleeper = None
    try:
        # Idle cost, plain and with the server, beside the exchange alone and sleep.
        w = Watch([a.cli, "watch", "--drive", inst.mount, "--diary", os.path.join(folder, "d.html")])
        watches.append(w)
        inst_l = Instrument(a.instrument, ["--seed", "3", "--mode", "1"])
        extra.append(inst_l)
        wl = Watch([a.cli, "watch", "--drive", inst_l.mount, "--diary", os.path.join(folder, "l.html"),
                    "--listen", "127.0.0.1:%d" % free_port()])
        watches.append(wl)
        if a.baseline:
            inst_b = Instrument(a.instrument, ["--seed", "3", "--mode", "1"])
            extra.append(inst_b)
            base = subprocess.Popen([a.baseline, inst_b.mount, str(int(a.idle) + 30)])
        wait_for(lambda: w.out.texts() and wl.out.texts(), 15, "the first lines")
        time.sleep(2)
        sleeper = subprocess.Popen(["sleep", str(int(a.idle) + 30)])
        time.sleep(1)
        pids = [w.proc.pid, wl.proc.pid, sleeper.pid] + ([base.pid] if base else [])
        figures = idle_costs(pids, a.idle)
        cpu, rss, fds, threads, split = figures[0]
        l_cpu, l_rss, l_fds, l_threads, _ = figures[1]
        s_cpu, s_rss, _, _, _ = figures[2]
        log("watch idle, connected (--every 10, diary open, period 60 s) over %.0f s, side by side:" % a.idle)
        log("  watch: CPU %.4f %% of one core, RSS %.1f MB (PSS %.1f MB), %d fds, %d threads"
            % (cpu, rss / 1024, pss_kb(w.proc.pid) / 1024, fds, threads))
        log("  watch --listen (nobody asking): CPU %.4f %% of one core, RSS %.1f MB (PSS %.1f MB), %d fds, %d threads"
            % (l_cpu, l_rss / 1024, pss_kb(wl.proc.pid) / 1024, l_fds, l_threads))
        if base:
            b_cpu, b_rss, _, _, _ = figures[3]
            log("  the status exchange alone (baseline_exchange_posix): CPU %.4f %% of one core, RSS %.1f MB"
                % (b_cpu, b_rss / 1024))
            if b_cpu > 0:
                log("  watch / exchange alone: %.2fx plain, %.2fx with --listen" % (cpu / b_cpu, l_cpu / b_cpu))
        log("  sleep: CPU %.4f %% of one core, RSS %.1f MB (PSS %.1f MB) (the floor)"
            % (s_cpu, s_rss / 1024, pss_kb(sleeper.pid) / 1024))
        log("  watch's threads (main loop, poller, recorder): " + ", ".join("%.4f %%" % x for x in split)
            + "; the poller's share is the status exchange itself (FUSE round trips of the virtual drive)")
        wl.signal()
        wl.wait()
        w.signal()
        w.wait()

        # Change -> printed line.
        w = Watch([a.cli, "watch", "--drive", inst.mount, "--every", "0", "--json"])
        watches.append(w)
        wait_for(lambda: w.out.texts(), 15, "the first line")
        delays = []
        for n in range(a.changes):
            time.sleep(random.uniform(0.3, 1.2))
            value = "%.2f" % (10 + n)
            inst.ask("set d " + value)
            changed = time.monotonic()
            target = float(value)

            def shown():
                for at, text in w.out.since(changed):
                    if json.loads(text)["value"] == target:
                        return at
                return None
            delays.append(wait_for(shown, 10, "the changed value") - changed)
        log("instrument change -> printed line (--every 0, 700 ms poll): " + stats(delays))

        # Replug -> "instrument back".
        backs = []
        for n in range(a.replugs):
            k = len(w.err.texts())
            inst.ask("unplug")
            wait_for(lambda: len(w.err.texts()) > k, 10, "instrument lost")
            time.sleep(random.uniform(1.5, 2.5))
            inst.ask("plug")
            plugged = time.monotonic()
            at = wait_for(lambda: [x for x, t in w.err.since(plugged) if t.startswith("instrument back")], 10,
                          "instrument back")[0]
            backs.append(at - plugged)
        log("replug -> \"instrument back\" (looks every 1 s, then the handshake and a first block): "
            + stats(backs))
        w.signal()
        w.wait()
    finally:
        for w in watches:
            w.kill()
        for p in [sleeper, base]:
            if p:
                p.kill()
                p.wait()
        for i in extra:
            i.stop()
        inst.stop()
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
