"""The virtual instrument for Python benches: dosilink-instrument mounted on
a folder, its control socket, its command log and its stop. The same
command line, readiness test, bench.env and stop as instrument.sh, its shell
twin for the shell scripts; the window's harness (tests/e2e), watch's
(tests/cli/watch_harness.py) and the metrics test all start it here.

A bench folder holds one instrument (instrument.sh's layout):
  FOLDER/drive           the mount point (DATA.TXT, ZATA.TXT)
  FOLDER/control.sock    the control socket (dosilink-instrument --help)
  FOLDER/commands.log    the command log, one line per block written to ZATA.TXT
  FOLDER/instrument.out  the instrument's own output
  FOLDER/bench.env       INSTRUMENT_DIR, _PID, _MOUNT, _CONTROL, _LOG (KEY=VALUE,
                         shell-quoted: scripts/instrument-bench reads it)
The mount point, the log and the output may lie elsewhere (start's mount=,
log=, out=). The socket stays in the folder, so the folder must be short: a
Unix socket's path holds at most 107 bytes (short_folder() makes one in /tmp).

Failures raise InstrumentError with the reason. Any thread; one Instrument or
Control is used by one thread at a time.
"""
import os
import shlex
import shutil
import signal
import socket
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
START_SECONDS = 10   # mounted and answering within this, or the start failed
QUIT_SECONDS = 5     # after "quit", then SIGTERM
TERM_SECONDS = 2     # after SIGTERM, then SIGKILL

# Scenario option -> command-line option (device_type -> --device-type).
OPTION_KEYS = ("device_type", "serial", "firmware", "produced", "language", "mode", "dose_rate", "seed",
               "step", "refresh", "clock")


class InstrumentError(Exception):
    pass


class Instrument:
    """One running instrument. folder, mount, control, log_path, out_path: its
    paths; proc: its process; owns_folder: the folder was made by start and
    goes at stop."""

    def __init__(self, binary, folder, mount, control, log_path, out_path, owns_folder):
        self.binary = binary
        self.folder = folder
        self.mount = mount
        self.control = control
        self.log_path = log_path
        self.out_path = out_path
        self.owns_folder = owns_folder
        self.proc = None


def binary(path=None):
    """The program: path, else $DOSILINK_INSTRUMENT, else build/native's."""
    b = path or os.environ.get("DOSILINK_INSTRUMENT") or os.path.join(
        ROOT, "build", "native", "instrument", "dosilink-instrument")
    if not os.access(b, os.X_OK):
        raise InstrumentError("no dosilink-instrument at %s (set DOSILINK_INSTRUMENT)" % b)
    return b


def option_words(options):
    """Command-line words for scenario options (a dict: the OPTION_KEYS, and
    extra, a list of further words). Unknown keys are refused."""
    o = dict(options)
    words = []
    for key in OPTION_KEYS:
        if key in o:
            words += ["--" + key.replace("_", "-"), str(o.pop(key))]
    words += [str(x) for x in o.pop("extra", ())]
    if o:
        raise InstrumentError("unknown instrument options: %s" % ", ".join(sorted(o)))
    return words


def short_folder():
    """A new folder under /tmp short enough for the control socket."""
    return tempfile.mkdtemp(prefix="dl.", dir="/tmp")


def mounted(path):
    """Whether something is mounted on path (read from /proc/self/mounts)."""
    path = os.path.realpath(path)
    with open("/proc/self/mounts") as f:
        for line in f:
            parts = line.split()
            if len(parts) > 1 and parts[1].replace("\\040", " ") == path:
                return True
    return False


class Control:
    """One connection to the control socket, kept open: one line out, one reply back."""

    def __init__(self, control, timeout=10):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            self.sock.settimeout(timeout)
            self.sock.connect(control)
        except OSError:
            self.sock.close()
            raise
        self.file = self.sock.makefile("rw", encoding="utf-8", newline="\n")

    def ask(self, line):
        """The reply to line ("ok ..." or "error ..."), unchecked; "" when the instrument hung up."""
        self.file.write(line + "\n")
        self.file.flush()
        return self.file.readline().rstrip("\n")

    def close(self):
        try:
            self.file.close()
        finally:
            self.sock.close()


def ask(control, *lines):
    """Sends each line over one connection; returns the replies. Raises when
    there is no connection or a reply does not begin with "ok"."""
    try:
        c = Control(control)
    except OSError as e:
        raise InstrumentError("no connection to the instrument's control socket %s: %s" % (control, e))
    try:
        replies = [c.ask(line) for line in lines]
    except OSError as e:
        raise InstrumentError("the instrument's control socket: %s" % e)
    finally:
        c.close()
    for line, reply in zip(lines, replies):
        if not reply.startswith("ok"):
            raise InstrumentError("instrument refused %r: %s" % (line, reply))
    return replies


def commands(inst):
    """The command log: one text per block written to ZATA.TXT (\\r as the two characters)."""
    try:
        with open(inst.log_path, encoding="latin-1") as f:
            return [line.rstrip("\n") for line in f]
    except FileNotFoundError:
        return []


def _write_env(inst):
    values = (("INSTRUMENT_DIR", inst.folder), ("INSTRUMENT_PID", str(inst.proc.pid)),
              ("INSTRUMENT_MOUNT", inst.mount), ("INSTRUMENT_CONTROL", inst.control),
              ("INSTRUMENT_LOG", inst.log_path))
    with open(os.path.join(inst.folder, "bench.env"), "w") as f:
        for key, value in values:
            f.write("%s=%s\n" % (key, shlex.quote(value)))


def start(folder=None, words=(), program=None, mount=None, log=None, out=None, new_session=False):
    """Mounts an instrument with the bench folder's socket, log and output
    (folder None: a new short folder, removed at stop) and the command-line
    words given, and waits until it is mounted and answers "info". Returns
    the Instrument; on failure stops what it started and raises.
    new_session: the instrument leaves the caller's process group (a Ctrl-C
    to the caller then leaves it to the caller's stop)."""
    exe = binary(program)
    owns = folder is None
    folder = os.path.abspath(short_folder() if owns else folder)
    os.makedirs(folder, exist_ok=True)
    inst = Instrument(exe, folder, os.path.abspath(mount or os.path.join(folder, "drive")),
                      os.path.join(folder, "control.sock"),
                      os.path.abspath(log or os.path.join(folder, "commands.log")),
                      os.path.abspath(out or os.path.join(folder, "instrument.out")), owns)
    os.makedirs(inst.mount, exist_ok=True)
    if mounted(inst.mount):
        raise InstrumentError("%s is mounted already" % inst.mount)
    with open(inst.out_path, "w") as out_file:
        inst.proc = subprocess.Popen(
            [exe, inst.mount, "--control", inst.control, "--log", inst.log_path] + [str(w) for w in words],
            stdin=subprocess.DEVNULL, stdout=out_file, stderr=subprocess.STDOUT,
            start_new_session=new_session)
    _write_env(inst)
    deadline = time.monotonic() + START_SECONDS
    while True:
        if inst.proc.poll() is not None:
            said = _output(inst)
            stop(inst)
            raise InstrumentError("the instrument ended: " + said)
        if os.path.exists(inst.control) and mounted(inst.mount):
            try:
                ask(inst.control, "info")
                return inst
            except InstrumentError:
                pass
        if time.monotonic() > deadline:
            stop(inst)
            raise InstrumentError("no answer from the instrument on %s" % inst.mount)
        time.sleep(0.02)


def _output(inst):
    try:
        with open(inst.out_path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def stop(inst):
    """Sends "quit" and waits (then SIGTERM, then SIGKILL); unmounts what is
    still mounted; removes the folder if start made it. Afterwards nothing is
    mounted on the mount point. Safe to repeat."""
    p = inst.proc
    if p and p.poll() is None:
        try:
            ask(inst.control, "quit")
        except InstrumentError:
            p.send_signal(signal.SIGTERM)
        for sig, seconds in ((signal.SIGTERM, QUIT_SECONDS), (signal.SIGKILL, TERM_SECONDS)):
            try:
                p.wait(seconds)
                break
            except subprocess.TimeoutExpired:
                p.send_signal(sig)
        p.wait()
    for command in (["fusermount3", "-u"], ["fusermount3", "-u", "-z"], ["umount", "-l"]):
        if not mounted(inst.mount):
            break
        subprocess.call(command + [inst.mount], stderr=subprocess.DEVNULL)
    if inst.owns_folder:
        shutil.rmtree(inst.folder, ignore_errors=True)
