"""Shared pieces of the watch tests: the checks and their log lines, the
virtual instrument on a FUSE mount with its control socket and command log
(started as every bench starts it, through scripts/lib/instrument.py), a
watch process whose stdout and stderr lines are collected with their arrival
times, the diary read back through `dosilink-cli diary csv`, /proc figures
of a process (scripts/lib/proc_readings.py), and the case runner.

Sockets live under a short /tmp folder of their own (a Unix socket path is
limited to 108 bytes, the checkout may be deep).
"""
import csv
import io
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "scripts", "lib"))
import instrument  # noqa: E402
from instrument import mounted  # noqa: E402,F401  (re-exported)
from proc_readings import cpu_seconds  # noqa: E402,F401  (re-exported)
from proc_readings import figures as proc_figures  # noqa: E402,F401  (re-exported)

SKIP = 77


def log(text):
    print(text, flush=True)


class Failed(Exception):
    pass


def check(ok, what, detail=""):
    log(("ok   " if ok else "FAIL ") + what + ("" if ok or detail == "" else f"  ({detail})"))
    if not ok:
        raise Failed(what)


def wait_for(predicate, timeout, what, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    raise Failed(f"timed out after {timeout} s waiting for {what}")


def fuse_usable():
    return os.path.exists("/dev/fuse") and shutil.which("fusermount3") is not None


class Instrument:
    """dosilink-instrument started through scripts/lib/instrument.py: mount
    DRIVE_PARENT/drive (default: in its own short /tmp folder, which also
    holds the control socket, the log and its output; removed at stop)."""

    def __init__(self, binary, args=(), drive_parent=None):
        try:
            self.bench = instrument.start(
                words=args, program=binary,
                mount=os.path.join(drive_parent, "drive") if drive_parent else None)
        except instrument.InstrumentError as e:
            raise Failed(str(e))
        self.binary = binary
        self.short = self.bench.folder
        self.parent = drive_parent or self.short
        self.mount = self.bench.mount
        self.control = self.bench.control
        self.log_path = self.bench.log_path
        self.out_path = self.bench.out_path
        self.proc = self.bench.proc

    def ask(self, *lines):
        """Sends the lines over one connection; the last reply (raises when one is not "ok")."""
        try:
            return instrument.ask(self.control, *lines)[-1]
        except instrument.InstrumentError as e:
            raise Failed(str(e))

    def commands(self):
        """The command log: one text per block written to ZATA.TXT."""
        return instrument.commands(self.bench)

    def stop(self):
        instrument.stop(self.bench)


class Lines:
    """Lines of one stream, each with the monotonic time it arrived."""

    def __init__(self, stream):
        self.items = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            with self.lock:
                self.items.append((time.monotonic(), raw.decode("utf-8", "replace").rstrip("\r\n")))

    def texts(self):
        with self.lock:
            return [t for _, t in self.items]

    def since(self, when):
        with self.lock:
            return [(at, t) for at, t in self.items if at >= when]


class Watch:
    """dosilink-cli watch ARGS (or any command line given whole)."""

    def __init__(self, command, env=None, cwd=None, preexec_fn=None):
        self.command = command
        self.proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env, cwd=cwd, preexec_fn=preexec_fn)
        self.out = Lines(self.proc.stdout)
        self.err = Lines(self.proc.stderr)

    def signal(self, number=signal.SIGTERM):
        self.proc.send_signal(number)

    def wait(self, timeout=20):
        try:
            rc = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failed(f"watch did not end within {timeout} s")
        self.out.thread.join(5)
        self.err.thread.join(5)
        return rc

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def free_port(host="127.0.0.1"):
    with socket.socket() as s:
        s.bind((host, 0))
        return s.getsockname()[1]


class Bench:
    """A temp folder, the instrument (when the run has one), and the watches started in it."""

    def __init__(self, a, instrument_args=(), prefix="watch.", seed=7):
        self.a = a
        self.dir = tempfile.mkdtemp(prefix=prefix)
        self.instrument = (Instrument(a.instrument, ["--seed", str(seed)] + list(instrument_args))
                           if a.instrument else None)
        self.watches = []

    def watch(self, *args, env=None, preexec_fn=None):
        w = Watch([self.a.cli, "watch"] + list(args), env=env, cwd=self.dir, preexec_fn=preexec_fn)
        self.watches.append(w)
        return w

    def path(self, name):
        return os.path.join(self.dir, name)

    def close(self):
        for w in self.watches:
            w.kill()
        if self.instrument:
            self.instrument.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


def with_bench(instrument_args=(), **bench_args):
    """A case run on a fresh Bench (bench_args: its prefix and seed), closed whatever happens."""
    def wrap(fn):
        def run(a):
            b = Bench(a, instrument_args, **bench_args)
            try:
                fn(b)
            finally:
                b.close()
        return run
    return wrap


def diary_rows(cli, path):
    """The diary's records as `dosilink-cli diary csv` lists them (dicts)."""
    # A diary read while a watch appends to it may be caught between a row
    # and its footer, and refused for that: read again a moment later.
    for _ in range(20):
        r = subprocess.run([cli, "diary", "csv", path], capture_output=True)
        if r.returncode != 1:
            break
        time.sleep(0.05)
    if r.returncode != 0:
        raise Failed(f"diary csv refused {path}: {r.stderr.decode(errors='replace')}")
    return list(csv.DictReader(io.StringIO(r.stdout.decode("utf-8"), newline="")))


def run_cases(cases, argv):
    """Runs the named case (argv: [--cli X --instrument Y] NAME); exit 0/1/77."""
    import argparse
    p = argparse.ArgumentParser()
    p.add_argument("--cli", required=True)
    p.add_argument("--instrument", default="")
    p.add_argument("case", choices=sorted(cases))
    a = p.parse_args(argv)
    if a.instrument and not fuse_usable():
        log("skipped: no FUSE here")
        return SKIP
    try:
        cases[a.case](a)
    except Failed as e:
        log(f"FAILED: {e}")
        return 1
    log("passed")
    return 0
