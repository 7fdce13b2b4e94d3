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
    """dosilink-cli watch ARGS (or any command line given whole). stdout and
    stderr: collected as Lines unless given (a descriptor: then out or err is None)."""

    def __init__(self, command, env=None, cwd=None, preexec_fn=None, stdout=subprocess.PIPE, stderr=subprocess.PIPE):
        self.command = command
        self.proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout,
                                     stderr=stderr, env=env, cwd=cwd, preexec_fn=preexec_fn)
        self.out = Lines(self.proc.stdout) if self.proc.stdout else None
        self.err = Lines(self.proc.stderr) if self.proc.stderr else None

    def signal(self, number=signal.SIGTERM):
        self.proc.send_signal(number)

    def wait(self, timeout=20):
        try:
            rc = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failed(f"watch did not end within {timeout} s")
        for lines in (self.out, self.err):
            if lines:
                lines.thread.join(5)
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

    def watch(self, *args, env=None, preexec_fn=None, **streams):
        w = Watch([self.a.cli, "watch"] + list(args), env=env, cwd=self.dir, preexec_fn=preexec_fn, **streams)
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


def unread_pipe():
    """(read end, write end) of a pipe that is already full: whoever writes
    to it waits until the read end is read. It holds one page of blank
    lines."""
    import fcntl
    r, w = os.pipe()
    fcntl.fcntl(w, 1031, 4096)  # F_SETPIPE_SZ: a page, filled at once
    fcntl.fcntl(w, fcntl.F_SETFL, os.O_NONBLOCK)
    try:
        while True:
            os.write(w, b"\n" * 4096)
    except BlockingIOError:
        pass
    try:
        while True:
            os.write(w, b"\n")
    except BlockingIOError:
        pass
    fcntl.fcntl(w, fcntl.F_SETFL, 0)
    return r, w


class Drain:
    """Reads a descriptor from now on, to its end: the non-blank lines."""

    def __init__(self, fd):
        self.fd = fd
        self.data = b""
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while True:
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            with self.lock:
                self.data += chunk

    def lines(self):
        with self.lock:
            text = self.data.decode("utf-8", "replace")
        return [t.rstrip("\r") for t in text.split("\n") if t.strip("\r")]


def fill(folder):
    """Fills the file system of folder to its last byte; returns the filler's path."""
    filler = os.path.join(folder, "filler")
    with open(filler, "wb", buffering=0) as f:
        for chunk in (4096, 1):
            try:
                while True:
                    f.write(b"x" * chunk)
            except OSError:
                pass
    return filler


def pad_to_page_end(size, slack):
    """Bytes to add so that size ends `slack` bytes before a 4 KiB page boundary."""
    return (-(size + slack)) % 4096


def pad_diary_and_csv(diary, csv_path):
    """Pads a diary of one instrument with no record yet and a CSV of a few
    lines with whole rows, to end just short of a page each: on a full disk
    the next row then cannot be had, nor its page."""
    with open(diary, "rb") as f:
        text = f.read()
    at = text.index(b"<tr><td colspan")
    row = b'<tr><td colspan = "7"><p>padding </p></td></tr>\n'
    row = row.replace(b"padding ", b"padding " + b"x" * pad_to_page_end(len(text) + len(row), 30))
    with open(diary, "wb") as f:
        f.write(text[:at] + row + text[at:])
    with open(csv_path, "rb") as f:
        text = f.read()
    last = text.rstrip(b"\r\n").rsplit(b"\r\n", 1)[1]
    head, tail = b",".join(last.split(b",")[:10]) + b',"', b'"\r\n'
    with open(csv_path, "ab") as f:
        f.write(head + b"y" * pad_to_page_end(len(text) + len(head) + len(tail), 30) + tail)
    check(os.path.getsize(diary) % 4096 == 4096 - 30 and os.path.getsize(csv_path) % 4096 == 4096 - 30,
          "both files end 30 bytes short of a page", f"{os.path.getsize(diary)} {os.path.getsize(csv_path)}")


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
