#!/usr/bin/env python3
"""dosilink-cli watch end to end against the virtual instrument (native).

  watch_native.py --cli PATH --instrument PATH CASE
Cases: follows, ends, unplug, serial, crossing, refusals, not_instrument,
wait, discovery, frozen, unplug_records, disk_full, symlinked_command,
two_watches, csv_fifo. Exit 0 passed, 1 failed, 77 skipped (no FUSE;
disk_full: no mount allowed).
"""
import csv
import io
import json
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from watch_harness import (SKIP, Bench, Failed, free_port, with_bench, check, diary_rows, fill, log,  # noqa: E402
                           pad_diary_and_csv, run_cases, wait_for)

TIME = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d"
EXIT = ["Z", "l0", "a"]


def only_polls_then_exit(commands):
    """Every logged block is the status command, then the three exit commands."""
    return len(commands) > 3 and commands[-3:] == EXIT and all(c == "2" for c in commands[:-3])


def json_lines(w):
    out = []
    for t in w.out.texts():
        try:
            out.append(json.loads(t))
        except ValueError:
            raise Failed(f"not a JSON line: {t!r}")
    return out


@with_bench(["--mode", "1"])
def case_follows(b):
    """Readings follow the instrument; only "2" while idle; Z, l0, a last after SIGTERM."""
    i = b.instrument
    i.ask("set d 0.25", "set g 12.5")
    w = b.watch("--drive", i.mount, "--every", "0", "--json")
    wait_for(lambda: any(j["value"] == 0.25 for j in json_lines(w)), 10, "the first reading 0.25")
    i.ask("set d 47.5")
    wait_for(lambda: any(j["value"] == 47.5 for j in json_lines(w)), 10, "the changed reading 47.5")
    i.ask("set d 1500")  # ranged to mSv/h on the panel
    last = wait_for(lambda: [j for j in json_lines(w) if j["unit"] == "mSv/h"], 10, "the ranged reading")[-1]
    check(last["value"] == 1.5 and last["normalized_value"] == 1500 and last["normalized_unit"] == "µSv/h",
          "panel value 1.5 mSv/h, normalized 1500 µSv/h", str(last))
    check(last["mode"] == "Gamma" and last["stat_error"] == 12.5 and last["serial_number"] == 1001,
          "mode, error and serial as numbers", str(last))
    check(only_polls_then_exit(i.commands() + EXIT), "only the status command while watching",
          str(set(i.commands())))
    w.signal(signal.SIGTERM)
    rc = w.wait()
    check(rc == 0, "SIGTERM ends with exit code 0", str(rc))
    check(only_polls_then_exit(i.commands()), "Z, l0, a are the last commands", str(i.commands()[-5:]))


@with_bench()
def case_ends(b):
    """--for and SIGINT end the same way; text lines carry time, mode, value, unit, error."""
    i = b.instrument
    i.ask("set c 42", "set g 7")
    diary = b.path("d.html")
    w = b.watch("--drive", i.mount, "--every", "1", "--for", "3s", "--diary", diary, "--period", "1")
    rc = w.wait()
    check(rc == 0, "--for ends with exit code 0", str(rc))
    lines = w.out.texts()
    check(len(lines) >= 2, "lines printed", str(lines))
    check(all(re.fullmatch(TIME + r"  Scan  42 1/sec  ±7%", t) for t in lines), "the text line", lines[0])
    check(only_polls_then_exit(i.commands()), "Z, l0, a last after --for", str(i.commands()[-5:]))
    n = len(i.commands())
    first = len(diary_rows(b.a.cli, diary))
    w = b.watch("--drive", i.mount, "--diary", diary, "--period", "1")
    wait_for(lambda: len(diary_rows(b.a.cli, diary)) >= first + 2, 10, "records of the second run")
    w.signal(signal.SIGINT)
    check(w.wait() == 0, "Ctrl-C ends with exit code 0")
    check(only_polls_then_exit(i.commands()[n:]), "Z, l0, a last after Ctrl-C", str(i.commands()[n:]))
    rows = diary_rows(b.a.cli, diary)
    check(first >= 2 and [int(r["number"]) for r in rows] == list(range(1, len(rows) + 1)),
          "the second run counts the diary on", f"{first} {len(rows)}")
    with open(diary, "rb") as f:
        check(f.read().count(b"<p>") == 1, "the same instrument: no second description row")


def crossing_check(rows, what):
    numbers = [int(r["number"]) for r in rows]
    check(numbers == list(range(1, len(numbers) + 1)), f"{what}: consecutive numbers", str(numbers))


@with_bench()
def case_unplug(b):
    """Unplugged 5 s: lost and back on stderr, polls resume, the diary loses nothing."""
    i = b.instrument
    diary = b.path("d.html")
    w = b.watch("--drive", i.mount, "--every", "1", "--diary", diary, "--period", "1", "--csv", b.path("w.csv"))
    wait_for(lambda: len(w.out.texts()) >= 3, 15, "three lines")
    before = len(diary_rows(b.a.cli, diary))
    unplugged = time.monotonic()
    i.ask("unplug")
    wait_for(lambda: any("instrument lost" in t for t in w.err.texts()), 5, "instrument lost")
    rows_lost = len(diary_rows(b.a.cli, diary))
    polls_lost = len(i.commands())
    time.sleep(max(0, 5 - (time.monotonic() - unplugged)))
    check(len(i.commands()) == polls_lost, "nothing reaches the drive while it is away")
    check(len(diary_rows(b.a.cli, diary)) == rows_lost, "no record while the instrument is away")
    i.ask("plug")
    plugged = time.monotonic()
    wait_for(lambda: any("instrument back" in t for t in w.err.texts()), 5, "instrument back")
    wait_for(lambda: w.out.since(plugged + 1.5), 5, "lines after the plug")
    time.sleep(2)
    w.signal(signal.SIGTERM)
    check(w.wait() == 0, "exit code 0")
    err = w.err.texts()
    check(len(err) == 2 and re.fullmatch("instrument lost at " + TIME, err[0])
          and re.fullmatch("instrument back at " + TIME, err[1]), "one lost and one back line", str(err))
    cmds = i.commands()
    check(only_polls_then_exit(cmds) and len(cmds) > polls_lost + 3, "polls resumed, exit commands last")
    rows = diary_rows(b.a.cli, diary)
    crossing_check(rows, "diary")
    check(before >= 2 and len(rows) > rows_lost, "records before and after the unplug", f"{before} {rows_lost} {len(rows)}")
    with open(diary, "rb") as f:
        check(f.read().endswith(b"</table></body></html>"), "the footer is in place")
    with open(b.path("w.csv"), encoding="utf-8", newline="") as f:
        lines = f.read().split("\r\n")
    check(lines[0].startswith("number,time,mode") and len(lines) - 2 == len(w.out.texts()),
          "the CSV holds a line per printed line", f"{len(lines)} {len(w.out.texts())}")


@with_bench()
def case_serial(b):
    """Another instrument (another serial) after an unplug: a new description row."""
    i = b.instrument
    diary = b.path("d.html")
    w = b.watch("--drive", i.mount, "--diary", diary, "--period", "1")
    wait_for(lambda: os.path.exists(diary) and len(diary_rows(b.a.cli, diary)) >= 2, 10, "two records")
    i.ask("unplug")
    wait_for(lambda: w.err.texts(), 5, "instrument lost")
    i.ask("set M 2002", "plug")
    wait_for(lambda: len(w.err.texts()) >= 2, 5, "instrument back")
    wait_for(lambda: any("2002" in r["instrument"] for r in diary_rows(b.a.cli, diary)), 10,
             "a record of the other instrument")
    w.signal(signal.SIGTERM)
    check(w.wait() == 0, "exit code 0")
    rows = diary_rows(b.a.cli, diary)
    crossing_check(rows, "diary")
    names = [r["instrument"] for r in rows]
    first = [n for n in names if "number 1001" in n]
    second = [n for n in names if "number 2002" in n]
    check(first and second and names == first + second, "records under the first, then the second description",
          str(sorted(set(names))))
    with open(diary, "rb") as f:
        check(f.read().count(b"<p>") == 2, "exactly two description rows")


@with_bench(["--mode", "1"])
def case_crossing(b):
    """A crossing up and down: a red and a normal row (crossings only), each once."""
    i = b.instrument
    i.ask("set C 1.00", "set d 0.50")
    diary = b.path("d.html")
    w = b.watch("--drive", i.mount, "--every", "0", "--diary", diary, "--period", "0")
    wait_for(lambda: w.out.texts(), 10, "a first line")
    i.ask("set d 5.00")
    wait_for(lambda: any(t.endswith("OVER") for t in w.out.texts()), 10, "a line over the threshold")
    i.ask("unplug")  # lost while over: the crossing is not written again when it is back
    wait_for(lambda: w.err.texts(), 5, "instrument lost")
    i.ask("plug")
    wait_for(lambda: len(w.err.texts()) >= 2, 5, "instrument back")
    n = len(w.out.texts())
    wait_for(lambda: len(w.out.texts()) > n + 2, 10, "lines after the plug")
    i.ask("set d 0.20")
    wait_for(lambda: not w.out.texts()[-1].endswith("OVER"), 10, "a line under the threshold")
    time.sleep(1.5)
    w.signal(signal.SIGTERM)
    check(w.wait() == 0, "exit code 0")
    rows = diary_rows(b.a.cli, diary)
    check([(r["over_threshold"], r["value"]) for r in rows] == [("1", "5.00"), ("0", "0.20")],
          "one red row up, one normal row down", str([(r["over_threshold"], r["value"]) for r in rows]))


def case_refusals(a):
    """Bad arguments and a non-diary --diary: a clear line, nothing written anywhere."""
    b = Bench(a)
    try:
        i = b.instrument
        diary = b.path("new.html")
        cases = [
            (["--every", "-1"], 2, "--every"),
            (["--every", "x"], 2, "--every"),
            (["--every", "nan"], 2, "--every"),
            (["--every", "inf"], 2, "--every"),
            (["--period", "-5"], 2, "--period"),
            (["--for", "0"], 2, "--for"),
            (["--for", "5 min"], 2, "--for"),
            (["--for", "3w"], 2, "--for"),
            (["--metrics", "localhost"], 2, "--metrics"),
            (["--metrics", "127.0.0.1:99999"], 2, "--metrics"),
            (["--no-such-option"], 2, "no-such-option"),
            (["--drive"], 2, "--drive"),
        ]
        for args, code, word in cases:
            w = b.watch("--drive", i.mount, "--diary", diary, *args) if args != ["--drive"] else b.watch(*args)
            rc = w.wait()
            err = w.err.texts()
            check(rc == code and len(err) >= 1 and word in " ".join(err), f"{' '.join(args)}: exit {code}, says why",
                  f"rc={rc} err={err}")
            check(not os.path.exists(diary) and w.out.texts() == [], f"{' '.join(args)}: nothing written")
        check(i.commands() == [], "no command reached the instrument", str(i.commands()[:5]))
        for name, content in [("notes.html", b"<html>my notes</html>"), ("cut.html", b"<table><tr>")]:
            p = b.path(name)
            with open(p, "wb") as f:
                f.write(content)
            w = b.watch("--drive", i.mount, "--diary", p)
            rc = w.wait()
            check(rc == 1 and w.err.texts() == [f"dosilink-cli: {p}: Not a diary file"],
                  f"{name}: refused as no diary", f"rc={rc} {w.err.texts()}")
            with open(p, "rb") as f:
                check(f.read() == content, f"{name}: left as it was")
        for p in (b.dir, b.path("no/such/folder/d.html")):
            w = b.watch("--drive", i.mount, "--diary", p)
            rc = w.wait()
            check(rc == 1 and w.err.texts() == [f"dosilink-cli: {p}: Cannot open the file"],
                  f"{p}: cannot be had", f"rc={rc} {w.err.texts()}")
        check(not os.path.exists(b.path("no")), "no folder made")
        check(i.commands() == [], "no command reached the instrument for a refused diary")
        csv_path = b.path("other.csv")
        with open(csv_path, "wb") as f:
            f.write(b"a,b,c\r\n1,2,3\r\n")
        w = b.watch("--drive", i.mount, "--csv", csv_path)
        check(w.wait() == 1 and "other.csv" in " ".join(w.err.texts()), "a CSV of other columns refused")
        with open(csv_path, "rb") as f:
            check(f.read() == b"a,b,c\r\n1,2,3\r\n", "the other CSV left as it was")
    finally:
        b.close()


# What watch says when it finds no instrument: the system's own "No
# connected device" first, then what to try.
NO_DEVICE = "No connected device. Try --drive FOLDER for a drive not found by itself, or --wait to wait for one."
NO_DEVICE_NAMED = "No connected device. Try --wait to wait for one."


def case_no_instrument_messages(a):
    """No instrument to be had: exit 1 and exactly these lines on stderr, nothing on stdout (a table)."""
    b = Bench(a)
    try:
        empty, a_file, mounts = b.path("empty"), b.path("a_file"), b.path("mounts")
        os.makedirs(empty)
        with open(a_file, "wb") as f:
            f.write(b"\0" * 512)
        open(mounts, "w").close()
        env = dict(os.environ, DOSILINK_MOUNTS=mounts, DOSILINK_SYS_BLOCK=b.path("no_sys_block"))
        missing = b.path("missing")
        cases = [
            ((), [NO_DEVICE]),
            (("--drive", missing), [f"dosilink-cli: {missing}: no instrument there (no such folder)", NO_DEVICE_NAMED]),
            (("--drive", a_file), [f"dosilink-cli: {a_file}: no instrument there (not a folder)", NO_DEVICE_NAMED]),
            (("--drive", empty), [f"dosilink-cli: {empty}: no instrument there (no 512-byte DATA.TXT)",
                                  NO_DEVICE_NAMED]),
        ]
        for args, want in cases:
            w = b.watch(*args, env=env)
            rc = w.wait()
            check(rc == 1 and w.err.texts() == want and w.out.texts() == [],
                  f"watch {' '.join(os.path.basename(x) for x in args) or '(no --drive)'}: told what to try",
                  f"rc={rc} {w.err.texts()}")
    finally:
        b.close()


def case_not_instrument(a):
    """Folders that are no instrument: "No connected device", exit 1, nothing written there."""
    b = Bench(a)
    try:
        empty = b.path("empty")
        short = b.path("short")
        os.makedirs(empty)
        os.makedirs(short)
        with open(os.path.join(short, "DATA.TXT"), "wb") as f:
            f.write(b"x" * 100)
        for folder in (empty, short, b.path("missing")):
            before = sorted(os.listdir(folder)) if os.path.isdir(folder) else None
            w = b.watch("--drive", folder, "--diary", b.path("d.html"))
            rc = w.wait()
            err = w.err.texts()
            why = "no such folder" if folder == b.path("missing") else "no 512-byte DATA.TXT"
            check(rc == 1 and err[-1:] == [NO_DEVICE_NAMED] and f"({why})" in err[0],
                  f"{os.path.basename(folder)}: No connected device, exit 1", f"rc={rc} {err}")
            after = sorted(os.listdir(folder)) if os.path.isdir(folder) else None
            check(before == after and not os.path.exists(b.path("d.html")), f"{os.path.basename(folder)}: nothing written")
    finally:
        b.close()


@with_bench()
def case_wait(b):
    """--wait: an instrument that is away at the start is taken when it comes."""
    i = b.instrument
    i.ask("unplug")
    w = b.watch("--drive", i.mount, "--wait", "--every", "0")
    wait_for(lambda: w.err.texts(), 5, "the waiting line")
    time.sleep(2)
    check(w.proc.poll() is None and w.out.texts() == [], "still waiting, nothing printed")
    check(i.commands() == [], "nothing sent while waiting")
    i.ask("plug")
    wait_for(lambda: w.out.texts(), 5, "a line once plugged")
    w.signal(signal.SIGTERM)
    check(w.wait() == 0, "exit code 0")
    err = w.err.texts()
    check(len(err) == 2 and "no 512-byte DATA.TXT" in err[0] and err[1] == "waiting for the instrument",
          "why, then waiting; no lost/back lines for the first connection", str(err))
    check(only_polls_then_exit(i.commands()), "polls, then the exit commands")
    # Waiting that is ended before any instrument came: exit 0, no command.
    i.ask("unplug")
    n = len(i.commands())
    w = b.watch("--drive", i.mount, "--wait", "--for", "2")
    check(w.wait() == 0 and i.commands()[n:] == [], "ended while waiting: exit 0, no exit commands")


@with_bench()
def case_discovery(b):
    """No --drive: removable mounts holding a 512-byte DATA.TXT, from injected tables."""
    i = b.instrument
    sys_block = b.path("sys_block")
    fixed = b.path("fixed")       # 512-byte DATA.TXT, but not removable
    stick = b.path("stick")       # removable, no DATA.TXT
    for d in (fixed, stick):
        os.makedirs(d)
    with open(os.path.join(fixed, "DATA.TXT"), "wb") as f:
        f.write(b"\0" * 512)
    for disk, flag, parts in [("sda", "0", ["sda1"]), ("sdb", "1", ["sdb1"]), ("sdc", "1", [])]:
        os.makedirs(os.path.join(sys_block, disk))
        for p in parts:
            os.makedirs(os.path.join(sys_block, disk, p))
        with open(os.path.join(sys_block, disk, "removable"), "w") as f:
            f.write(flag + "\n")
    mounts = b.path("mounts")
    with open(mounts, "w") as f:
        f.write(f"/dev/sda1 {fixed} ext4 rw 0 0\n")
        f.write(f"/dev/sdb1 {stick} vfat rw 0 0\n")
        f.write(f"tmpfs {b.dir} tmpfs rw 0 0\n")
        f.write(f"/dev/sdc {i.mount.replace(' ', chr(92) + '040')} vfat rw 0 0\n")
    env = dict(os.environ, DOSILINK_MOUNTS=mounts, DOSILINK_SYS_BLOCK=sys_block)
    w = b.watch("--every", "0", "--for", "3", env=env)
    rc = w.wait()
    check(rc == 0 and len(w.out.texts()) >= 2, "found the instrument on the removable mount", f"rc={rc} {w.err.texts()}")
    check(only_polls_then_exit(i.commands()), "polled it and ended it")
    check(sorted(os.listdir(fixed)) == ["DATA.TXT"] and os.listdir(stick) == [], "nothing written elsewhere")
    # Without the instrument's line nothing qualifies; nor does its mount
    # under any file system but the instrument drive's own (its real one,
    # FUSE, included), though the device is removable.
    n = len(i.commands())
    mount = i.mount.replace(' ', chr(92) + '040')
    for extra in ("", f"/dev/sdc {mount} fuse.dosilink-instrument rw 0 0\n", f"/dev/sdc {mount} ext4 rw 0 0\n"):
        with open(mounts, "w") as f:
            f.write(f"/dev/sda1 {fixed} ext4 rw 0 0\n/dev/sdb1 {stick} vfat rw 0 0\n" + extra)
        w = b.watch("--for", "3", env=env)
        check(w.wait() == 1 and w.err.texts() == [NO_DEVICE],
              "no candidate: No connected device" + (f" ({extra.split()[2]})" if extra else ""), str(w.err.texts()))
    check(i.commands()[n:] == [], "nothing sent to the instrument on those mounts", str(i.commands()[n:][:5]))
    check(sorted(os.listdir(fixed)) == ["DATA.TXT"] and os.listdir(stick) == [], "still nothing written elsewhere")


def watch_with_metrics(b, *args):
    """A watch serving /metrics on a free port (another one if that was taken meanwhile)."""
    for _ in range(3):
        port = free_port()
        w = b.watch(*args, "--metrics", f"127.0.0.1:{port}")
        end = time.monotonic() + 10
        while time.monotonic() < end and w.proc.poll() is None:
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=1):
                    return w, port
            except OSError:
                time.sleep(0.05)
        w.kill()
    raise Failed("watch did not serve /metrics")


def metric(port, name):
    """The value of one series on watch's /metrics page (a plain HTTP GET), None when absent."""
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=5) as r:
        page = r.read().decode("utf-8")
    for line in page.splitlines():
        if line.startswith(name + "{") or line.startswith(name + " "):
            return float(line.rsplit(" ", 1)[1])
    return None


def stamp_of(text):
    """Seconds since the epoch of a local time "YYYY-MM-DD HH:MM:SS" (lines) or "...THH:MM:SS" (diary csv)."""
    return time.mktime(time.strptime(text.replace("T", " "), "%Y-%m-%d %H:%M:%S"))


@with_bench()
def case_frozen(b):
    """The exchange hangs (the instrument's process stopped) for 20 s: lost within five
    ticks as "not answering", connected 0, no record and no line meanwhile; back by itself."""
    i = b.instrument
    diary = b.path("d.html")
    w, port = watch_with_metrics(b, "--drive", i.mount, "--every", "0", "--diary", diary, "--period", "1")
    wait_for(lambda: len(w.out.texts()) >= 3 and len(diary_rows(b.a.cli, diary)) >= 2, 15,
             "lines and two records")
    check(metric(port, "dosilink_connected") == 1, "connected 1 while it answers")
    frozen = time.monotonic()
    frozen_wall = time.time()
    os.kill(i.proc.pid, signal.SIGSTOP)
    try:
        # The last poll ended before the stop; five ticks of 700 ms without
        # one, the tick that sees it, and some slack for a loaded machine.
        lost = wait_for(lambda: [(at, t) for at, t in w.err.since(frozen) if "instrument lost" in t], 3.5 + 0.7 + 1.3,
                        "the lost line")
        check(re.fullmatch("instrument lost at " + TIME + r" \(not answering\)", lost[0][1]) is not None,
              "lost, not answering", lost[0][1])
        log(f"     lost {lost[0][0] - frozen:.2f} s after the stop")
        check(metric(port, "dosilink_connected") == 0, "connected 0 while it does not answer")
        polls = metric(port, "dosilink_polls_total")
        check(metric(port, "dosilink_lost_connections_total") == 1, "one lost connection counted")
        time.sleep(max(0, 20 - (time.monotonic() - frozen)))
        check(w.proc.poll() is None, "watch still runs")
        check(metric(port, "dosilink_connected") == 0 and metric(port, "dosilink_polls_total") == polls,
              "still connected 0, no polls counted")
        thawed = time.monotonic()
        thawed_wall = time.time()
        # What the watch wrote while the instrument was stopped: a record may
        # carry the last poll's reading for one tick after that poll, no longer.
        in_freeze = [r for r in diary_rows(b.a.cli, diary)
                     if stamp_of(r["time"]) > frozen_wall + 0.7 and stamp_of(r["time"]) < thawed_wall - 1]
        check(in_freeze == [], "no diary record stamped during the freeze", str([r["time"] for r in in_freeze][:5]))
        late = [t for at, t in w.out.since(frozen + 1.0) if at < thawed]
        check(late == [], "no line printed during the freeze", str(late[:5]))
    finally:
        os.kill(i.proc.pid, signal.SIGCONT)
    back = wait_for(lambda: [(at, t) for at, t in w.err.since(thawed) if "instrument back" in t], 10,
                    "the back line")
    log(f"     back {back[0][0] - thawed:.2f} s after SIGCONT")
    rows_back = len(diary_rows(b.a.cli, diary))
    wait_for(lambda: len(diary_rows(b.a.cli, diary)) >= rows_back + 2, 10, "records after it came back")
    wait_for(lambda: w.out.since(back[0][0]), 5, "lines after it came back")
    check(metric(port, "dosilink_connected") == 1, "connected 1 again")
    wait_for(lambda: metric(port, "dosilink_polls_total") > polls + 2, 5, "polls counted again")
    w.signal(signal.SIGTERM)
    check(w.wait() == 0, "exit code 0")
    err = w.err.texts()
    check(len(err) == 2 and re.fullmatch("instrument back at " + TIME, err[1]) is not None,
          "one lost and one back line", str(err))
    check(only_polls_then_exit(i.commands()), "polls, then the exit commands last")
    rows = diary_rows(b.a.cli, diary)
    crossing_check(rows, "diary")
    with open(diary, "rb") as f:
        check(f.read().endswith(b"</table></body></html>"), "the footer is in place")


class Changes:
    """Times (the file system's own modification times, seconds since the epoch)
    at which each of some files grew, sampled every few milliseconds."""

    def __init__(self, paths):
        self.paths = paths
        self.grew = {p: [] for p in paths}
        self.done = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        sizes = {p: -1 for p in self.paths}
        while not self.done:
            for p in self.paths:
                try:
                    st = os.stat(p)
                except OSError:
                    continue
                if st.st_size > sizes[p]:
                    if sizes[p] >= 0:
                        self.grew[p].append(st.st_mtime_ns / 1e9)
                    sizes[p] = st.st_size
            time.sleep(0.003)

    def stop(self):
        self.done = True
        self.thread.join(5)


@with_bench()
def case_unplug_records(b):
    """Unplugs under --period 1: no record made (or stamped) later than one tick
    after the last status the instrument served."""
    i = b.instrument
    diary = b.path("d.html")
    w = b.watch("--drive", i.mount, "--every", "1", "--diary", diary, "--period", "1")
    wait_for(lambda: os.path.exists(diary) and len(diary_rows(b.a.cli, diary)) >= 2, 15, "two records")
    changes = Changes([i.log_path, diary])
    away = []  # (the last poll before the unplug, the plug), wall-clock seconds
    try:
        for k in range(8):
            # Unplugged somewhere in the records' second, not always just after one.
            since = time.time()
            wait_for(lambda: any(t > since for t in changes.grew[i.log_path]), 5, "a poll")
            time.sleep(0.13 * k)
            i.ask("unplug")
            unplugged = time.time()
            n = len(w.err.texts())
            wait_for(lambda: len(w.err.texts()) > n, 5, "instrument lost")
            time.sleep(0.5)
            plug = time.time()
            i.ask("plug")
            wait_for(lambda: len(w.err.texts()) > n + 1, 5, "instrument back")
            polls = [t for t in changes.grew[i.log_path] if t <= unplugged + 0.02]
            check(polls != [], f"unplug {k + 1}: a poll before it")
            away.append((polls[-1], plug))
        rows_end = len(diary_rows(b.a.cli, diary))
        wait_for(lambda: len(diary_rows(b.a.cli, diary)) > rows_end, 5, "a record after the last plug")
    finally:
        changes.stop()
    w.signal(signal.SIGTERM)
    check(w.wait() == 0, "exit code 0")
    # A little slack over the tick: the log's time is the status command's
    # write, the poll ends with the status read just after it.
    slack = 0.15
    made = changes.grew[diary]
    late = [(k + 1, round(t - last, 2)) for k, (last, plug) in enumerate(away) for t in made
            if last + 0.7 + slack < t < plug]
    check(late == [], "no record made later than a tick after the last poll (unplug, seconds after it)", str(late))
    rows = diary_rows(b.a.cli, diary)
    stamped = [(k + 1, r["time"]) for k, (last, plug) in enumerate(away) for r in rows
               if last + 0.7 + slack < stamp_of(r["time"]) < plug - 1]
    check(stamped == [], "no record stamped later than a tick after the last poll", str(stamped))
    crossing_check(rows, "diary")
    check(len(w.err.texts()) == 16, "a lost and a back line per unplug", str(w.err.texts()[-3:]))
def csv_rows(path):
    """The CSV's rows, and whether it ends with a whole line."""
    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    return list(csv.reader(io.StringIO(text, newline=""))), text.endswith("\r\n")


@with_bench()
def case_disk_full(b):
    """A full 64 KiB tmpfs under the diary and the CSV: a line on stderr per
    failed write, the counter in /metrics, what failed since when and how
    often in /api/status, a sound diary, whole CSV lines after space
    returns, exit code 1."""
    i = b.instrument
    full = b.path("full")
    os.makedirs(full)
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full], capture_output=True)
    if r.returncode != 0:
        log("skipped: cannot mount a tmpfs here: " + r.stderr.decode(errors="replace").strip())
        sys.exit(SKIP)
    try:
        diary, csv_path = os.path.join(full, "d.html"), os.path.join(full, "w.csv")
        # A diary of this instrument with no record yet, and a CSV of a few
        # lines, both padded to end just short of a page.
        w = b.watch("--drive", i.mount, "--diary", diary, "--period", "0", "--every", "0", "--csv", csv_path,
                    "--for", "2")
        check(w.wait() == 0, "the first run sets up the diary and the CSV", str(w.err.texts()))
        pad_diary_and_csv(diary, csv_path)
        filler = fill(full)
        lines_before = len(csv_rows(csv_path)[0])

        port = free_port()
        w = b.watch("--drive", i.mount, "--diary", diary, "--period", "1", "--every", "0", "--csv", csv_path,
                    "--metrics", f"127.0.0.1:{port}")
        want_diary = re.compile(r"diary: cannot write record \d+: No space left on device")
        want_csv = re.compile(r"csv: cannot write record \d+: No space left on device")
        wait_for(lambda: any(want_diary.fullmatch(t) for t in w.err.texts())
                 and any(want_csv.fullmatch(t) for t in w.err.texts()), 10, "a failed diary and CSV write said")

        def errors():
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=5) as r:
                page = r.read().decode()
            return {m[0]: int(m[1]) for m in re.findall(
                r'^dosilink_write_errors_total\{serial="1001",device_type="\d+",file="(\w+)"\} (\d+)$', page, re.M)}
        got = wait_for(lambda: (lambda e: e if e.get("diary", 0) >= 1 and e.get("csv", 0) >= 1 else None)(errors()),
                       5, "the failed writes counted in /metrics")
        check(set(got) == {"diary", "csv"}, "one series for each file", str(got))

        def failures():
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/status", timeout=5) as r:
                return {e["what"]: e for e in json.load(r).get("errors", [])}
        failed = wait_for(lambda: (lambda f: f if {"diary", "csv"} <= set(f) else None)(failures()), 5,
                          "the failures in /api/status")
        check(set(failed) == {"diary", "csv"} and all(
            f["ongoing"] and f["count"] >= 1 and f["reason"] == "No space left on device"
            and re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d", f["since"]) and f["since"] <= f["last"]
            for f in failed.values()), "/api/status: the diary and the CSV failing, since when, how often", str(failed))
        check(json.loads(urllib.request.urlopen(f"http://127.0.0.1:{port}/api/status", timeout=5).read())["connected"],
              "and the instrument connected beside them")
        check(subprocess.run([b.a.cli, "diary", "check", diary], capture_output=True).returncode == 0,
              "diary check accepts the diary on the full disk")
        with open(diary, "rb") as f:
            check(f.read().endswith(b"</table></body></html>"), "the footer is in place")
        rows, whole = csv_rows(csv_path)
        check(whole and len(rows) == lines_before, "the CSV holds no part of a line", f"{len(rows)} {whole}")

        os.unlink(filler)
        freed = time.monotonic()
        wait_for(lambda: len(diary_rows(b.a.cli, diary)) >= 2, 10, "records once there is room again")
        wait_for(lambda: len(csv_rows(csv_path)[0]) >= lines_before + 3, 10, "CSV lines once there is room again")
        over = failures()
        said = {what: len([t for t in w.err.texts() if t.startswith(what + ": cannot write record")])
                for what in ("diary", "csv")}
        check(set(over) == {"diary", "csv"} and all(not over[k]["ongoing"] and over[k]["count"] == said[k]
                                                   and over[k]["since"] == failed[k]["since"] for k in over),
              "once there is room: the failures over, each counted as often as stderr said it",
              f"{over} {said}")
        w.signal(signal.SIGTERM)
        rc = w.wait()
        check(rc == 1, "exit code 1 after a run in which a write failed", str(rc))
        err = w.err.texts()
        check(err and all(want_diary.fullmatch(t) or want_csv.fullmatch(t) for t in err),
              "stderr holds only the failed writes", str(err[:6]))
        check(all(at < freed + 1 for at, t in w.err.since(0)), "no failure once there was room")
        rows, whole = csv_rows(csv_path)
        check(whole and all(len(r) == 11 for r in rows), "every CSV line has 11 fields",
              str([r for r in rows if len(r) != 11][:2]))
        check(subprocess.run([b.a.cli, "diary", "check", diary], capture_output=True).returncode == 0,
              "diary check accepts the diary")
        crossing_check(diary_rows(b.a.cli, diary), "diary")
    finally:
        subprocess.run(["umount", "-l", full])


def case_symlinked_command(a):
    """A folder whose ZATA.TXT (or DATA.TXT) is a symbolic link: refused,
    nothing written through the link, nothing made in the folder."""
    b = Bench(a)
    try:
        target = b.path("precious.txt")
        with open(target, "wb") as f:
            f.write(b"keep me")
        cases = [
            ("ZATA.TXT to a file", "ZATA.TXT", target, "ZATA.TXT is not a regular file"),
            ("ZATA.TXT to nowhere", "ZATA.TXT", b.path("made.txt"), "ZATA.TXT is not a regular file"),
            ("DATA.TXT to a 512-byte file", "DATA.TXT", b.path("status.bin"), "DATA.TXT is not a regular file"),
        ]
        with open(b.path("status.bin"), "wb") as f:
            f.write(b"\0" * 512)
        for name, link, points_to, why in cases:
            folder = b.path(name.replace(" ", "_"))
            os.makedirs(folder)
            if link == "ZATA.TXT":
                with open(os.path.join(folder, "DATA.TXT"), "wb") as f:
                    f.write(b"\0" * 512)
            os.symlink(points_to, os.path.join(folder, link))
            before = sorted(os.listdir(folder))
            w = b.watch("--drive", folder)
            rc = w.wait()
            err = w.err.texts()
            with open(target, "rb") as f:
                check(f.read() == b"keep me", f"{name}: the link's target is untouched")
            check(not os.path.exists(b.path("made.txt")), f"{name}: no file made where a dangling link points")
            check(sorted(os.listdir(folder)) == before, f"{name}: nothing made in the folder")
            check(rc == 1 and err == [f"dosilink-cli: {folder}: no instrument there ({why})", NO_DEVICE_NAMED],
                  f"{name}: refused, says why", f"rc={rc} {err}")
    finally:
        b.close()


@with_bench()
def case_two_watches(b):
    """A second watch on a diary in use: refused at once, before it looks for
    the instrument; the first one's numbering goes on undisturbed."""
    i = b.instrument
    diary = b.path("d.html")
    first = b.watch("--drive", i.mount, "--diary", diary, "--period", "1")
    wait_for(lambda: os.path.exists(diary) and len(diary_rows(b.a.cli, diary)) >= 2, 10, "two records")
    want = [f"dosilink-cli: {diary}: the diary is in use by another program"]
    empty = b.path("empty")
    os.makedirs(empty)
    for drive in (i.mount, empty):
        w = b.watch("--drive", drive, "--diary", diary, "--period", "1")
        rc = w.wait(5)
        check(rc == 1 and w.err.texts() == want and w.out.texts() == [],
              f"--drive {os.path.basename(drive)}: refused with the message alone", f"rc={rc} {w.err.texts()}")
    n = len(diary_rows(b.a.cli, diary))
    wait_for(lambda: len(diary_rows(b.a.cli, diary)) >= n + 2, 10, "the first watch goes on")
    first.signal(signal.SIGTERM)
    check(first.wait() == 0, "the first watch ends with exit code 0")
    # Let go with the first watch: the next one may have it.
    w = b.watch("--drive", i.mount, "--diary", diary, "--period", "1", "--for", "3")
    check(w.wait() == 0 and w.err.texts() == [], "a later watch takes the diary", str(w.err.texts()))
    rows = diary_rows(b.a.cli, diary)
    crossing_check(rows, "diary")
    check(len(rows) > n + 2, "the later watch appended", f"{n} {len(rows)}")


@with_bench()
def case_csv_fifo(b):
    """A FIFO as --csv or --diary: refused at once (or ended by SIGTERM
    within a second), never waited on."""
    i = b.instrument
    fifo = b.path("pipe")
    os.mkfifo(fifo)
    for option in ("--csv", "--diary"):
        w = b.watch("--drive", i.mount, option, fifo)
        try:
            w.proc.wait(1)
        except subprocess.TimeoutExpired:
            w.signal(signal.SIGTERM)
        rc = w.wait(1)
        err = w.err.texts()
        check(rc == 1 and err == [f"dosilink-cli: {fifo}: not a regular file"], f"{option} FIFO: refused at once",
              f"rc={rc} {err}")
    check(i.commands() == [], "nothing sent to the instrument")


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    sys.exit(run_cases(CASES, sys.argv[1:]))
