#!/usr/bin/env python3
"""A compressed soak of dosilink-cli watch: the instrument runs with --step
(every poll moves it several seconds on), is unplugged for a few seconds
every ROUND seconds of wall time (a few minutes of the instrument's), and
watch keeps a diary, a CSV and its lines throughout. After every plug back
the process's RSS, open file descriptors and threads are sampled: they stay
flat. The diary stays valid with consecutive numbers.

  watch_soak.py --cli PATH --instrument PATH [--rounds N]
Exit 0 passed, 1 failed, 77 skipped (no FUSE).
"""
import argparse
import os
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from watch_harness import (SKIP, Failed, Instrument, Watch, check, diary_rows, fuse_usable, log,  # noqa: E402
                           proc_figures, wait_for)

STEP = 5.0      # instrument seconds per poll: about 7 instrument seconds per wall second
ROUND = 20.0    # wall seconds between unplugs (about 2.5 instrument minutes)
AWAY = 3.0      # wall seconds unplugged
RSS_SLACK_KB = 512


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cli", required=True)
    p.add_argument("--instrument", required=True)
    p.add_argument("--rounds", type=int, default=6)
    a = p.parse_args()
    if not fuse_usable():
        log("skipped: no FUSE here")
        return SKIP
    folder = tempfile.mkdtemp(prefix="soak.")
    inst = Instrument(a.instrument, ["--seed", "5", "--step", str(STEP), "--mode", "1"])
    w = None
    try:
        diary = os.path.join(folder, "d.html")
        w = Watch([a.cli, "watch", "--drive", inst.mount, "--every", "0", "--diary", diary, "--period", "1",
                   "--csv", os.path.join(folder, "w.csv"), "--json"])
        wait_for(lambda: len(w.out.texts()) >= 3, 15, "the first lines")
        samples = []
        for n in range(a.rounds):
            inst.ask("field %g" % (0.1 + n % 3 * 40))  # crossings now and then
            time.sleep(ROUND - AWAY)
            inst.ask("unplug")
            wait_for(lambda: len(w.err.texts()) >= 2 * n + 1, 5, f"lost #{n + 1}")
            time.sleep(AWAY)
            inst.ask("plug")
            wait_for(lambda: len(w.err.texts()) >= 2 * n + 2, 5, f"back #{n + 1}")
            time.sleep(1.5)
            rss, fds, threads = proc_figures(w.proc.pid)
            samples.append((rss, fds, threads))
            log(f"round {n + 1}: rss {rss} kB, fds {fds}, threads {threads}, lines {len(w.out.texts())}")
        w.signal(signal.SIGTERM)
        check(w.wait() == 0, "exit code 0")
        check(w.err.texts()[-1].startswith("instrument back"), "every loss came back",
              str(w.err.texts()[-3:]))
        base = samples[1] if len(samples) > 2 else samples[0]
        check(all(s[1] == base[1] for s in samples), "open files flat", str([s[1] for s in samples]))
        check(all(s[2] == base[2] for s in samples), "threads flat", str([s[2] for s in samples]))
        check(max(s[0] for s in samples[1:]) - base[0] <= RSS_SLACK_KB, f"RSS flat within {RSS_SLACK_KB} kB",
              str([s[0] for s in samples]))
        rows = diary_rows(a.cli, diary)
        numbers = [int(r["number"]) for r in rows]
        check(numbers == list(range(1, len(rows) + 1)) and len(rows) > a.rounds * 10,
              "the diary valid, numbers consecutive", f"{len(rows)} rows")
        cmds = inst.commands()
        check(cmds[-3:] == ["Z", "l0", "a"] and set(cmds[:-3]) == {"2"}, "only polls, then the exit commands")
    except Failed as e:
        log(f"FAILED: {e}")
        return 1
    finally:
        if w:
            w.kill()
        inst.stop()
        shutil.rmtree(folder, ignore_errors=True)
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
