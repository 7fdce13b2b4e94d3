#!/usr/bin/env python3
"""dosilink-cli.exe as a Windows service under Wine, against the virtual
instrument mapped as removable drive G: of a fresh prefix.

  service_win.py --exe PATH --native-cli PATH --instrument PATH --template DIR CASE
Cases:
  run      service install with options (a diary folder with a space, a CSV,
           --listen): the registration (automatic, LocalService, the quoted
           command line, absolute paths), net start -> RUNNING, records in the
           diary and /metrics from the Linux side, an unplug and back, net stop
           -> STOPPED, the diary sound and the exit commands last, the log file
           and the event log lines; service remove -> gone.
  killed   the service's process killed: what Wine's service manager shows,
           then the prefix started again (a reboot) starts the service by
           itself and the records go on in the same diary.
  refused  bad options, a bad account, a missing diary folder: nothing
           registered; watch --service from a console; a second service and a
           console watch on the diary a running service holds.
A Wine service lives only while some process of its prefix runs: each case
keeps one (cmd waiting on its stdin) for its whole length. The event log is
Wine's debug channel "eventlog" (ReportEventW's strings), on the stderr of
that first process, whose services.exe the service inherits it from.
Exit 0 passed, 1 failed, 77 skipped.
"""
import argparse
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
from watch_harness import SKIP, Failed, check, diary_rows, fuse_usable, log, wait_for  # noqa: E402
from watch_win import WinBench, exits_last  # noqa: E402

NAME = "DosiLinkWatch"
KEY = "HKLM\\System\\CurrentControlSet\\Services\\"
EVENT_KEY = KEY + "EventLog\\Application\\"


class ServiceBench(WinBench):
    """The bench with a prefix kept alive, and the calls a test makes there."""

    def __init__(self, a):
        super().__init__(a)
        self.prefix = self.env["INSTRUMENT_PREFIX"]
        self.keeper = None
        self.events_path = os.path.join(self.dir, "events.err")
        shutil.copy(a.exe, os.path.join(self.prefix, "drive_c", "bin", "dosilink-cli.exe"))
        self.boot()

    def wine_env(self, debug="-all"):
        env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG=debug,
                   WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        fonts = os.path.join(self.prefix, "fontconfig", "fonts.conf")
        if os.path.exists(fonts):
            env["FONTCONFIG_FILE"] = fonts
        return env

    def boot(self):
        """The prefix's first process, kept running: its services.exe (and
        every service) lives as long as it does."""
        subprocess.run(["wineserver", "-p"], env=self.wine_env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.keeper = subprocess.Popen(["wine", "cmd", "/c", "set /p x="], stdin=subprocess.PIPE,
                                       stdout=subprocess.DEVNULL, stderr=open(self.events_path, "ab"),
                                       cwd=self.work, env=self.wine_env("+eventlog"))
        # No other program before its services are up: they take the
        # environment (the debug channel) of the process that starts them.
        wait_for(lambda: ":eventlog:" in read(self.events_path), 60, "the prefix's services")

    def shut_down(self):
        """The prefix's end, as far as Wine has one: the keeper ends, the
        server and every process of the prefix with it."""
        self.keeper.stdin.close()
        self.keeper.wait(30)
        subprocess.run(["wineserver", "-k"], env=self.wine_env(), capture_output=True)
        subprocess.run(["wineserver", "-w"], env=self.wine_env(), capture_output=True)

    def run(self, *args, timeout=120):
        # Into files, not pipes: a process this one starts for the prefix
        # (the server, services.exe) would hold a pipe open for its life.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            r = subprocess.run(["wine"] + list(args), stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                               cwd=self.work, env=self.wine_env(), timeout=timeout)
            out.seek(0)
            err.seek(0)
            r.stdout = out.read().decode("utf-8", "replace").replace("\r\n", "\n")
            r.stderr = err.read().decode("utf-8", "replace").replace("\r\n", "\n")
        return r

    def cli(self, *args, timeout=120):
        return self.run("C:\\bin\\dosilink-cli.exe", *args, timeout=timeout)

    def state(self, name=NAME):
        m = re.search(r"STATE\s+:\s+\d+\s+(\w+)", self.run("sc", "query", name).stdout)
        return m.group(1) if m else None

    def registry(self, key):
        r = self.run("reg", "query", key)
        if r.returncode != 0:
            return None
        values = {}
        for line in r.stdout.splitlines():
            m = re.match(r"\s+(\S+)\s+(REG_\w+)\s+(.*)$", line)
            if m:
                values[m.group(1)] = m.group(3).strip()
        return values

    def events(self):
        with open(self.events_path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        return [m.group(2) for m in re.finditer(r'(trace|warn|err):eventlog:ReportEventW L"(.*)"', text)]

    def win_path(self, unix):
        return "C:\\" + os.path.relpath(unix, os.path.join(self.prefix, "drive_c")).replace("/", "\\")

    def close(self):
        if self.keeper and self.keeper.poll() is None:
            self.shut_down()
        super().close()


def fetch(url):
    try:
        with urllib.request.urlopen(url, timeout=5) as r:
            return r.status, r.read().decode()
    except OSError:
        return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("utf-8", "replace")


def diary_check(b, path):
    return subprocess.run([b.a.native_cli, "diary", "check", path], capture_output=True, text=True)


def install_in_folder(b, port, *extra):
    folder = os.path.join(b.work, "my diary")
    os.makedirs(folder, exist_ok=True)
    # Relative paths, from C:\work: the service must get them whole.
    r = b.cli("service", "install", "--drive", "G:", "--every", "1", "--period", "1", "--diary", "my diary\\d.html",
              "--csv", "my diary\\w.csv", "--listen", f"127.0.0.1:{port}", *extra)
    check(r.returncode == 0, "service install: exit 0", r.stdout + r.stderr)
    return folder


def case_run(b):
    b.ask("set c 42", "set g 7")
    port = free_port()
    folder = install_in_folder(b, port)
    diary, log_file = os.path.join(folder, "d.html"), os.path.join(folder, NAME + ".log")
    config = b.registry(KEY + NAME)
    check(config is not None and config.get("Start") == "0x2" and config.get("ObjectName") == "NT AUTHORITY\\LocalService"
          and config.get("DisplayName") == "DosiLink watch" and "diary" in config.get("Description", ""),
          "registered: automatic start, LocalService, display name and description", str(config))
    image = config["ImagePath"]
    check(image.startswith('"C:\\bin\\dosilink-cli.exe" watch --service DosiLinkWatch ')
          and '--diary "C:\\work\\my diary\\d.html"' in image and '--csv "C:\\work\\my diary\\w.csv"' in image
          and " --wait" in image and "--drive G:" in image, "the command line: the exe quoted, paths whole", image)
    source = b.registry(EVENT_KEY + NAME)
    check(source is not None and source.get("EventMessageFile") == "C:\\bin\\dosilink-cli.exe",
          "an event log source with the program's messages", str(source))
    r = b.run("net", "start", NAME)
    check(r.returncode == 0 and b.state() == "RUNNING", "net start: RUNNING", r.stdout + r.stderr)
    r = b.cli("service", "status")
    check(r.returncode == 0 and r.stdout.startswith(NAME + ": RUNNING, process ")
          and "start: automatic; account: NT AUTHORITY\\LocalService" in r.stdout, "service status", r.stdout)
    got = wait_for(lambda: fetch(f"http://127.0.0.1:{port}/metrics"), 60, "/metrics answering")
    check(re.search(r"^dosilink_connected\{[^}]*\} 1$", got[1], re.M) is not None, "/metrics: connected", got[1][:300])
    wait_for(lambda: os.path.exists(diary) and len(diary_rows(b.a.native_cli, diary)) >= 3, 30, "three records")
    b.ask("unplug")
    wait_for(lambda: "instrument lost at" in read(log_file), 20, "instrument lost in the log")
    b.ask("plug")
    wait_for(lambda: "instrument back at" in read(log_file), 20, "instrument back in the log")
    time.sleep(2)
    r = b.run("net", "stop", NAME)
    check(r.returncode == 0 and b.state() == "STOPPED", "net stop: STOPPED", r.stdout + r.stderr)
    check(exits_last(b.commands()), "the exit commands last", str(b.commands()[-4:]))
    r = diary_check(b, diary)
    check(r.returncode == 0, "diary check accepts the diary", r.stdout + r.stderr)
    rows = diary_rows(b.a.native_cli, diary)
    check([int(x["number"]) for x in rows] == list(range(1, len(rows) + 1)) and len(rows) >= 4,
          "records with consecutive numbers", str(len(rows)))
    check(len(read(os.path.join(folder, "w.csv")).splitlines()) >= 4, "the CSV written")
    lines = read(log_file).split("\r\n")
    check(lines[-1] == "" and all("\n" not in x for x in lines), "the log's lines end in CRLF")
    time_re = r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d"
    check(re.fullmatch(time_re + r"  DosiLinkWatch started, logging to C:\\work\\my diary\\d\.html", lines[0])
          and any(re.fullmatch(time_re + r"  Scan  42 1/sec  ±7%", x) for x in lines)
          and re.fullmatch(time_re + r"  DosiLinkWatch stopped", lines[-2]) is not None,
          "the log file: started, the printed lines, stopped", str(lines[:3] + lines[-3:]))
    events = b.events()
    want = ["DosiLinkWatch started, logging to C:\\\\work\\\\my diary\\\\d.html", "instrument found; first reading: ",
            "instrument lost at ", "instrument back at ", "DosiLinkWatch stopped"]
    at = 0
    for e in events:
        if at < len(want) and e.startswith(want[at]):
            at += 1
    check(at == len(want) and not any("Scan" in e and "first reading" not in e for e in events),
          "the event log: started, found, lost, back, stopped, and no reading beyond the first", str(events))
    r = b.cli("service", "remove")
    check(r.returncode == 0 and b.registry(KEY + NAME) is None and b.registry(EVENT_KEY + NAME) is None
          and b.state() is None, "service remove: the service and its event source gone", r.stdout + r.stderr)
    r = b.cli("service", "status")
    check(r.returncode == 1 and r.stdout.strip() == NAME + ": not installed", "service status: not installed",
          r.stdout)
    r = b.cli("service", "remove")
    check(r.returncode == 1 and r.stderr.strip() == "service remove: no service named " + NAME,
          "a second remove: no service", r.stderr)


def case_killed(b):
    port = free_port()
    folder = install_in_folder(b, port, "--name", "DosiLinkKilled")
    diary = os.path.join(folder, "d.html")
    check(b.run("net", "start", "DosiLinkKilled").returncode == 0, "started")
    wait_for(lambda: os.path.exists(diary) and len(diary_rows(b.a.native_cli, diary)) >= 2, 30, "two records")
    r = b.run("taskkill", "/F", "/IM", "dosilink-cli.exe")
    check(r.returncode == 0, "the service's process killed", r.stdout + r.stderr)
    time.sleep(3)
    # Wine 8 stores no failure actions and does not watch a service's
    # process end: it still says RUNNING. Recorded, not asserted; on
    # Windows the failure action restarts the service after a minute.
    log(f"note: after the kill Wine's service manager says {b.state('DosiLinkKilled')}")
    n = len(diary_rows(b.a.native_cli, diary))
    b.shut_down()
    b.boot()
    # Started by itself with the prefix: the automatic start at boot.
    wait_for(lambda: b.state("DosiLinkKilled") == "RUNNING", 60, "RUNNING again after the prefix's start")
    wait_for(lambda: len(diary_rows(b.a.native_cli, diary)) >= n + 2, 30, "records going on in the same diary")
    check(b.run("net", "stop", "DosiLinkKilled").returncode == 0 and b.state("DosiLinkKilled") == "STOPPED",
          "stopped")
    rows = diary_rows(b.a.native_cli, diary)
    check([int(x["number"]) for x in rows] == list(range(1, len(rows) + 1)), "consecutive numbers across the kill")
    r = diary_check(b, diary)
    check(r.returncode == 0, "diary check accepts the diary", r.stdout + r.stderr)
    started = [x for x in read(os.path.join(folder, "DosiLinkKilled.log")).split("\r\n") if "started" in x]
    check(len(started) == 2, "the log file: two starts", str(started))


def registered(b, name=NAME):
    return b.registry(KEY + name) is not None or b.registry(EVENT_KEY + name) is not None


def case_refused(b):
    usage = [
        (["--every", "abc"], "service install: --every: 'abc' is not a number of seconds"),
        (["--period", "-1"], "service install: --period: "),
        (["--listen", "nowhere"], "service install: --listen: 'nowhere' is not ADDRESS:PORT"),
        (["--listen", "127.0.0.1:9731", "--metrics", "127.0.0.1:9732"], "watch: --metrics is another name for --listen"),
        (["--for", "0"], "service install: --for: '0' is not a duration"),
        (["--bogus"], "service install: --bogus: no such option"),
        (["--account", "somebody"], "service install: --account: 'somebody' is not LocalService"),
        (["--name", "two words"], "service install: --name: 'two words' is not a service name"),
    ]
    for args, said in usage:
        r = b.cli("service", "install", *args)
        check(r.returncode == 2 and r.stderr.startswith(said) and len(r.stderr.splitlines()) == 1
              and not registered(b), f"service install {' '.join(args)}: exit 2, one line, nothing registered",
              r.stderr)
    r = b.cli("service", "install", "--diary", "C:\\work\\missing\\d.html")
    check(r.returncode == 1 and "Cannot open" in r.stderr and not registered(b),
          "a diary in a missing folder: exit 1, nothing registered", r.stderr)
    with open(os.path.join(b.work, "not.html"), "w") as f:
        f.write("something else\n")
    r = b.cli("service", "install", "--diary", "C:\\work\\not.html")
    check(r.returncode == 1 and not registered(b), "a file that is no diary: exit 1, nothing registered", r.stderr)
    r = b.cli("watch", "--service", NAME, "--drive", "G:")
    check(r.returncode == 2 and "--service" in r.stderr and b.commands() == [],
          "watch --service from a console: exit 2, nothing sent", r.stderr)
    # A running service holds its diary: a second one and a console watch are refused.
    r = b.cli("service", "install", "--drive", "G:", "--diary", "C:\\work\\d.html", "--listen", f"127.0.0.1:{free_port()}")
    check(r.returncode == 0 and b.run("net", "start", NAME).returncode == 0, "a service started")
    path = os.path.join(b.work, "d.html")
    wait_for(lambda: os.path.exists(path) and len(diary_rows(b.a.native_cli, path)) >= 1, 90, "a record")
    r = b.cli("service", "install", "--name", "Second", "--diary", "C:\\work\\d.html")
    check(r.returncode == 1 and r.stderr.strip() == "dosilink-cli: C:\\work\\d.html: the diary is in use by another program"
          and not registered(b, "Second"), "a second service on the diary: refused, nothing registered", r.stderr)
    r = b.cli("watch", "--drive", "G:", "--diary", "C:\\work\\d.html", "--for", "5")
    check(r.returncode == 1 and "the diary is in use by another program" in r.stderr,
          "a console watch on the diary: refused", r.stderr)
    r = b.cli("service", "install", "--drive", "G:", "--diary", "C:\\work\\e.html")
    check(r.returncode == 1 and r.stderr.strip().startswith("service install: a service named DosiLinkWatch is there"),
          "the same name twice: refused", r.stderr)
    r = b.cli("service", "remove")
    check(r.returncode == 0 and not registered(b), "removed while running", r.stdout + r.stderr)
    check(exits_last(b.commands()), "its exit commands sent as it stopped", str(b.commands()[-4:]))


CASES = {"run": case_run, "killed": case_killed, "refused": case_refused}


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
        b = ServiceBench(a)
        CASES[a.case](b)
    except Failed as e:
        log(f"FAILED: {e}")
        return 1
    finally:
        if b:
            b.close()
    log("passed")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
