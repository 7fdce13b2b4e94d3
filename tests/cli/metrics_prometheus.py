#!/usr/bin/env python3
"""watch's /metrics as a real Prometheus sees it.

Two scenarios, each with its own folder, free ports and a Prometheus of its
own that scrapes every second and is asked over its HTTP API:
  sample  metrics_sample, a server with a fixed snapshot whose labels need
          every escape and a Windows-1251 text: the labels and values come
          back from Prometheus as they were before escaping.
  watch   the virtual instrument (dosilink-instrument on a FUSE mount) with
          forced readings, and `dosilink-cli watch --drive MOUNT --metrics
          127.0.0.1:PORT --diary FILE --period 1` on it: every series matches
          the instrument, follows a change of it, an unplug and the plug back.
Everything started is torn down, also on failure (the logs are kept then).

  metrics_prometheus.py sample --sample PATH
  metrics_prometheus.py watch --cli PATH --instrument PATH
Exit 0 passed, 1 failed, 77 skipped (no Prometheus or no FUSE here).
"""
import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "scripts", "lib"))
import instrument as instrument_bench  # noqa: E402

SKIP = 77
WAIT = 30.0  # seconds for any one expected state to show in Prometheus

# The instrument's forced status fields: key -> value (see the status block
# keys: c count rate, d dose rate, b dose, f alpha, e beta, g statistical
# error, C Gamma threshold, B Beta threshold).
SERIAL = 4321
DEVICE_TYPE = 3
FORCED = {"c": 28.5, "d": 0.57, "b": 12.25, "f": 3.5, "e": 4.75, "g": 9.5, "C": 0.8, "B": 6.5}

started = []   # (name, Popen) in start order, stopped in reverse
failures = []


def log(text):
    print(text, flush=True)


def check(ok, what, detail=""):
    log(("ok   " if ok else "FAIL ") + what + ("" if ok or not detail else f" ({detail})"))
    if not ok:
        failures.append(what)
    return ok


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start(name, argv, **kw):
    p = subprocess.Popen(argv, **kw)
    started.append((name, p))
    return p


def stop(p, sig=signal.SIGTERM, wait=10):
    if p.poll() is None:
        p.send_signal(sig)
        try:
            p.wait(wait)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
    return p.returncode


class Prometheus:
    def __init__(self, work, targets):
        self.work = work
        self.targets = targets  # job -> "127.0.0.1:PORT"
        self.proc = None
        self.base = None

    def start(self):
        config = os.path.join(self.work, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n  evaluation_interval: 1s\n")
            f.write("scrape_configs:\n")
            for job, target in self.targets.items():
                f.write(f"  - job_name: {job}\n    static_configs:\n      - targets: ['{target}']\n")
        # A free port may be taken between the look and Prometheus' bind:
        # try again on another.
        for attempt in range(3):
            port = free_port()
            data = tempfile.mkdtemp(prefix="tsdb.", dir=self.work)
            out = open(os.path.join(self.work, f"prometheus.{attempt}.log"), "w")
            self.proc = start("prometheus", [
                "prometheus", f"--config.file={config}", f"--storage.tsdb.path={data}",
                f"--web.listen-address=127.0.0.1:{port}", "--log.level=warn"],
                stdout=out, stderr=subprocess.STDOUT, cwd=self.work)
            self.base = f"http://127.0.0.1:{port}"
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and self.proc.poll() is None:
                try:
                    with urllib.request.urlopen(self.base + "/-/ready", timeout=2) as r:
                        if r.status == 200:
                            return True
                except OSError:
                    pass
                time.sleep(0.2)
            stop(self.proc)
        return False

    def query(self, expr):
        url = self.base + "/api/v1/query?" + urllib.parse.urlencode({"query": expr})
        with urllib.request.urlopen(url, timeout=5) as r:
            answer = json.load(r)
        if answer.get("status") != "success":
            raise RuntimeError(f"query {expr}: {answer}")
        return answer["data"]["result"]

    def wait_for(self, expr, good, what):
        """Polls expr until good(result) holds; checks it."""
        deadline = time.monotonic() + WAIT
        result = None
        while time.monotonic() < deadline:
            result = self.query(expr)
            if good(result):
                return check(True, what)
            time.sleep(0.25)
        return check(False, what, f"last answer to {expr}: {result}")


def one_value(job, name, value=None):
    """A condition: exactly one series of name in job, with this value if given."""
    def good(result):
        return len(result) == 1 and (value is None or float(result[0]["value"][1]) == value)
    return f'{name}{{job="{job}"}}', good


def lint(port, what):
    """Prometheus' own linter on the page as served: no complaints."""
    if not shutil.which("promtool"):
        log("promtool missing: the page is not linted")
        return
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=5) as r:
        page = r.read()
    p = subprocess.run(["promtool", "check", "metrics"], input=page, capture_output=True, timeout=30)
    check(p.returncode == 0 and not p.stdout.strip() and not p.stderr.strip(),
          f"promtool check metrics finds nothing in {what}", (p.stdout + p.stderr).decode(errors="replace"))


def labels_of(result):
    m = dict(result[0]["metric"])
    for k in ("__name__", "job", "instance"):
        m.pop(k, None)
    return m


def sample_checks(prom):
    """The fixed snapshot: escaped labels come back as they were meant."""
    job = "sample"
    expr, good = one_value(job, "up", 1)
    if not prom.wait_for(expr, good, "the sample server is scraped (up 1)"):
        return
    expr, good = one_value(job, "dosilink_connected", 1)
    if not prom.wait_for(expr, good, "the sample's series are in Prometheus"):
        return
    r = prom.query('dosilink_connected{job="sample"}')
    check(labels_of(r) == {"serial": '12"3\\4\n5', "device_type": "ДКГ-01 № µ"},
          "labels read back by Prometheus as they were before escaping", labels_of(r))
    expected = {
        "dosilink_count_rate_per_second": 28.5,
        "dosilink_dose_rate_microsieverts_per_hour": 0.57,
        "dosilink_dose_microsieverts": 123456.789012,
        "dosilink_beta_flux_per_minute_square_centimetre": 1e22,
        "dosilink_statistical_error_percent": 9.5,
        "dosilink_dose_rate_threshold_microsieverts_per_hour": 0.25,
        "dosilink_mode": 1,
        "dosilink_over_threshold": 1,
        "dosilink_polls_total": 9007199254740993.0,
        "dosilink_lost_connections_total": 3,
        "dosilink_diary_records_total": 0,
    }
    for name, value in expected.items():
        r = prom.query(f'{name}{{job="sample"}}')
        check(len(r) == 1 and float(r[0]["value"][1]) == value, f"{name} = {value}", r)
    r = prom.query('{job="sample",__name__=~"dosilink_alpha.*"}')
    check(r == [], "a mode without a reading is no series")
    r = prom.query('scrape_samples_scraped{job="sample"}')
    check(len(r) == 1 and float(r[0]["value"][1]) == 12, "12 samples per scrape", r)


class Instrument:
    """The virtual instrument in the work folder (drive, control.sock,
    commands.log, instrument.out), started through scripts/lib/instrument.py."""

    def __init__(self, binary, work):
        self.binary = binary
        self.work = work
        self.bench = None

    def ready(self):
        try:
            self.bench = instrument_bench.start(self.work, [
                "--serial", str(SERIAL), "--device-type", str(DEVICE_TYPE), "--mode", "1", "--language", "1",
                "--seed", "7"], program=self.binary)
        except instrument_bench.InstrumentError as e:
            log(str(e))
            return False
        self.mount = self.bench.mount
        return True

    def ask(self, *lines):
        try:
            instrument_bench.ask(self.bench.control, *lines)
            return True
        except instrument_bench.InstrumentError as e:
            log(str(e))
            return False

    def close(self):
        if self.bench:
            instrument_bench.stop(self.bench)


DIARY_AT_START = 500  # records of the diary watch is started on


def start_watch(cli, instrument, work):
    """watch with metrics on a free port; another port if that one was taken.
    Its diary holds DIARY_AT_START records before it starts."""
    diary = os.path.join(work, "diary.html")
    if not os.path.exists(diary):
        r = subprocess.run([cli, "diary", "sample", "--rows", str(DIARY_AT_START), diary], capture_output=True,
                           text=True, timeout=60)
        check(r.returncode == 0, f"a diary of {DIARY_AT_START} records to start on", r.stderr)
    for attempt in range(3):
        port = free_port()
        err = open(os.path.join(work, f"watch.{attempt}.err"), "w+")
        out = open(os.path.join(work, f"watch.{attempt}.out"), "w")
        p = start("watch", [cli, "watch", "--drive", instrument.mount, "--metrics", f"127.0.0.1:{port}",
                            "--diary", diary, "--period", "1"],
                  stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and p.poll() is None:
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=1):
                    return p, port, diary
            except OSError:
                time.sleep(0.05)
        stop(p)
        err.seek(0)
        log(f"watch did not listen on port {port}: {err.read().strip()}")
    return None, None, diary


def second_watch_refused(cli, instrument, port):
    """A second watch on the port already served ends at once: two servers
    on one port would split the scrapes between them."""
    r = subprocess.run([cli, "watch", "--drive", instrument.mount, "--metrics", f"127.0.0.1:{port}"],
                       stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
    check(r.returncode == 1 and f"--metrics cannot listen on 127.0.0.1 port {port}" in r.stderr,
          "a second watch on the same port is refused (exit 1, message)", (r.returncode, r.stderr))


def watch_checks(prom, instrument, watch, cli, port):
    job = "watch"
    expr, good = one_value(job, "dosilink_connected", 1)
    if not prom.wait_for(expr, good, "watch is scraped and connected"):
        return
    second_watch_refused(cli, instrument, port)
    # The run's counter starts at 0 over a diary that held 500 already; the
    # file's count is a gauge of its own (both from the same scrape).
    prom.wait_for(f'dosilink_diary_file_records{{job="{job}"}} - dosilink_diary_records_total{{job="{job}"}}',
                  lambda r: len(r) == 1 and float(r[0]["value"][1]) == DIARY_AT_START,
                  f"dosilink_diary_records_total counts this run's records alone: the file's "
                  f"dosilink_diary_file_records is {DIARY_AT_START} more")
    lint(port, "watch's page")
    want = {
        "dosilink_count_rate_per_second": FORCED["c"],
        "dosilink_dose_rate_microsieverts_per_hour": FORCED["d"],
        "dosilink_dose_microsieverts": FORCED["b"],
        "dosilink_alpha_flux_per_minute_square_centimetre": FORCED["f"],
        "dosilink_beta_flux_per_minute_square_centimetre": FORCED["e"],
        "dosilink_statistical_error_percent": FORCED["g"],
        "dosilink_dose_rate_threshold_microsieverts_per_hour": FORCED["C"],
        "dosilink_mode": 1,
        "dosilink_over_threshold": 0,
        "dosilink_lost_connections_total": 0,
    }
    for name, value in want.items():
        expr, good = one_value(job, name, value)
        prom.wait_for(expr, good, f"{name} = {value}, as the instrument says")
    r = prom.query('dosilink_connected{job="watch"}')
    if r:
        labels = labels_of(r)
        check(labels.get("serial") == str(SERIAL), f"label serial is the instrument's {SERIAL}", labels)
        check(labels.get("device_type") == str(DEVICE_TYPE),
              f"label device_type is the instrument's {DEVICE_TYPE}", labels)
    # Every series carries the same two labels; the failed writes also name their file.
    r = prom.query('{job="watch",__name__=~"dosilink_.*"}')
    check(len(r) >= len(want) + 3 and all(
        set(labels_of([s])) == ({"serial", "device_type", "file"}
                                if s["metric"]["__name__"] == "dosilink_write_errors_total"
                                else {"serial", "device_type"}) for s in r),
          "every dosilink series labelled serial and device_type (and file: the write errors)", r)
    errors = prom.query('dosilink_write_errors_total{job="watch"}')
    check([(s["metric"].get("file"), s["value"][1]) for s in errors] == [("diary", "0")],
          "dosilink_write_errors_total: one series for the diary (there is no CSV), 0", errors)
    # Polls go on: the counter grows between scrapes.
    first = prom.query('dosilink_polls_total{job="watch"}')
    n0 = float(first[0]["value"][1]) if first else 0
    prom.wait_for('dosilink_polls_total{job="watch"}',
                  lambda r: len(r) == 1 and float(r[0]["value"][1]) >= n0 + 2, "dosilink_polls_total grows")
    prom.wait_for('dosilink_diary_records_total{job="watch"}',
                  lambda r: len(r) == 1 and float(r[0]["value"][1]) >= 2,
                  "dosilink_diary_records_total counts the periodic records")

    # A change on the instrument: the dose rate goes over its threshold.
    check(instrument.ask("set d 1.5"), "instrument: dose rate forced to 1.5")
    expr, good = one_value(job, "dosilink_dose_rate_microsieverts_per_hour", 1.5)
    prom.wait_for(expr, good, "the new dose rate 1.5 shows")
    expr, good = one_value(job, "dosilink_over_threshold", 1)
    prom.wait_for(expr, good, "over_threshold 1 above the threshold 0.8")

    # Another mode: the threshold follows it under the new mode's name.
    check(instrument.ask("set S 4"), "instrument: mode Beta")
    expr, good = one_value(job, "dosilink_mode", 4)
    prom.wait_for(expr, good, "mode 4 (Beta) shows")
    expr, good = one_value(job, "dosilink_beta_flux_threshold_per_minute_square_centimetre", FORCED["B"])
    prom.wait_for(expr, good, f"the Beta threshold {FORCED['B']} is the current threshold")
    prom.wait_for('dosilink_dose_rate_threshold_microsieverts_per_hour{job="watch"}', lambda r: r == [],
                  "the Gamma threshold is no series any more")
    expr, good = one_value(job, "dosilink_over_threshold", 0)
    prom.wait_for(expr, good, "over_threshold 0: beta 4.75 is below its 6.5")

    # Unplugged: connected 0 and one lost connection; plugged back: 1 again.
    check(instrument.ask("unplug"), "instrument unplugged")
    expr, good = one_value(job, "dosilink_connected", 0)
    prom.wait_for(expr, good, "connected 0 while the instrument is away")
    expr, good = one_value(job, "dosilink_lost_connections_total", 1)
    prom.wait_for(expr, good, "lost_connections_total 1")
    # Nobody knows whether it is over its threshold now: no 0 written for it.
    for name in ("dosilink_over_threshold", "dosilink_beta_flux_per_minute_square_centimetre", "dosilink_mode"):
        prom.wait_for(f'{name}{{job="{job}"}}', lambda r: r == [], f"no {name} while the instrument is away")
    expr, good = one_value(job, "dosilink_watch_start_time_seconds")
    prom.wait_for(expr, good, "dosilink_watch_start_time_seconds stays while it is away")
    check(instrument.ask("plug"), "instrument plugged back")
    expr, good = one_value(job, "dosilink_connected", 1)
    prom.wait_for(expr, good, "connected 1 when it is back")
    expr, good = one_value(job, "dosilink_lost_connections_total", 1)
    prom.wait_for(expr, good, "still one lost connection after the return")


def main():
    ap = argparse.ArgumentParser()
    sub = ap.add_subparsers(dest="scenario", required=True)
    a = sub.add_parser("sample", help="the fixed snapshot's labels and values")
    a.add_argument("--sample", required=True)
    a = sub.add_parser("watch", help="watch on the virtual instrument")
    a.add_argument("--cli", required=True)
    a.add_argument("--instrument", required=True)
    args = ap.parse_args()
    if not shutil.which("prometheus"):
        log("skipped: no prometheus (Debian package prometheus)")
        return SKIP
    if args.scenario == "watch" and (not os.path.exists("/dev/fuse") or not shutil.which("fusermount3")):
        log("skipped: no FUSE here")
        return SKIP

    work = tempfile.mkdtemp(prefix="dl.", dir="/tmp")  # short: the control socket lives here
    instrument = None
    keep = False
    try:
        if args.scenario == "sample":
            sample = start("sample", [args.sample], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            line = sample.stdout.readline()
            if not check(line.strip().isdigit(), "the sample server listens", line):
                return 1
            lint(int(line), "the sample page")
            prom = Prometheus(work, {"sample": f"127.0.0.1:{int(line)}"})
            if check(prom.start(), "Prometheus is up"):
                sample_checks(prom)
            return 1 if failures else 0

        instrument = Instrument(args.instrument, work)
        if not check(instrument.ready(), "the virtual instrument is mounted"):
            return 1
        forced = [f"set {k} {v}" for k, v in FORCED.items()]
        if not check(instrument.ask(*forced), "instrument: readings forced"):
            return 1
        watch, watch_port, diary = start_watch(args.cli, instrument, work)
        if not check(watch is not None, "watch listens on its --metrics address"):
            return 1

        prom = Prometheus(work, {"watch": f"127.0.0.1:{watch_port}"})
        if not check(prom.start(), "Prometheus is up"):
            return 1
        watch_checks(prom, instrument, watch, args.cli, watch_port)

        rc = stop(watch)
        check(rc == 0, "watch ends with 0 on SIGTERM", rc)
        return 1 if failures else 0
    finally:
        for name, p in reversed(started):
            if name == "instrument":
                continue
            if name == "sample" and p.poll() is None:
                p.stdin.close()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    pass
            stop(p)
        if instrument:
            instrument.close()
        if failures:
            log(f"{len(failures)} check(s) failed; logs kept in {work}")
            keep = True
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
