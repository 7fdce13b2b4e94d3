#!/usr/bin/env python3
"""dosilink-cli watch whose printed lines nobody takes, against the virtual
instrument (native): the station goes on whatever its stdout and stderr do.

  watch_print.py --cli PATH --instrument PATH CASE
Cases:
  unread    stdout a full pipe nobody reads for as long as it takes to drop
            lines: /api/status, /metrics, the diary and the CSV go on, the
            drop shows in /api/status; once read, the queued lines come, one
            stderr line tells how many were dropped, and the CSV holds a
            record for every line printed or dropped
  terminal  stdout and stderr a terminal stopped as by Ctrl-S: the station
            goes on, an unplug is seen and recorded meanwhile; Ctrl-Q: the
            lines held come out, the lost and back lines among them; stopped
            again, SIGTERM ends it (the exit commands last)
  gone      stdout a pipe whose reader has gone: said once on stderr, every
            line counted as lost (/api/status, and a last line at the end)
Exit 0 passed, 1 failed, 77 skipped (no FUSE).
"""
import json
import os
import re
import signal
import sys
import termios
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from watch_harness import (Drain, check, diary_rows, free_port, run_cases, unread_pipe,  # noqa: E402
                           wait_for, with_bench)

EXIT = ["Z", "l0", "a"]
QUEUE_LINES = 32  # what watch holds for a reader that takes nothing


def get(port, path):
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=5) as r:
            return r.read().decode("utf-8")
    except OSError:
        return None


def status(port):
    text = get(port, "/api/status")
    return json.loads(text) if text else None


def failure(port, what):
    s = status(port) or {}
    return {e["what"]: e for e in s.get("errors", [])}.get(what)


def polls(port):
    m = re.search(r"^dosilink_polls_total(?:\{[^}]*\})? (\d+)$", get(port, "/metrics") or "", re.M)
    return int(m.group(1)) if m else None


def local_now(ago=0):
    return time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(time.time() - ago))


def csv_records(path):
    with open(path, encoding="utf-8", newline="") as f:
        return len(f.read().split("\r\n")) - 2  # the header, and the end of the last line


def stamps(rows):
    return [time.mktime(time.strptime(r["time"], "%Y-%m-%dT%H:%M:%S")) for r in rows]


def goes_on(b, w, port, diary, what, seconds):
    """For seconds: the status keeps its time and connection, the polls and
    the diary records keep coming, watch keeps running."""
    rows0 = len(diary_rows(b.a.cli, diary))
    polls0 = polls(port)
    end = time.monotonic() + seconds
    frozen = []
    while time.monotonic() < end:
        s = status(port)
        check(s is not None, f"{what}: /api/status answers")
        if not s["connected"] or s["time"] is None or s["time"] < local_now(3):
            frozen.append((local_now(), s["connected"], s["time"]))
        time.sleep(1)
    check(frozen == [], f"{what}: /api/status connected, with the time of a reading of the last seconds",
          str(frozen[:3]))
    check(w.proc.poll() is None, f"{what}: watch still runs")
    check(polls(port) >= polls0 + seconds, f"{what}: the polls counted on in /metrics", f"{polls0} {polls(port)}")
    rows = diary_rows(b.a.cli, diary)
    steps = [y - x for x, y in zip(stamps(rows[rows0 - 1:]), stamps(rows[rows0:]))] if rows0 else []
    check(len(rows) >= rows0 + seconds // 2 and max(steps or [0]) <= 2,
          f"{what}: a diary record every second", f"{rows0} -> {len(rows)}, steps {steps[-5:]}")


@with_bench(["--mode", "1"], prefix="print.", seed=3)
def case_unread(b):
    i = b.instrument
    diary, csv_path = b.path("d.html"), b.path("w.csv")
    port = free_port()
    r, wfd = unread_pipe()
    w = b.watch("--drive", i.mount, "--every", "0", "--json", "--diary", diary, "--period", "1", "--csv", csv_path,
                "--listen", f"127.0.0.1:{port}", stdout=wfd)
    os.close(wfd)
    try:
        wait_for(lambda: (status(port) or {}).get("connected"), 15, "watch connected and serving")
        wait_for(lambda: os.path.exists(diary) and len(diary_rows(b.a.cli, diary)) >= 2, 10, "two records")
        goes_on(b, w, port, diary, "stdout unread", 10)
        csv_at = csv_records(csv_path)
        check(csv_at >= 10, "the CSV goes on", str(csv_at))
        # Past what watch holds: lines are dropped, and the status says so.
        dropped = wait_for(lambda: failure(port, "stdout"), 60, "dropped lines in /api/status")
        check(dropped["reason"] == "not read" and dropped["ongoing"] and dropped["count"] >= 1,
              "/api/status: stdout failing, not read", str(dropped))
        check(csv_records(csv_path) >= QUEUE_LINES, "a CSV record for each line, printed or not")
        time.sleep(2)
        check(failure(port, "stdout")["count"] > dropped["count"], "the count goes on while nobody reads")
        check(w.err.texts() == [], "nothing said while nobody reads", str(w.err.texts()))
        # Read from now on: what was held comes, then the lines of now.
        reader = Drain(r)
        told = wait_for(lambda: [t for t in w.err.texts() if "dropped" in t], 10, "the drop told")
        m = re.fullmatch(r"stdout: (\d+) lines? dropped while nobody read it", told[0])
        check(m is not None, "told as one line: how many were dropped", told[0])
        n = int(m.group(1))
        check(len(told) == 1, "said once", str(told))
        wait_for(lambda: reader.lines() and json.loads(reader.lines()[-1])["time"] >= local_now(3), 10,
                 "lines of now")
        # The status is the last refresh's: printing again by the next one.
        over = wait_for(lambda: (lambda f: f if not f["ongoing"] else None)(failure(port, "stdout")), 5,
                        "/api/status: printing again")
        check(over["count"] == n, "/api/status: the count that was told", f"{over} {n}")
        time.sleep(2)
        w.signal(signal.SIGTERM)
        check(w.wait() == 0, "exit code 0")
        reader.thread.join(5)
        lines = [json.loads(t) for t in reader.lines()]
        records = csv_records(csv_path)
        check(records == len(lines) + n, "every record is a printed line or one of those dropped",
              f"{records} records, {len(lines)} lines, {n} dropped")
        check(len(w.err.texts()) == 1, "nothing else on stderr", str(w.err.texts()))
        check(i.commands()[-3:] == EXIT, "the exit commands last")
    finally:
        os.close(r)


@with_bench(["--mode", "1"], prefix="print.", seed=3)
def case_terminal(b):
    i = b.instrument
    diary = b.path("d.html")
    port = free_port()
    master, slave = os.openpty()
    w = b.watch("--drive", i.mount, "--every", "0", "--diary", diary, "--period", "1",
                "--listen", f"127.0.0.1:{port}", stdout=slave, stderr=slave)
    screen = Drain(master)
    try:
        wait_for(lambda: (status(port) or {}).get("connected"), 15, "watch connected and serving")
        wait_for(lambda: len(screen.lines()) >= 2 and len(diary_rows(b.a.cli, diary)) >= 2, 10,
                 "lines on the terminal and two records")
        termios.tcflow(slave, termios.TCOOFF)  # Ctrl-S
        stopped = len(screen.lines())
        goes_on(b, w, port, diary, "terminal stopped", 8)
        # Said on stderr, the same stopped terminal: seen all the same.
        i.ask("unplug")
        wait_for(lambda: not status(port)["connected"], 10, "the unplug seen")
        i.ask("plug")
        wait_for(lambda: status(port)["connected"], 10, "the instrument back")
        rows = len(diary_rows(b.a.cli, diary))
        wait_for(lambda: len(diary_rows(b.a.cli, diary)) >= rows + 2, 10, "records after it came back")
        check(len(screen.lines()) <= stopped + 1, "nothing reached the stopped terminal meanwhile",
              f"{stopped} {len(screen.lines())}")
        termios.tcflow(slave, termios.TCOON)  # Ctrl-Q
        wait_for(lambda: any(t.startswith("instrument lost at") for t in screen.lines()[stopped:])
                 and any(t.startswith("instrument back at") for t in screen.lines()[stopped:]), 10,
                 "the lost and back lines, once the terminal goes on")
        n = len(screen.lines())
        wait_for(lambda: len(screen.lines()) > n + 2, 10, "lines as they come again")
        termios.tcflow(slave, termios.TCOOFF)
        time.sleep(2)
        w.signal(signal.SIGTERM)
        check(w.wait(20) == 0, "SIGTERM ends it, the terminal still stopped: exit code 0")
        check(i.commands()[-3:] == EXIT, "the exit commands last", str(i.commands()[-4:]))
        with open(diary, "rb") as f:
            check(f.read().endswith(b"</table></body></html>"), "the diary closed with its footer")
    finally:
        if slave >= 0:
            termios.tcflow(slave, termios.TCOON)
            os.close(slave)
        os.close(master)


@with_bench(["--mode", "1"], prefix="print.", seed=3)
def case_gone(b):
    i = b.instrument
    diary, csv_path = b.path("d.html"), b.path("w.csv")
    port = free_port()
    r, wfd = os.pipe()
    os.close(r)  # the reader has gone before the first line
    w = b.watch("--drive", i.mount, "--every", "0", "--diary", diary, "--period", "1", "--csv", csv_path,
                "--listen", f"127.0.0.1:{port}", stdout=wfd)
    os.close(wfd)
    wait_for(lambda: (status(port) or {}).get("connected"), 15, "watch connected and serving")
    lost = wait_for(lambda: (lambda f: f if f and f["count"] >= 5 else None)(failure(port, "stdout")), 15,
                    "lost lines in /api/status")
    check(lost["reason"] == "Broken pipe" and lost["ongoing"], "/api/status: stdout failing, Broken pipe", str(lost))
    check(w.err.texts() == ["stdout: cannot print: Broken pipe"], "said once on stderr", str(w.err.texts()))
    wait_for(lambda: len(diary_rows(b.a.cli, diary)) >= 3, 10, "records meanwhile")
    w.signal(signal.SIGTERM)
    check(w.wait() == 0, "exit code 0")
    err = w.err.texts()
    m = re.fullmatch(r"stdout: (\d+) lines? lost: Broken pipe", err[-1]) if len(err) == 2 else None
    check(m is not None, "the end tells how many were lost", str(err))
    check(int(m.group(1)) == csv_records(csv_path), "every line counted: one for each CSV record",
          f"{m.group(1)} {csv_records(csv_path)}")


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    sys.exit(run_cases(CASES, sys.argv[1:]))
