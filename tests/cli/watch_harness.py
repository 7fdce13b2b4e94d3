"""Shared pieces of the watch tests: the virtual instrument on a FUSE mount
with its control socket and command log, a watch process whose stdout and
stderr lines are collected with their arrival times, the diary read back
through `dosilink-cli diary csv`, and /proc figures of a process.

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


def mounted(path):
    path = os.path.realpath(path)
    with open("/proc/self/mounts") as f:
        for line in f:
            parts = line.split()
            if len(parts) > 1 and parts[1].replace("\\040", " ") == path:
                return True
    return False


class Instrument:
    """dosilink-instrument on DIR/drive; control socket and log in a short /tmp folder."""

    def __init__(self, binary, args=(), drive_parent=None):
        self.binary = binary
        self.short = tempfile.mkdtemp(prefix="dl.", dir="/tmp")
        self.parent = drive_parent or self.short
        self.mount = os.path.join(self.parent, "drive")
        os.makedirs(self.mount, exist_ok=True)
        self.control = os.path.join(self.short, "c.sock")
        self.log_path = os.path.join(self.short, "commands.log")
        self.out_path = os.path.join(self.short, "instrument.out")
        self.proc = subprocess.Popen(
            [binary, self.mount, "--control", self.control, "--log", self.log_path] + list(args),
            stdin=subprocess.DEVNULL, stdout=open(self.out_path, "w"), stderr=subprocess.STDOUT)
        end = time.monotonic() + 10
        while time.monotonic() < end:
            if self.proc.poll() is not None:
                raise Failed("the instrument ended: " + open(self.out_path).read())
            if os.path.exists(self.control) and mounted(self.mount):
                try:
                    if self.ask("info").startswith("ok"):
                        return
                except OSError:
                    pass
            time.sleep(0.02)
        raise Failed("the instrument did not come up")

    def ask(self, *lines):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(10)
            s.connect(self.control)
            f = s.makefile("rw", newline="\n")
            replies = []
            for line in lines:
                f.write(line + "\n")
                f.flush()
                replies.append(f.readline().rstrip("\n"))
        for line, reply in zip(lines, replies):
            if not reply.startswith("ok"):
                raise Failed(f"instrument refused {line!r}: {reply}")
        return replies[-1]

    def commands(self):
        """The command log: one text per block written to ZATA.TXT."""
        if not os.path.exists(self.log_path):
            return []
        with open(self.log_path, encoding="latin-1") as f:
            return [line.rstrip("\n") for line in f]

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.ask("quit")
            except (OSError, Failed):
                self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if mounted(self.mount):
            subprocess.call(["fusermount3", "-u", self.mount], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.short, ignore_errors=True)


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


def diary_rows(cli, path):
    """The diary's records as `dosilink-cli diary csv` lists them (dicts)."""
    r = subprocess.run([cli, "diary", "csv", path], capture_output=True)
    if r.returncode != 0:
        raise Failed(f"diary csv refused {path}: {r.stderr.decode(errors='replace')}")
    return list(csv.DictReader(io.StringIO(r.stdout.decode("utf-8"), newline="")))


def proc_figures(pid):
    """(RSS in kB, open file descriptors, threads) of a running process."""
    rss = threads = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
            elif line.startswith("Threads:"):
                threads = int(line.split()[1])
    fds = len(os.listdir(f"/proc/{pid}/fd"))
    return rss, fds, threads


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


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
