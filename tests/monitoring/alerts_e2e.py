#!/usr/bin/python3
"""The shipped alerts end to end: virtual instruments, `dosilink-cli watch
--metrics` on each, a real Prometheus with monitoring/dosilink-rules.yml as
shipped, a real Alertmanager, and a webhook receiver here that records every
notification with the time it arrived.

The servers run on copies of monitoring/prometheus.yml and
monitoring/alertmanager.yml in which only this is changed: scrape and
evaluation every second (scrape timeout 1 s), the targets (this test's
watches, with their labels), the rule file's and the Alertmanager's
addresses, group_wait and group_interval 1 s, and the webhook's URL. The
relabelling, the route and the rules (with their `for` of 1 and 2 minutes)
are the shipped ones.

Four instruments, one watch on each (a fourth watch waits on a folder where
no instrument ever appears), scraped by one Prometheus:
  A 4321  ten crossings of its threshold: a firing DosiLinkOverThreshold
          naming 4321 and the value, then the resolved one, each time; its
          target names a stale serial (9999) that its own must win over;
  B 1234  under its threshold throughout, its target named with no labels;
          unplugged: DosiLinkInstrumentLost after 2 minutes; plugged back:
          resolved;
  C 777   its watch stopped: DosiLinkWatchDown after 2 minutes, named by the
          target's serial; started again on its port: resolved;
  D 5555  (target label only) no instrument found: DosiLinkInstrumentLost
          after 2 minutes, named by the target's serial;
  E 2468  over its threshold and the action level: DosiLinkOverThreshold,
          then DosiLinkDoseRateHigh after its minute; unplugged: neither
          resolves through the silence, DosiLinkInstrumentLost after 2
          minutes; plugged back under both: all three resolved;
  F 1357  over its threshold: DosiLinkOverThreshold; its watch killed
          (SIGKILL): the alert stays, DosiLinkWatchDown after 2 minutes, and
          DosiLinkDoseRateHigh, whose minute had not passed, never fires;
          watch started again with the reading under: both resolved.
The 2-minute waits of B, C, D, E and F run at the same time as A's
crossings. No
notification ever names an instrument that did not cause it; every one is
grouped by serial alone. Printed: each delay, and the delay from a crossing
at the instrument to the receiver (median and worst of 10) beside the sum of
the intervals on the way.

With --figures, only A's ten crossings beside an untouched B, and the
figures (the benchmark: under a minute instead of two and a half).

  alerts_e2e.py --cli PATH --instrument PATH --monitoring DIR [--figures]
Exit 0 passed, 1 failed, 77 skipped (no Prometheus, Alertmanager or FUSE).
"""
import argparse
import http.server
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

import yaml

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
from watch_harness import SKIP, Failed, Instrument, Watch, check, fuse_usable, log, mounted  # noqa: E402

ALERTMANAGER = "/usr/bin/prometheus-alertmanager"
TICK = 0.7          # watch's poll period
INTERVAL = 1.0      # scrape, evaluation, group wait and group interval in the copies
LOST_FOR = 120.0    # the `for` of DosiLinkInstrumentLost and DosiLinkWatchDown
# Over a `for`, what may come on top: a tick, the reconnection's look every
# second, a scrape, an evaluation, the group wait, the receiver; generous
# for a loaded machine. A deadline to wait by, not a figure asserted.
SLACK = 40.0
CROSSINGS = 10
THRESHOLD = 0.8     # µSv/h, set on the instruments
UNDER = 0.1         # under the threshold, and under the rules' action level
GAMMA = 1


def expect(ok, what, detail=""):
    """check() that says nothing when it holds (for checks made many times)."""
    if not ok:
        check(ok, what, detail)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def get_json(url):
    with urllib.request.urlopen(url, timeout=5) as r:
        return json.load(r)


class Receiver:
    """The webhook: every POST body as JSON, with its arrival time."""

    def __init__(self):
        self.lock = threading.Lock()
        self.notes = []  # (monotonic time, payload)
        receiver = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                at = time.monotonic()
                try:
                    payload = json.loads(body)
                except ValueError:
                    payload = {"unreadable": body.decode(errors="replace")}
                with receiver.lock:
                    receiver.notes.append((at, payload))
                self.send_response(200)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/dosilink"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def all(self):
        with self.lock:
            return list(self.notes)

    def wait(self, alertname, serial, status, since, timeout):
        """The first notification after `since` with that alert in that
        status: (arrival time, the alert, the whole notification)."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for at, note in self.all():
                if at < since:
                    continue
                for a in note.get("alerts", []):
                    labels = a.get("labels", {})
                    if (labels.get("alertname") == alertname and labels.get("serial") == serial
                            and a.get("status") == status):
                        return at, a, note
            time.sleep(0.02)
        raise Failed(f"no {status} {alertname} for {serial} at the receiver within {timeout:.0f} s")

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Server:
    """Prometheus or Alertmanager on a free port; another port if it was taken."""

    def __init__(self, name, work, argv_for_port):
        self.name = name
        self.proc = None
        for attempt in range(3):
            port = free_port()
            out = open(os.path.join(work, f"{name}.{attempt}.log"), "w")
            self.proc = subprocess.Popen(argv_for_port(port), stdin=subprocess.DEVNULL, stdout=out,
                                         stderr=subprocess.STDOUT, cwd=work)
            self.base = f"http://127.0.0.1:{port}"
            end = time.monotonic() + 30
            while time.monotonic() < end and self.proc.poll() is None:
                try:
                    with urllib.request.urlopen(self.base + "/-/ready", timeout=2) as r:
                        if r.status == 200:
                            self.port = port
                            return
                except OSError:
                    pass
                time.sleep(0.1)
            self.stop()
        raise Failed(f"{name} did not come up (logs in {work})")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Station:
    """One instrument (or none), the watch on it, and its scrape target's labels."""

    def __init__(self, name, serial, target_labels, cli, instrument_binary, work):
        self.name = name
        self.serial = serial
        self.target_labels = target_labels
        self.cli = cli
        self.instrument_binary = instrument_binary
        self.drive = os.path.join(work, f"empty-{name}")
        self.instrument = None
        self.watch = None
        self.port = None
        self.started_at = None

    def open(self):
        """The instrument in Gamma, its threshold set, the reading under it."""
        if self.instrument_binary:
            self.instrument = Instrument(self.instrument_binary, [
                "--serial", self.serial, "--device-type", "3", "--mode", str(GAMMA), "--language", "1",
                "--seed", "7"])
            self.instrument.ask(f"set C {THRESHOLD}", f"set d {UNDER}")
            self.drive = self.instrument.mount
        else:
            os.makedirs(self.drive)

    def start_watch(self, port=None):
        """watch --metrics on a free port (or on `port`); another if taken."""
        for attempt in range(3 if port is None else 1):
            p = port or free_port()
            w = Watch([self.cli, "watch", "--wait", "--drive", self.drive, "--every", "3600",
                       "--metrics", f"127.0.0.1:{p}"])
            end = time.monotonic() + 10
            while time.monotonic() < end and w.proc.poll() is None:
                if listening(p):
                    self.watch, self.port, self.started_at = w, p, time.monotonic()
                    return
                time.sleep(0.02)
            w.kill()
            log(f"watch {self.name} did not listen on {p}: " + " | ".join(w.err.texts()))
        raise Failed(f"watch {self.name} does not serve its metrics")

    def stop_watch(self):
        if self.watch and self.watch.proc.poll() is None:
            self.watch.signal(signal.SIGTERM)
            return self.watch.wait()
        return None

    def close(self):
        if self.watch and self.watch.proc.poll() is None:
            self.watch.signal(signal.SIGTERM)
            try:
                self.watch.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.watch.kill()
        if self.instrument:
            self.instrument.stop()


def prometheus_config(shipped, rules, alertmanager_port, stations):
    """The shipped configuration with this test's intervals, addresses and targets."""
    with open(shipped, encoding="utf-8") as f:
        c = yaml.safe_load(f)
    c["global"]["scrape_interval"] = f"{INTERVAL:g}s"
    c["global"]["evaluation_interval"] = f"{INTERVAL:g}s"
    c["rule_files"] = [rules]
    c["alerting"]["alertmanagers"][0]["static_configs"] = [{"targets": [f"127.0.0.1:{alertmanager_port}"]}]
    jobs = [j for j in c["scrape_configs"] if j["job_name"] == "dosilink"]
    check(len(jobs) == 1, "the shipped configuration has the job dosilink")
    job = jobs[0]
    job["scrape_interval"] = f"{INTERVAL:g}s"
    job["scrape_timeout"] = f"{INTERVAL:g}s"
    job["static_configs"] = []
    for s in stations:
        entry = {"targets": [f"127.0.0.1:{s.port}"]}
        if s.target_labels:
            entry["labels"] = dict(s.target_labels)
        job["static_configs"].append(entry)
    return c


def alertmanager_config(shipped, receiver_url):
    with open(shipped, encoding="utf-8") as f:
        c = yaml.safe_load(f)
    c["route"]["group_wait"] = f"{INTERVAL:g}s"
    c["route"]["group_interval"] = f"{INTERVAL:g}s"
    hooks = [r for r in c["receivers"] if r["name"] == c["route"]["receiver"]]
    check(len(hooks) == 1 and len(hooks[0].get("webhook_configs", [])) == 1,
          "the shipped route ends at one webhook")
    hooks[0]["webhook_configs"][0]["url"] = receiver_url
    return c


def write_yaml(path, data):
    with open(path, "w", encoding="utf-8") as f:
        yaml.safe_dump(data, f, allow_unicode=True, sort_keys=False)


def query(prom, expr):
    answer = get_json(prom.base + "/api/v1/query?" + urllib.parse.urlencode({"query": expr}))
    if answer.get("status") != "success":
        raise Failed(f"query {expr}: {answer}")
    return answer["data"]["result"]


# A resolved notification carries the texts of the alert's last firing: they
# name the alert and tell what was seen, never a state that is over as if
# it held now.
STILL_HOLDS = ("above the action level", "over its threshold:", " reports ", "has measured", "; now ",
               "has had no answer", "has not answered", "has not been able", " down for 2 minutes",
               "has written no record", "stays at", "Nothing has been heard")


def resolved_texts_check(alert):
    name = alert["labels"].get("alertname")
    summary = alert["annotations"].get("summary", "")
    description = alert["annotations"].get("description", "")
    wrong = [p for p in STILL_HOLDS if p in summary or (p != "above the action level" and p in description)]
    check(not wrong, f"{name} resolved: its texts read right once it is over", (wrong, summary, description))


def wait_query(prom, expr, good, what, timeout=30):
    end = time.monotonic() + timeout
    result = None
    while time.monotonic() < end:
        result = query(prom, expr)
        if good(result):
            log(f"ok   {what}")
            return result
        time.sleep(0.1)
    raise Failed(f"{what}: last answer to {expr}: {result}")


def labels_by_instance(result):
    return {r["metric"]["instance"]: r["metric"] for r in result}


def data_read_seconds(mount):
    """One open and 512-byte read of DATA.TXT (direct I/O on the FUSE drive)."""
    times = []
    for _ in range(20):
        t = time.perf_counter()
        with open(os.path.join(mount, "DATA.TXT"), "rb", buffering=0) as f:
            f.read(512)
        times.append(time.perf_counter() - t)
    return statistics.median(times)


def start_all(a, work, stations, servers, receiver):
    """The instruments and watches of `stations`, then Alertmanager and
    Prometheus on copies of the shipped configurations. Prometheus."""
    rules = os.path.join(a.monitoring, "dosilink-rules.yml")
    for s in stations:
        s.open()
    for s in stations:
        s.start_watch()
    log(f"ok   {len(stations)} watches serve /metrics")

    am_config = os.path.join(work, "alertmanager.yml")
    write_yaml(am_config, alertmanager_config(os.path.join(a.monitoring, "alertmanager.yml"), receiver.url))
    r = subprocess.run(["amtool", "check-config", am_config], capture_output=True, text=True)
    check(r.returncode == 0, "amtool check-config passes on the test copy", r.stdout + r.stderr)
    am_data = os.path.join(work, "alertmanager-data")
    am = Server("alertmanager", work, lambda port: [
        ALERTMANAGER, f"--config.file={am_config}", f"--storage.path={am_data}",
        f"--web.listen-address=127.0.0.1:{port}", "--cluster.listen-address=", "--log.level=warn"])
    servers.append(am)

    prom_config = os.path.join(work, "prometheus.yml")
    write_yaml(prom_config, prometheus_config(os.path.join(a.monitoring, "prometheus.yml"), rules, am.port,
                                              stations))
    prom_data = os.path.join(work, "prometheus-data")
    prom = Server("prometheus", work, lambda port: [
        "prometheus", f"--config.file={prom_config}", f"--storage.tsdb.path={prom_data}",
        f"--web.listen-address=127.0.0.1:{port}", "--log.level=warn"])
    servers.append(prom)
    log(f"ok   Alertmanager on {am.port}, Prometheus on {prom.port}, receiver at {receiver.url}")
    return prom


def cross(A, receiver, after_first=None):
    """A's reading over its threshold and back, CROSSINGS times, each with
    its own value: the firing notification with labels and texts as
    written, then the resolved one. The delays (firing, resolved)."""
    firing, resolved = [], []
    for i in range(CROSSINGS):
        value = 1.5 + 0.25 * i
        t_over = time.monotonic()
        A.instrument.ask(f"set d {value:g}")
        at, alert, note = receiver.wait("DosiLinkOverThreshold", A.serial, "firing", t_over, 30)
        firing.append(at - t_over)
        expect(alert["labels"] == {"alertname": "DosiLinkOverThreshold", "severity": "critical",
                                   "job": "dosilink", "instance": f"127.0.0.1:{A.port}", "serial": A.serial,
                                   "device_type": "3", "mode": "Gamma", "unit": "µSv/h"},
               f"crossing {i + 1}: the firing alert's labels name {A.serial}, device type 3, Gamma, µSv/h",
               alert["labels"])
        expect(alert["annotations"].get("summary") ==
               f"DosiLink {A.serial} (device type 3) over-threshold alert: Gamma {value:.6g} µSv/h",
               f"crossing {i + 1}: the summary names {A.serial} and the value {value:g} µSv/h",
               alert["annotations"])
        expect(f"its Gamma reading {value:.6g} µSv/h over the threshold set on the instrument "
               f"({THRESHOLD:g} µSv/h)" in alert["annotations"].get("description", ""),
               f"crossing {i + 1}: the description gives the reading and the instrument's threshold",
               alert["annotations"])
        expect(note.get("groupLabels") == {"serial": A.serial}, f"crossing {i + 1}: grouped by serial alone",
               note.get("groupLabels"))
        t_under = time.monotonic()
        A.instrument.ask(f"set d {UNDER:g}")
        at, alert, note = receiver.wait("DosiLinkOverThreshold", A.serial, "resolved", t_under, 30)
        resolved.append(at - t_under)
        if i == 0:
            log(f"ok   crossing 1: firing after {firing[0]:.2f} s, resolved {resolved[0]:.2f} s after "
                "the reading went back under")
            if after_first:
                after_first()
    log(f"ok   {CROSSINGS} crossings: each a firing DosiLinkOverThreshold for {A.serial} with its value, "
        "labels and texts as written, grouped by serial, then the resolved one")
    return firing, resolved


def only_alerts(receiver, expected):
    """Nothing else ever reached the receiver: no alert names an instrument
    that did not cause it, and none fired that nothing asked for."""
    seen = set()
    for _, note in receiver.all():
        for alert in note.get("alerts", []):
            seen.add((alert["labels"].get("alertname"), alert["labels"].get("serial")))
        expect(set(note.get("groupLabels", {})) == {"serial"}, "every notification grouped by serial",
               note.get("groupLabels"))
    check(seen == expected, f"the receiver got exactly {len(expected)} alert(s), each naming its own "
          f"instrument, in {len(receiver.all())} notifications, each grouped by serial alone", sorted(seen))


def print_figures(firing, resolved, exchange):
    floor = TICK + 2 * exchange + 3 * INTERVAL
    log(f"figures: {CROSSINGS} crossings, reading over its threshold at the instrument -> firing "
        f"notification at the webhook: median {statistics.median(firing):.2f} s, worst {max(firing):.2f} s "
        f"(best {min(firing):.2f} s)")
    log(f"figures: back under -> resolved notification: median {statistics.median(resolved):.2f} s, "
        f"worst {max(resolved):.2f} s")
    log(f"figures: the intervals on the way add up to {floor:.2f} s: tick {TICK:g} s + exchange "
        f"~{2 * exchange * 1000:.1f} ms (twice a 512-byte DATA.TXT read, {exchange * 1000:.2f} ms here) + "
        f"scrape {INTERVAL:g} s + evaluation {INTERVAL:g} s + group wait {INTERVAL:g} s (a group still open "
        f"waits its group interval, {INTERVAL:g} s, instead)")


def run_figures(a, work, stations, servers, receiver):
    """The crossings alone, A beside an untouched B: the delays."""
    A = Station("A", "4321", {"serial": "4321", "device_type": "3"}, a.cli, a.instrument, work)
    B = Station("B", "1234", {"serial": "1234", "device_type": "3"}, a.cli, a.instrument, work)
    stations.extend([A, B])
    prom = start_all(a, work, stations, servers, receiver)
    wait_query(prom, 'dosilink_connected{job="dosilink"} == 1', lambda r: len(r) == 2,
               "Prometheus scrapes both, connected")
    exchange = data_read_seconds(A.drive)
    firing, resolved = cross(A, receiver)
    only_alerts(receiver, {("DosiLinkOverThreshold", "4321")})
    print_figures(firing, resolved, exchange)


def run_alerts(a, work, stations, servers, receiver):
    A = Station("A", "4321", {"serial": "9999", "device_type": "3"}, a.cli, a.instrument, work)
    B = Station("B", "1234", {}, a.cli, a.instrument, work)
    C = Station("C", "777", {"serial": "777", "device_type": "3"}, a.cli, a.instrument, work)
    D = Station("D", "5555", {"serial": "5555"}, a.cli, None, work)
    E = Station("E", "2468", {"serial": "2468", "device_type": "3"}, a.cli, a.instrument, work)
    F = Station("F", "1357", {"serial": "1357", "device_type": "3"}, a.cli, a.instrument, work)
    stations.extend([A, B, C, D, E, F])
    prom = start_all(a, work, stations, servers, receiver)

    # Every watch scraped; the instruments seen, D not found.
    want = {f"127.0.0.1:{s.port}": ("0" if s is D else "1") for s in stations}
    r = wait_query(prom, 'dosilink_connected{job="dosilink"}',
                   lambda r: {m["metric"]["instance"]: m["value"][1] for m in r} == want,
                   "Prometheus scrapes all six: A, B, C, E, F connected, D not")
    # The relabelling: the instrument's own serial and device type on its
    # series whatever the target says; the target's where it cannot say.
    got = labels_by_instance(r)
    for s, serial, device_type in ((A, "4321", "3"), (B, "1234", "3"), (C, "777", "3"), (D, "5555", None)):
        m = got[f"127.0.0.1:{s.port}"]
        check(m.get("serial") == serial and m.get("device_type") == device_type
              and not any(k.startswith("exported_") for k in m),
              f"{s.name}'s series carry serial {serial}, device_type {device_type}", m)
    ups = labels_by_instance(query(prom, 'up{job="dosilink"}'))
    check(ups[f"127.0.0.1:{A.port}"].get("serial") == "9999" and "serial" not in ups[f"127.0.0.1:{B.port}"]
          and ups[f"127.0.0.1:{C.port}"].get("serial") == "777",
          "up carries the serial the target is named with (A 9999, B none, C 777)", ups)

    # E and F over their threshold (and the action level); F's watch killed
    # once its alert fired.
    t_over_ef = time.monotonic()
    for s in (E, F):
        s.instrument.ask("set d 1.5")
    for s in (E, F):
        receiver.wait("DosiLinkOverThreshold", s.serial, "firing", t_over_ef, 30)
    F.watch.kill()
    t_kill_f = time.monotonic()
    log(f"ok   E and F over their threshold: DosiLinkOverThreshold fired; F's watch killed")

    # The slow ones start now and run while A crosses.
    t_stop_c = time.monotonic()
    check(C.stop_watch() == 0, "C's watch stopped (SIGTERM, exit 0)")
    exchange = data_read_seconds(A.drive)

    t_unplug_b = None

    def unplug_b():
        # B leaves after A's first crossing, which it watched from under its threshold.
        nonlocal t_unplug_b
        t_unplug_b = time.monotonic()
        B.instrument.ask("unplug")

    firing, resolved = cross(A, receiver, unplug_b)

    # E's dose rate over the action level for its minute, then E unplugged.
    receiver.wait("DosiLinkDoseRateHigh", E.serial, "firing", t_over_ef + 60, 60 + SLACK)
    t_unplug_e = time.monotonic()
    E.instrument.ask("unplug")
    log(f"ok   DosiLinkDoseRateHigh for {E.serial} after its minute; E unplugged")

    # The 2-minute alerts, each after its `for` and not before.
    def after_for(alertname, serial, since, what):
        at, alert, note = receiver.wait(alertname, serial, "firing", since, LOST_FOR + SLACK)
        delay = at - since
        check(delay >= LOST_FOR - 0.1, f"{alertname} for {serial} not before its 2 minutes ({what})",
              f"{delay:.2f} s")
        check(note.get("groupLabels") == {"serial": serial}, "grouped by serial alone", note.get("groupLabels"))
        log(f"     {alertname} {serial}: {delay:.2f} s after {what}")
        return alert

    alert = after_for("DosiLinkInstrumentLost", "5555", D.started_at, "D's watch started without an instrument")
    check(alert["labels"] == {"alertname": "DosiLinkInstrumentLost", "severity": "warning", "job": "dosilink",
                              "instance": f"127.0.0.1:{D.port}", "serial": "5555"},
          "D is named by its target's serial", alert["labels"])
    check(alert["annotations"].get("summary") == "DosiLink 5555 (device type unknown) instrument-lost alert: no answer for 2 minutes",
          "D's summary as written", alert["annotations"])
    alert = after_for("DosiLinkWatchDown", "777", t_stop_c, "C's watch was stopped")
    check(alert["labels"] == {"alertname": "DosiLinkWatchDown", "severity": "warning", "job": "dosilink",
                              "instance": f"127.0.0.1:{C.port}", "serial": "777", "device_type": "3"},
          "C's watch is named by its target's serial and device type", alert["labels"])
    check(alert["annotations"].get("summary") ==
          f"DosiLink 777 (device type 3) watch-down alert: watch at 127.0.0.1:{C.port} unreachable for 2 minutes",
          "C's summary as written", alert["annotations"])
    alert = after_for("DosiLinkInstrumentLost", "1234", t_unplug_b, "B was unplugged")
    check(alert["labels"] == {"alertname": "DosiLinkInstrumentLost", "severity": "warning", "job": "dosilink",
                              "instance": f"127.0.0.1:{B.port}", "serial": "1234", "device_type": "3"},
          "B is named by its own serial and device type", alert["labels"])
    check(alert["annotations"].get("summary") == "DosiLink 1234 (device type 3) instrument-lost alert: no answer for 2 minutes",
          "B's summary as written", alert["annotations"])

    after_for("DosiLinkWatchDown", F.serial, t_kill_f, "F's watch was killed")
    alert = after_for("DosiLinkInstrumentLost", E.serial, t_unplug_e, "E was unplugged")
    # Through the silence: nothing told resolved, both held with the last
    # reading and saying so.
    told = [(a["labels"].get("alertname"), a["labels"].get("serial")) for at, note in receiver.all()
            if at >= t_over_ef for a in note.get("alerts", []) if a.get("status") == "resolved"
            and a["labels"].get("serial") in (E.serial, F.serial)]
    check(told == [], "no reading alert of E or F told resolved while nothing was known", told)
    held = {(x["labels"]["alertname"], x["labels"].get("serial")): x
            for x in get_json(prom.base + "/api/v1/alerts")["data"]["alerts"] if x["state"] == "firing"}
    for key in (("DosiLinkOverThreshold", E.serial), ("DosiLinkDoseRateHigh", E.serial),
                ("DosiLinkOverThreshold", F.serial)):
        x = held.get(key)
        check(x is not None and float(x["value"]) == 1.5
              and "Nothing was heard of it after" in x["annotations"].get("description", ""),
              f"{key[0]} {key[1]} still firing with the last reading 1.5, telling of the silence",
              x and (x["value"], x["annotations"]))
    check(("DosiLinkDoseRateHigh", F.serial) not in held,
          "F's dose rate alert, whose minute had not passed at the kill, not fired meanwhile")
    t_under_e = time.monotonic()
    E.instrument.ask("set d 0.1", "plug")
    F.instrument.ask("set d 0.1")
    t_under_f = time.monotonic()
    F.start_watch(F.port)
    for name, s, since in (("DosiLinkOverThreshold", E, t_under_e), ("DosiLinkDoseRateHigh", E, t_under_e),
                           ("DosiLinkInstrumentLost", E, t_under_e), ("DosiLinkOverThreshold", F, t_under_f),
                           ("DosiLinkWatchDown", F, t_under_f)):
        _, alert, _ = receiver.wait(name, s.serial, "resolved", since, 30)
        resolved_texts_check(alert)
    log("ok   E back under: its three alerts resolved; F's watch back with the reading under: both resolved")

    # Back: both resolve.
    t_plug_b = time.monotonic()
    B.instrument.ask("plug")
    t_restart_c = time.monotonic()
    C.start_watch(C.port)
    at_b, alert_b, _ = receiver.wait("DosiLinkInstrumentLost", "1234", "resolved", t_plug_b, 30)
    at_c, alert_c, _ = receiver.wait("DosiLinkWatchDown", "777", "resolved", t_restart_c, 30)
    resolved_texts_check(alert_b)
    resolved_texts_check(alert_c)
    log(f"ok   resolved: DosiLinkInstrumentLost 1234 {at_b - t_plug_b:.2f} s after the plug, "
        f"DosiLinkWatchDown 777 {at_c - t_restart_c:.2f} s after watch was started again on its port")

    only_alerts(receiver, {("DosiLinkOverThreshold", "4321"), ("DosiLinkInstrumentLost", "1234"),
                           ("DosiLinkWatchDown", "777"), ("DosiLinkInstrumentLost", "5555"),
                           ("DosiLinkOverThreshold", "2468"), ("DosiLinkDoseRateHigh", "2468"),
                           ("DosiLinkInstrumentLost", "2468"), ("DosiLinkOverThreshold", "1357"),
                           ("DosiLinkWatchDown", "1357")})
    # A watch just started shows connected 0 until its handshake is done: a
    # scrape in between may leave C's InstrumentLost pending for a second.
    end = time.monotonic() + 15
    while True:
        rules_alerts = get_json(prom.base + "/api/v1/alerts")["data"]["alerts"]
        active = sorted((x["labels"]["alertname"], x["labels"].get("serial"), x["state"]) for x in rules_alerts)
        if active == [("DosiLinkInstrumentLost", "5555", "firing")] or time.monotonic() > end:
            break
        time.sleep(0.2)
    check(active == [("DosiLinkInstrumentLost", "5555", "firing")],
          "in the end Prometheus has only D's alert active", active)

    print_figures(firing, resolved, exchange)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--instrument", required=True)
    ap.add_argument("--monitoring", required=True, help="the folder of the shipped configuration")
    ap.add_argument("--figures", action="store_true", help="only the crossings of A beside B, and their delays")
    a = ap.parse_args()
    for tool, package in (("prometheus", "prometheus"), ("amtool", "prometheus-alertmanager")):
        if not shutil.which(tool):
            log(f"skipped: no {tool} (Debian package {package})")
            return SKIP
    if not os.path.exists(ALERTMANAGER):
        log(f"skipped: no {ALERTMANAGER} (Debian package prometheus-alertmanager)")
        return SKIP
    if not fuse_usable():
        log("skipped: no FUSE here")
        return SKIP

    work = tempfile.mkdtemp(prefix="alerts.")
    stations, servers = [], []
    receiver = Receiver()
    started = time.monotonic()
    ok = False
    try:
        (run_figures if a.figures else run_alerts)(a, work, stations, servers, receiver)
        ok = True
    except Failed as e:
        log(f"FAILED: {e}")
    finally:
        for s in reversed(servers):
            s.stop()
        for s in stations:
            s.close()
        receiver.close()
        left = [s.name for s in servers if s.proc.poll() is None]
        left += [f"watch {s.name}" for s in stations if s.watch and s.watch.proc.poll() is None]
        left += [f"instrument {s.name}" for s in stations
                 if s.instrument and (s.instrument.proc.poll() is None or mounted(s.instrument.mount))]
        if left:
            log(f"FAIL still running or mounted: {left}")
            ok = False
        if ok:
            shutil.rmtree(work, ignore_errors=True)
        else:
            log(f"logs kept in {work}")
    log(f"{'passed' if ok else 'failed'} in {time.monotonic() - started:.0f} s")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
