#!/usr/bin/env python3
"""dosilink-cli.exe watch under Wine against the virtual instrument, mapped
as removable drive G: of a fresh prefix (scripts/instrument-bench).

  watch_win.py --exe PATH --native-cli PATH --instrument PATH --template DIR CASE
Cases: letter (G: named: lines that follow the instrument, an unplug for 5 s
and back as another serial, the diary, the exit commands after --for),
crossing (a red row up and a normal one down), ctrl_c (SIGINT as Wine's
Ctrl-C: the exit commands), scan (no --drive: the D-to-Z scan finds G:),
refused (a letter that is no instrument, bad arguments, --web-config), in_use (a second
watch on a diary the first holds: refused before it looks for the
instrument), listen (--listen: /metrics, /api/status and the page fetched
from the Linux side; a second program on the same port refused), peers (one
address keeping 32 idle connections open, each reopened before its
deadline: it holds 16, and scrapes, the page and the API are answered from
it and from another address), hosts (a rebinding name refused with 421, the
address, localhost and an --allow-host name served). Exit 0 passed, 1
failed, 77 skipped.
"""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from watch_harness import (SKIP, Drain, Failed, Watch, check, diary_rows, fill, fuse_usable, log,  # noqa: E402
                           pad_diary_and_csv, unread_pipe, wait_for)
from live_server import Hog, held_open, host_status, scrape, scrape_beside_hog  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BENCH = os.path.join(ROOT, "scripts", "instrument-bench")
TIME = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d"


class WinBench:
    def __init__(self, a):
        self.a = a
        self.dir = tempfile.mkdtemp(prefix="dl.", dir="/tmp")
        env = dict(os.environ, DOSILINK_INSTRUMENT=a.instrument)
        r = subprocess.run([BENCH, "start", "--dir", self.dir, "--template", a.template, "--letter", "g",
                            "--", "--seed", "9"], capture_output=True, text=True, env=env)
        if r.returncode != 0:
            raise Failed("the bench did not start: " + r.stderr)
        self.env = {}
        with open(os.path.join(self.dir, "bench.env")) as f:
            for line in f:
                k, _, v = line.strip().partition("=")
                self.env[k] = v.strip("'\"")
        self.log = self.env["INSTRUMENT_LOG"]
        self.work = os.path.join(self.env["INSTRUMENT_PREFIX"], "drive_c", "work")
        os.makedirs(self.work, exist_ok=True)

    def ask(self, *lines):
        r = subprocess.run([self.a.instrument, "--ask", self.env["INSTRUMENT_CONTROL"]] + list(lines),
                           capture_output=True, text=True)
        if r.returncode != 0:
            raise Failed(f"instrument refused {lines}: {r.stdout}")

    def commands(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="latin-1") as f:
            return [line.rstrip("\n") for line in f]

    def watch(self, *args, **streams):
        env = dict(os.environ, DOSILINK_INSTRUMENT=self.a.instrument)
        return Watch([BENCH, "exec", "--dir", self.dir, self.a.exe, "watch"] + list(args), env=env, **streams)

    def close(self):
        subprocess.run([BENCH, "stop", "--dir", self.dir], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)


def exits_last(cmds):
    return len(cmds) > 3 and cmds[-3:] == ["Z", "l0", "a"] and set(cmds[:-3]) == {"2"}


def case_letter(b):
    b.ask("set c 42", "set g 7")
    w = b.watch("--drive", "G:", "--every", "1", "--diary", "C:\\work\\d.html", "--period", "1", "--for", "25")
    wait_for(lambda: len(w.out.texts()) >= 3, 30, "three lines")
    check(all(re.fullmatch(TIME + r"  Scan  42 1/sec  ±7%", t) for t in w.out.texts()), "text lines",
          str(w.out.texts()[:2]))
    b.ask("set c 77")
    wait_for(lambda: any("  77 1/sec" in t for t in w.out.texts()), 10, "the reading following the change")
    b.ask("unplug")
    wait_for(lambda: any("instrument lost" in t for t in w.err.texts()), 10, "instrument lost")
    n = len(b.commands())
    b.ask("set M 2002")  # another instrument comes back
    time.sleep(5)
    check(len(b.commands()) == n, "nothing sent while unplugged")
    b.ask("plug")
    wait_for(lambda: any("instrument back" in t for t in w.err.texts()), 10, "instrument back")
    rc = w.wait(60)
    check(rc == 0, "--for ends with exit code 0", str(rc))
    err = [t for t in w.err.texts() if t.startswith("instrument")]
    check(len(err) == 2 and re.fullmatch("instrument lost at " + TIME, err[0])
          and re.fullmatch("instrument back at " + TIME, err[1]), "lost and back", str(w.err.texts()))
    check(exits_last(b.commands()) and len(b.commands()) > n + 5, "polls resumed; Z, l0, a last",
          str(b.commands()[-5:]))
    rows = diary_rows(b.a.native_cli, os.path.join(b.work, "d.html"))
    check([int(r["number"]) for r in rows] == list(range(1, len(rows) + 1)) and len(rows) >= 10,
          "the diary: consecutive numbers", str(len(rows)))
    names = [r["instrument"] for r in rows]
    k = len([x for x in names if "number 1001" in x])
    check(k > 0 and all("number 2002" in x for x in names[k:]) and len(names) > k,
          "records of the other serial under its own description row", str(sorted(set(names))))


def case_crossing(b):
    b.ask("set p 100", "set c 50")
    w = b.watch("--drive", "g", "--every", "0", "--diary", "C:\\work\\d.html", "--period", "0", "--for", "15")
    wait_for(lambda: w.out.texts(), 30, "a first line")
    b.ask("set c 500")
    wait_for(lambda: any(t.endswith("OVER") for t in w.out.texts()), 10, "a line over the threshold")
    b.ask("set c 5")
    wait_for(lambda: not w.out.texts()[-1].endswith("OVER"), 10, "a line under it again")
    check(w.wait(60) == 0, "exit code 0")
    rows = diary_rows(b.a.native_cli, os.path.join(b.work, "d.html"))
    got = [(r["over_threshold"], r["value"]) for r in rows]
    check(got == [("1", "500"), ("0", "5")], "one red row up, one normal row down", str(got))


def descendants(pid):
    """pid and every process below it (Wine runs the program as a Linux child)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    tree = [pid]
    for p in tree:
        tree += [c for c, parent in parents.items() if parent == p]
    return tree


def case_ctrl_c(b):
    """SIGINT reaches the program as Ctrl-C through Wine's console: the exit commands, exit 0."""
    w = b.watch("--drive", "G:", "--every", "0", "--diary", "C:\\work\\d.html")
    wait_for(lambda: len(w.out.texts()) >= 2, 30, "two lines")
    program = []
    for pid in descendants(w.proc.pid):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"dosilink-cli.exe" in f.read().split(b"\0")[0]:
                    program.append(pid)
        except OSError:
            pass
    check(len(program) == 1, "the program's own process", str(program))
    os.kill(program[0], signal.SIGINT)
    check(w.wait(30) == 0, "Ctrl-C ends with exit code 0")
    check(exits_last(b.commands()), "Z, l0, a last after Ctrl-C", str(b.commands()[-4:]))
    with open(os.path.join(b.work, "d.html"), "rb") as f:
        check(f.read().endswith(b"</table></body></html>"), "the diary ends with its footer")


def case_scan(b):
    w = b.watch("--every", "0", "--for", "4")
    rc = w.wait(60)
    check(rc == 0 and len(w.out.texts()) >= 2, "the D-to-Z scan found G:", f"rc={rc} {w.err.texts()}")
    check(exits_last(b.commands()), "polls, then the exit commands")


def case_refused(b):
    """No instrument where it is named: exactly these lines, the native build's own (a table)."""
    os.makedirs(os.path.join(b.work, "empty"), exist_ok=True)
    named = "No connected device. Try --wait to wait for one."
    cases = [
        (("--drive", "M"), [named]),
        (("--drive", "C:\\nowhere"), ["dosilink-cli: C:\\nowhere: no instrument there (no such folder)", named]),
        (("--drive", "C:\\work\\empty"),
         ["dosilink-cli: C:\\work\\empty: no instrument there (no 512-byte DATA.TXT)", named]),
    ]
    for args, want in cases:
        w = b.watch(*args, "--for", "4")
        rc = w.wait(60)
        check(rc == 1 and w.err.texts() == want, f"{args[1]}: told what to try, exit 1", f"rc={rc} {w.err.texts()}")
    for listen, want in (("localhost:9731", "the host is to be an IP address, not a name (127.0.0.1, [::1], 0.0.0.0)"),
                         ("0.0.0.0:99999", "the port is to be a number from 1 to 65535")):
        w = b.watch("--listen", listen)
        line = f"watch: --listen: '{listen}': {want}. See dosilink-cli watch --help"
        check(w.wait(60) == 2 and w.err.texts() == [line], f"--listen {listen}: says which part is wrong",
              str(w.err.texts()))
    for every in ("x", "nan"):
        w = b.watch("--every", every)
        check(w.wait(60) == 2 and any("--every" in t for t in w.err.texts()), f"--every {every}: exit 2",
              str(w.err.texts()))
    # No TLS library in the Windows build: refused, whatever the file.
    w = b.watch("--drive", "G:", "--listen", "127.0.0.1:9731", "--web-config", "C:\\work\\web.yml")
    check(w.wait(60) == 2 and w.err.texts() == ["dosilink-cli: --web-config is available in the Linux build of "
                                               "dosilink-cli"], "--web-config: refused in one line, exit 2",
          str(w.err.texts()))
    check(b.commands() == [], "nothing sent")


def case_in_use(b):
    """The diary's share mode keeps a second watch off it, with the message."""
    diary = "C:\\work\\d.html"
    first = b.watch("--drive", "G:", "--diary", diary, "--period", "1", "--for", "40")
    path = os.path.join(b.work, "d.html")
    wait_for(lambda: os.path.exists(path) and len(diary_rows(b.a.native_cli, path)) >= 2, 30, "two records")
    n = len(b.commands())
    w = b.watch("--drive", "M", "--diary", diary)
    rc = w.wait(60)
    check(rc == 1 and w.err.texts() == [f"dosilink-cli: {diary}: the diary is in use by another program"],
          "a second watch is refused with the message alone", f"rc={rc} {w.err.texts()}")
    first.signal(signal.SIGTERM)
    first.wait(60)
    check(set(b.commands()[n:]) <= {"2", "Z", "l0", "a"}, "the second watch sent nothing")
    rows = diary_rows(b.a.native_cli, path)
    check([int(r["number"]) for r in rows] == list(range(1, len(rows) + 1)), "consecutive numbers")


def fetch(url):
    """(status, headers, body) of a GET, or None while nothing answers."""
    try:
        with urllib.request.urlopen(url, timeout=5) as r:
            return r.status, r.headers, r.read()
    except OSError:
        return None


def case_listen(b):
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    base = f"http://127.0.0.1:{port}"
    b.ask("set c 42", "set g 7")
    w = b.watch("--drive", "G:", "--every", "1", "--listen", f"127.0.0.1:{port}", "--for", "25")
    got = wait_for(lambda: fetch(base + "/api/status"), 30, "/api/status answering")
    status = json.loads(got[2])
    check(got[0] == 200 and got[1]["Content-Type"] == "application/json" and got[1]["Cache-Control"] == "no-store",
          "/api/status: JSON, not to be stored", str(dict(got[1])))
    wait_for(lambda: json.loads(fetch(base + "/api/status")[2])["value"] == 42, 10, "the reading 42 in /api/status")
    status = json.loads(fetch(base + "/api/status")[2])
    check(status["connected"] and status["mode"] == "Scan" and status["panel"]["value_text"] == "42"
          and status["panel"]["unit_text"] == "1/sec" and "number 1001" in status["instrument"],
          "/api/status: connected, Scan 42 1/sec, the instrument", str(status))
    metrics = fetch(base + "/metrics")
    text = metrics[2].decode()
    check(metrics[0] == 200 and metrics[1]["Content-Type"] == "text/plain; version=0.0.4"
          and re.search(r'^dosilink_count_rate_per_second\{serial="1001",device_type="0"\} 42$', text, re.M)
          and re.search(r'^dosilink_connected\{[^}]*\} 1$', text, re.M), "/metrics: connected, count rate 42", text)
    if shutil.which("promtool"):
        r = subprocess.run(["promtool", "check", "metrics"], input=metrics[2], capture_output=True)
        check(r.returncode == 0, "promtool check metrics: no complaint", (r.stdout + r.stderr).decode())
    page = fetch(base + "/")
    check(page[0] == 200 and page[1]["Content-Type"].startswith("text/html")
          and page[1]["X-Content-Type-Options"] == "nosniff"
          and "default-src 'self'" in page[1]["Content-Security-Policy"]
          and b'<script src="/app.js"' in page[2], "the page, with its safety headers")
    script = fetch(base + "/app.js")
    check(script[0] == 200 and b"EventSource" in script[2], "its script")
    icon = fetch(base + "/favicon.ico")
    check(icon is not None and icon[0] == 200 and icon[1]["Content-Type"] == "image/svg+xml"
          and icon[2].startswith(b"<svg"), "its icon at /favicon.ico", str(icon and icon[0]))
    # A second program on the same port is refused: the port is not shared.
    w2 = b.watch("--drive", "G:", "--listen", f"127.0.0.1:{port}", "--for", "5")
    rc = w2.wait(60)
    check(rc == 1 and any(f"cannot listen on 127.0.0.1 port {port}" in t for t in w2.err.texts()),
          "a second watch on the same port: refused, exit 1", f"rc={rc} {w2.err.texts()}")
    check(fetch(base + "/metrics")[0] == 200, "the first still answers")
    rc = w.wait(90)
    check(rc == 0, "--for ends with exit code 0", str(rc))
    check(exits_last(b.commands()), "Z, l0, a last", str(b.commands()[-4:]))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def case_peers(b):
    port = free_port()
    w = b.watch("--drive", "G:", "--every", "1", "--listen", f"127.0.0.1:{port}", "--for", "30")
    wait_for(lambda: scrape(port) == 200, 30, "the server answering")
    idle = []
    for _ in range(32):
        idle.append(socket.create_connection(("127.0.0.1", port), timeout=5))
        time.sleep(0.02)
    time.sleep(1.0)
    held = [held_open(s) for s in idle]
    check(held == [False] * 16 + [True] * 16, "one address holds 16 of the 32 connections, the newest",
          "".join("h" if h else "." for h in held))
    for s in idle:
        s.close()
    hog = Hog(port)
    time.sleep(1.0)
    began = time.monotonic()
    scrape_beside_hog(port, hog, 10)
    check(hog.opened > 32 * 2, "the hog kept reopening meanwhile", str(hog.opened))
    check(len(w.out.since(began)) >= 8, "a line every second meanwhile", str(len(w.out.since(began))))
    check(w.wait(90) == 0, "--for ends with exit code 0")


def case_hosts(b):
    port = free_port()
    w = b.watch("--drive", "G:", "--listen", f"127.0.0.1:{port}", "--allow-host", "Station.Example", "--for", "12")
    wait_for(lambda: scrape(port) == 200, 30, "the server answering")
    for target in ("/", "/api/status", "/events", "/metrics"):
        st, answer = host_status(port, f"rebind.attacker.example:{port}", target)
        check(st == 421 and b"serial" not in answer and b"dosilink_" not in answer,
              f"{target} under a rebinding name: 421, nothing of the instrument", answer[:120])
    table = [(f"127.0.0.1:{port}", 200), ("127.0.0.1", 200), (f"localhost:{port}", 200),
             (f"station.example:{port}", 200), ("127.0.0.2", 421), ("localhost.attacker.example", 421),
             ("::1", 400), (None, 400)]
    wrong = [f"{h!r}: {got}" for h, want in table if (got := host_status(port, h)[0]) != want]
    check(not wrong, f"{len(table)} Host fields on a loopback bind", "; ".join(wrong))
    check(w.wait(90) == 0, "--for ends with exit code 0")
    port0 = free_port()
    w0 = b.watch("--drive", "G:", "--listen", f"0.0.0.0:{port0}", "--for", "12")
    wait_for(lambda: host_status(port0, "127.0.0.1")[0] == 200, 30, "the server on 0.0.0.0")
    table0 = [("127.0.0.2", f"127.0.0.2:{port0}", 200), ("127.0.0.2", "localhost", 200),
              ("127.0.0.1", "127.0.0.2", 421), ("127.0.0.1", "rebind.attacker.example", 421)]
    wrong = [f"{h!r} at {at}: {got}" for at, h, want in table0 if (got := host_status(port0, h, connect=at)[0]) != want]
    check(not wrong, f"{len(table0)} Host fields on 0.0.0.0", "; ".join(wrong))
    check(w0.wait(90) == 0, "--for ends with exit code 0")


def api_status(base):
    got = fetch(base + "/api/status")
    return json.loads(got[2]) if got else None


def csv_records(path):
    with open(path, encoding="utf-8", newline="") as f:
        return len(f.read().split("\r\n")) - 2


def case_unread(b):
    """stdout a full pipe nobody reads: the station goes on (status, diary,
    CSV), the drop shows in /api/status; once read, one stderr line tells
    how many were dropped and the CSV has a record for every line printed
    or dropped."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    base = f"http://127.0.0.1:{port}"
    r, wfd = unread_pipe()
    path, csv_path = os.path.join(b.work, "d.html"), os.path.join(b.work, "w.csv")
    w = b.watch("--drive", "G:", "--every", "0", "--json", "--diary", "C:\\work\\d.html", "--period", "1",
                "--csv", "C:\\work\\w.csv", "--listen", f"127.0.0.1:{port}", "--for", "60", stdout=wfd)
    os.close(wfd)
    try:
        wait_for(lambda: (api_status(base) or {}).get("connected"), 30, "watch connected and serving")
        wait_for(lambda: os.path.exists(path) and len(diary_rows(b.a.native_cli, path)) >= 2, 15, "two records")
        rows0 = len(diary_rows(b.a.native_cli, path))
        stale, end = [], time.monotonic() + 10
        while time.monotonic() < end:
            time.sleep(1)
            s = api_status(base)
            check(s is not None and s["connected"], "/api/status answers, connected")
            # A reading of the last seconds, whenever it is asked.
            recent = time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(time.time() - 3))
            if s["time"] < recent:
                stale.append((recent, s["time"]))
        check(stale == [], "the status's time goes on while nobody reads", str(stale[:3]))
        check(len(diary_rows(b.a.native_cli, path)) >= rows0 + 5, "the diary goes on")
        check(csv_records(csv_path) >= 10, "the CSV goes on")

        def dropped():
            return {e["what"]: e for e in (api_status(base) or {}).get("errors", [])}.get("stdout")
        d = wait_for(dropped, 60, "dropped lines in /api/status")
        check(d["reason"] == "not read" and d["ongoing"], "/api/status: stdout not read", str(d))
        check(w.err.texts() == [], "nothing said while nobody reads", str(w.err.texts()))
        reader = Drain(r)
        told = wait_for(lambda: [t for t in w.err.texts() if "dropped" in t], 15, "the drop told")
        m = re.fullmatch(r"stdout: (\d+) lines? dropped while nobody read it", told[0])
        check(m is not None and len(told) == 1, "told once: how many were dropped", str(told))
        rc = w.wait(90)
        check(rc == 0, "--for ends with exit code 0", str(rc))
        reader.thread.join(5)
        lines = [json.loads(t) for t in reader.lines()]
        records = csv_records(csv_path)
        check(records == len(lines) + int(m.group(1)), "every record is a printed line or one of those dropped",
              f"{records} records, {len(lines)} lines, {m.group(1)} dropped")
        check(exits_last(b.commands()), "Z, l0, a last", str(b.commands()[-4:]))
    finally:
        os.close(r)


def case_gone(b):
    """stdout a pipe whose reader has gone: said once, every line counted as lost."""
    r, wfd = os.pipe()
    os.close(r)
    csv_path = os.path.join(b.work, "w.csv")
    w = b.watch("--drive", "G:", "--every", "0", "--csv", "C:\\work\\w.csv", "--for", "8", stdout=wfd)
    os.close(wfd)
    rc = w.wait(60)
    err = w.err.texts()
    check(rc == 0, "--for ends with exit code 0", f"{rc} {err}")
    m = re.fullmatch(r"stdout: (\d+) lines? lost: Broken pipe", err[-1]) if len(err) == 2 else None
    check(m is not None and err[0] == "stdout: cannot print: Broken pipe", "said at once and at the end", str(err))
    check(int(m.group(1)) == csv_records(csv_path) >= 5, "every line counted: one for each CSV record",
          f"{m.group(1)} {csv_records(csv_path)}")


def case_disk_full(b):
    """The diary and the CSV on a full 64 KiB tmpfs (C:\\work\\full): what
    failed, since when and how often in /api/status; over once there is room."""
    full = os.path.join(b.work, "full")
    os.makedirs(full)
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full], capture_output=True)
    if r.returncode != 0:
        log("skipped: cannot mount a tmpfs here: " + r.stderr.decode(errors="replace").strip())
        raise Skipped()
    try:
        files = ["--diary", "C:\\work\\full\\d.html", "--csv", "C:\\work\\full\\w.csv"]
        w = b.watch("--drive", "G:", "--period", "0", "--every", "0", "--for", "3", *files)
        check(w.wait(60) == 0, "the first run sets up the diary and the CSV", str(w.err.texts()))
        pad_diary_and_csv(os.path.join(full, "d.html"), os.path.join(full, "w.csv"))
        filler = fill(full)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        base = f"http://127.0.0.1:{port}"
        w = b.watch("--drive", "G:", "--period", "1", "--every", "0", "--listen", f"127.0.0.1:{port}",
                    "--for", "40", *files)

        def failures():
            return {e["what"]: e for e in (api_status(base) or {}).get("errors", [])}
        failed = wait_for(lambda: (lambda f: f if {"diary", "csv"} <= set(f) else None)(failures()), 40,
                          "the failures in /api/status")
        check(set(failed) == {"diary", "csv"} and all(
            f["ongoing"] and f["count"] >= 1 and f["reason"] == "No space left on device" and f["since"] <= f["last"]
            for f in failed.values()), "/api/status: the diary and the CSV failing, since when, how often", str(failed))
        check(api_status(base)["connected"], "the instrument connected beside them")
        os.unlink(filler)
        over = wait_for(lambda: (lambda f: f if f and not any(e["ongoing"] for e in f.values()) else None)(failures()),
                        15, "the failures over once there is room")
        check(all(over[k]["since"] == failed[k]["since"] and over[k]["count"] >= failed[k]["count"] for k in over),
              "their first time and counts kept", str(over))
        rc = w.wait(90)
        check(rc == 1, "exit code 1 after a run in which a write failed", str(rc))
        said = {k: len([t for t in w.err.texts() if t.startswith(k + ": cannot write record")]) for k in over}
        check(all(over[k]["count"] == said[k] for k in over), "counted as often as stderr said it", f"{over} {said}")
    finally:
        subprocess.run(["umount", "-l", full])


class Skipped(Exception):
    pass


CASES = {"letter": case_letter, "crossing": case_crossing, "ctrl_c": case_ctrl_c, "scan": case_scan,
         "refused": case_refused, "in_use": case_in_use, "listen": case_listen, "peers": case_peers,
         "hosts": case_hosts, "unread": case_unread, "gone": case_gone, "disk_full": case_disk_full}


def main():
    p = argparse.ArgumentParser()
    for o in ("--exe", "--native-cli", "--instrument", "--template"):
        p.add_argument(o, required=True)
    p.add_argument("case", choices=sorted(CASES))
    a = p.parse_args()
    if not fuse_usable() or not shutil.which("wine"):
        log("skipped: no FUSE or no Wine here")
        return SKIP
    b = None
    try:
        b = WinBench(a)
        CASES[a.case](b)
    except Failed as e:
        log(f"FAILED: {e}")
        return 1
    except Skipped:
        return SKIP
    finally:
        if b:
            b.close()
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
