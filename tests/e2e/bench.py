#!/usr/bin/env python3
"""End-to-end bench: dosilink.exe under Wine and Xvfb against a virtual instrument.

Each run gets its own X display, Wine prefix (cloned from the build tree's
template), instrument mount and output folder, so scenario tests can run in
parallel (ctest -j). Everything is torn down in the end, also on failure,
time-out or SIGTERM. The output folder (BUILD/e2e/TEST) keeps transcript.txt
(every driver and instrument command with its reply and duration),
commands.log (the instrument's command log), program.out, driver.err,
instrument.out and the screenshots; a failure adds failure-root.png and the
state of every window and control to the transcript.

Writing a scenario: in any tests/e2e/*.py file (files starting with "_" are
helpers, not scanned),

    from bench import scenario

    @scenario(language=0, mode=1)             # instrument options (below)
    def shows_gamma(b):
        b.wait_main()                          # the dialog is shown
        b.expect_eq(b.text(1008), "Измерение", "frame label")   # texts are UTF-8
        mark = len(b.log())
        b.set("S", 2)                          # force a status field (control socket)
        b.wait(lambda: b.cursel(1009) == 2, 5, "Dose selected")
        b.click(1031)                          # Exit (posted, as a click)
        b.expect_eq(b.exit_code(), 0, "exit code")
        b.expect_eq(b.commands(mark), ["Z", "l0", "a"], "sent")

ctest picks it up at the next configure as e2e.FILE.FUNCTION (with .cp1251 /
.cp1252 when it runs under both code pages). By hand:

    tests/e2e/bench.py run FILE FUNCTION --win-build DIR [--native-build DIR]
        [--codepage 1251] [--keep]

@scenario(...) options: instrument=False (no instrument: an empty removable
drive instead), codepages=(1251, 1252), timeout=SECONDS, labels=("soak",),
autostart=False (the scenario calls b.start() itself, e.g. after preparing
the instrument or the prefix); every other keyword goes to the instrument's
command line: device_type, language, mode, dose_rate, seed, serial, firmware,
produced, step, refresh, clock, extra=[words...].

Targets of the window calls: a bare number is a control of the dialog
(1035), "main" the dialog itself, "box" the innermost visible popup (message
box, open-file dialog, its prompt), "0xHEX" a handle; "main:ID", "box:ID",
"0xHEX:ID" a child control (box:65535 is a message box's text, box:6 its Yes).

Calls (each one driver round trip of well under a millisecond, except waits):
  reading   text, state, children, check, enabled, visible, exists, rect, size,
            client, items, cursel, focused, windows, boxes, gdi, xid, pixel
  acting    click, select (as the operator: CB_SETCURSEL + CBN_SELCHANGE),
            type (WM_CHAR per character), settext, key (return, tab, escape,
            back, ...), focus, command, close (the close box), answer(ID),
            open_file(path), d("post", target, msg, wparam, lparam)
  waiting   wait_main, wait_box, wait_idle, wait_gone, wait_text, wait_change,
            wait_focus, wait(cond, timeout, what), wait_log, wait_polls,
            exit_code
  checking  expect(cond, message), expect_eq(got, want, what)
  instrument inst(line), set, unset, field, unplug, plug, inst_status, log,
            commands(since) (the log without status requests "2")
  screen    screenshot(name, window) -> Image (pixel, count); control_box,
            client_box (a control in the screenshot's coordinates)
  process   linux_pid, proc_stat (CPU seconds, RSS bytes), running
  sound     hear_sound() before start: every sound the program plays is
            appended, as its raw samples, to OUT/sound.raw; sound_bytes()
Waits poll every 10 ms up to their time-out and never sleep a fixed time.
"""
import argparse
import fcntl
import importlib.util
import json
import select
import os
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WINE_SH = os.path.join(ROOT, "scripts", "lib", "wine.sh")
CONVERT = "/usr/bin/convert"   # the real ImageMagick; /usr/local/bin/convert is not
DRIVE = "g"

_registry = []


def scenario(instrument=True, codepages=(1252,), timeout=120, labels=(), autostart=True, **options):
    """Marks a function f(bench) as a scenario. With autostart the program (and
    the driver) are started before f runs; otherwise f calls b.start().
    instrument=False: no instrument, an empty removable drive instead.
    options go to the instrument:
    device_type, language, mode, dose_rate, seed, serial, firmware, produced,
    step, refresh, clock, extra (a list of further command-line words)."""
    def mark(f):
        _registry.append(dict(func=f, name=f.__name__, instrument=instrument,
                              codepages=tuple(codepages), timeout=timeout,
                              labels=tuple(labels), autostart=autostart, options=options))
        return f
    return mark


class Failure(Exception):
    pass


class DriverError(Exception):
    pass


class Timeout(Exception):
    pass


def _escape(text):
    """A text argument for the driver: backslash escapes, \\s for leading blanks, \\e for empty."""
    t = str(text).replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")
    if t == "":
        return "\\e"
    stripped = t.lstrip(" ")
    return "\\s" * (len(t) - len(stripped)) + stripped


def _wine_sh(script, env):
    r = subprocess.run(["bash", "-c", ". '%s'; %s" % (WINE_SH, script)], env=env,
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise Failure("wine bench step failed: %s\n%s" % (script, r.stderr))
    return r.stdout.strip()


class Image:
    """A screenshot as RGB triples (read through ImageMagick's PPM output)."""

    def __init__(self, path):
        data = subprocess.run([CONVERT, path, "-depth", "8", "ppm:-"], check=True,
                              capture_output=True).stdout
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = data[pos + 1:]
        self.path = path

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def count(self, rgb, box=None, tolerance=0):
        """Pixels of colour rgb inside box (left, top, right, bottom)."""
        l, t, r, b = box or (0, 0, self.width, self.height)
        n = 0
        for y in range(max(t, 0), min(b, self.height)):
            for x in range(max(l, 0), min(r, self.width)):
                p = self.pixel(x, y)
                if all(abs(p[k] - rgb[k]) <= tolerance for k in range(3)):
                    n += 1
        return n


class Bench:
    """One run: display, prefix, instrument, program, driver.

    Window targets for the driver calls: "main" (the dialog), "box" (the
    innermost popup), "0xHEX" (a handle), each optionally ":ID" for a child;
    a bare number is a control of the dialog (b.text(1035))."""

    def __init__(self, args, name, options, instrument=True, codepage=1252):
        self.args = args
        self.name = name
        self.options = options
        self.use_instrument = instrument
        self.codepage = codepage
        self.out = os.path.join(args.out, name)
        self.run_dir = os.path.join(self.out, "run")
        self.procs = []
        self.xvfb = self.app = self.drv = self.inst_proc = None
        self.sock = None
        self.sock_dir = None
        self.sound_home = None   # set by hear_sound
        self.prefix = None
        self.display = None
        self.mark_time = time.time()
        self.transcript = None
        self.main_hwnd = None
        self.in_flight = False   # a driver command was sent and its reply not read yet

    # ---- set-up -------------------------------------------------------

    def note(self, text):
        line = "%8.3f %s" % (time.time() - self.mark_time, text)
        print(line, flush=True)
        if self.transcript:
            self.transcript.write(line + "\n")
            self.transcript.flush()

    def setup(self):
        self._clear_old()
        os.makedirs(self.run_dir, exist_ok=True)
        self.transcript = open(os.path.join(self.out, "transcript.txt"), "w", encoding="utf-8")
        self._start_xvfb()
        self.env = self._wine_env()
        # the template is shared by every run of the build tree: make it under a
        # neutral locale whichever run comes first
        neutral = {k: v for k, v in self.env.items() if k not in ("LOCPATH", "LC_MESSAGES")}
        neutral["LANG"] = "C.UTF-8"
        _wine_sh("wine_make_template '%s'" % self.args.template, neutral)
        self.prefix = _wine_sh("wine_new_prefix '%s' '%s'" % (self.args.template, self.run_dir),
                               self.env).splitlines()[-1]
        self.env["WINEPREFIX"] = self.prefix
        self.note("prefix %s" % self.prefix)
        self.mount = os.path.join(self.run_dir, "instrument")
        self.log_path = os.path.join(self.out, "commands.log")
        # A Unix socket's path holds at most 107 bytes: the socket lives in a
        # short folder of its own, wherever the build tree is.
        self.sock_dir = tempfile.mkdtemp(prefix="dl.", dir="/tmp")
        self.socket_path = os.path.join(self.sock_dir, "control.sock")
        if os.path.exists(self.log_path):
            os.remove(self.log_path)
        if self.use_instrument:
            self._start_instrument()
            _wine_sh("wine_map_drive '%s' %s removable '%s'" % (self.prefix, DRIVE, self.mount), self.env)
        else:
            # a removable drive with nothing on it: the scan must leave it untouched
            self.empty_drive = os.path.join(self.run_dir, "empty-drive")
            os.makedirs(self.empty_drive, exist_ok=True)
            _wine_sh("wine_map_drive '%s' %s removable '%s'" % (self.prefix, DRIVE, self.empty_drive),
                     self.env)
        _wine_sh("wine_apply_drives '%s'" % self.prefix, self.env)
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)
        self.bin = os.path.join(self.prefix, "drive_c", "bin")
        self.work = os.path.join(self.prefix, "drive_c", "work")
        os.makedirs(self.bin, exist_ok=True)
        os.makedirs(self.work, exist_ok=True)
        shutil.copy(self.args.exe, os.path.join(self.bin, "dosilink.exe"))
        shutil.copy(self.args.driver, os.path.join(self.bin, "e2e_driver.exe"))

    def _clear_old(self):
        old_mount = os.path.join(self.run_dir, "instrument")
        if os.path.ismount(old_mount):
            subprocess.run(["fusermount3", "-u", "-z", old_mount], stderr=subprocess.DEVNULL)
        if os.path.isdir(self.run_dir):
            shutil.rmtree(self.run_dir, ignore_errors=True)
        for f in os.listdir(self.out) if os.path.isdir(self.out) else []:
            if os.path.isfile(os.path.join(self.out, f)):   # what an earlier run left
                os.remove(os.path.join(self.out, f))
        os.makedirs(self.out, exist_ok=True)

    def _start_xvfb(self):
        if getattr(self.args, "display", None):   # a person's display: use it, never stop it
            self.display = self.args.display
            self.note("display %s" % self.display)
            return
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.out, "xvfb.log"), "w"), start_new_session=True)
        os.close(w)
        got = b""
        while not got.endswith(b"\n"):
            chunk = os.read(r, 64)
            if not chunk:
                raise Failure("Xvfb did not start")
            got += chunk
        os.close(r)
        self.display = ":" + got.decode().strip()
        self.note("display %s" % self.display)

    def _wine_env(self):
        env = dict(os.environ)
        for k in list(env):
            if k.startswith("LC_") or k in ("LANG", "LANGUAGE", "WINEPREFIX", "WINESERVER"):
                del env[k]
        env["DISPLAY"] = self.display
        env["WINEDEBUG"] = os.environ.get("DOSILINK_E2E_WINEDEBUG", "-all")
        env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winemenubuilder.exe=d"
        if self.codepage == 1251:
            env["LOCPATH"] = _russian_locale(self.args.template)
            env["LANG"] = "ru_RU.UTF-8"
            env["LC_MESSAGES"] = "C"
        else:
            env["LANG"] = "C.UTF-8"
        self.base_env = dict(env)
        return env

    def _start_instrument(self):
        o = dict(self.options)
        os.makedirs(self.mount, exist_ok=True)
        cmd = [self.args.instrument, self.mount, "--log", self.log_path, "--control", self.socket_path]
        for key in ("device_type", "serial", "firmware", "produced", "language", "mode",
                    "dose_rate", "seed", "step", "refresh", "clock"):
            if key in o:
                cmd += ["--" + key.replace("_", "-"), str(o.pop(key))]
        cmd += [str(x) for x in o.pop("extra", ())]
        if o:
            raise Failure("unknown instrument options: %s" % ", ".join(o))
        self.note("instrument: %s" % " ".join(cmd[1:]))
        self.inst_proc = subprocess.Popen(cmd, stdout=open(os.path.join(self.out, "instrument.out"), "w"),
                                          stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.time() + 10
        while not (os.path.ismount(self.mount) and os.path.exists(self.socket_path)):
            if self.inst_proc.poll() is not None:
                raise Failure("the instrument ended at start (see instrument.out)")
            if time.time() > deadline:
                raise Failure("the instrument did not mount")
            time.sleep(0.01)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(self.socket_path)
        self.sock_file = self.sock.makefile("rw", encoding="utf-8", newline="\n")

    def start(self, driver=True):
        """Starts dosilink.exe (and the driver beside it)."""
        self.app = subprocess.Popen(["wine", os.path.join(self.bin, "dosilink.exe")], env=self.env,
                                    cwd=self.work, stdout=open(os.path.join(self.out, "program.out"), "w"),
                                    stderr=subprocess.STDOUT)
        self.app_started = time.time()
        self.note("program started")
        if driver and not self.drv:
            self.start_driver()

    def restart(self, codepage=None):
        """After the program has ended: stops the driver and the wineserver and
        starts both programs again in the same prefix, on the same instrument,
        optionally under another code page."""
        if self.running():
            raise Failure("restart: the program is still running")
        if self.drv:
            self.drv.stdin.close()
            self.drv.wait(timeout=5)
            self.drv = None
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=15)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=15)
        if codepage:
            self.codepage = codepage
            self.env = self._wine_env()
            self.env["WINEPREFIX"] = self.prefix
            if self.sound_home:
                self.env["HOME"] = self.sound_home
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)
        self.main_hwnd = None
        self.note("restart under code page %d" % self.codepage)
        self.start()

    def start_driver(self):
        for attempt in range(3):
            self.drv = subprocess.Popen(["wine", os.path.join(self.bin, "e2e_driver.exe")], env=self.env,
                                        cwd=self.work, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=open(os.path.join(self.out, "driver.err"), "a"),
                                        encoding="utf-8", errors="replace")
            try:
                self.d("ping")
                break
            except Failure as e:
                # a driver that ends before its first answer is started again
                self.note("driver start %d: %s" % (attempt + 1, e))
                self.drv.wait(timeout=10)
                if attempt == 2:
                    raise
        acp = self.d("acp")
        if acp != self.codepage:
            raise Failure("Wine runs with code page %d, not %d" % (acp, self.codepage))

    # ---- tear-down ----------------------------------------------------

    def teardown(self):
        def step(what, f):
            try:
                f()
            except Exception as e:  # every step runs, whatever failed before
                self.note("teardown %s: %s" % (what, e))
        if self.drv:
            step("driver", lambda: (self.drv.stdin.close(), self.drv.wait(timeout=3)))
        if self.prefix:
            step("wineserver", lambda: subprocess.run(["wineserver", "-k"], env=self.env, timeout=15))
            step("wine processes", self._kill_prefix_processes)
        for p in (self.app, self.drv):
            if p:
                step("wait", lambda p=p: p.wait(timeout=5))
        if self.sock:
            step("instrument quit", lambda: (self.sock_file.write("quit\n"), self.sock_file.flush()))
        if self.inst_proc:
            def stop_instrument():
                try:
                    self.inst_proc.wait(timeout=3)
                except subprocess.TimeoutExpired:
                    self.inst_proc.terminate()
                    self.inst_proc.wait(timeout=5)
            step("instrument", stop_instrument)
        if self.use_instrument and os.path.ismount(getattr(self, "mount", "")):
            step("unmount", lambda: subprocess.run(["fusermount3", "-u", "-z", self.mount], timeout=10))
        if self.xvfb:
            step("xvfb", lambda: (self.xvfb.terminate(), self.xvfb.wait(timeout=5)))
        if self.sock_dir:
            step("socket folder", lambda: shutil.rmtree(self.sock_dir, ignore_errors=True))
        if self.prefix and not self.args.keep:
            step("prefix", lambda: _wine_sh("wine_teardown '%s'" % self.prefix, self.env))
            step("run folder", lambda: shutil.rmtree(self.run_dir, ignore_errors=True))
        if self.transcript:
            self.transcript.close()
            self.transcript = None

    def _kill_prefix_processes(self):
        for pid in self._prefix_pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def _prefix_pids(self, name=None):
        """Linux pids of this prefix's processes (optionally whose command line holds name)."""
        want = ("WINEPREFIX=" + self.prefix).encode()
        found = []
        for d in os.listdir("/proc"):
            if not d.isdigit():
                continue
            try:
                with open("/proc/%s/environ" % d, "rb") as f:
                    if want not in f.read().split(b"\0"):
                        continue
                if name:
                    with open("/proc/%s/cmdline" % d, "rb") as f:
                        if name.encode() not in f.read():
                            continue
                found.append(int(d))
            except OSError:
                pass
        return found

    # ---- the driver ---------------------------------------------------

    def d(self, command, *args):
        """Sends one driver command; returns its decoded reply or raises DriverError."""
        line = " ".join([command] + [_escape(a) if isinstance(a, str) else str(a) for a in args])
        if self.drv is None:
            raise Failure("the driver is not running")
        if self.in_flight:
            self._resync()
        t = time.time()
        self.in_flight = True
        self.drv.stdin.write(line + "\n")
        self.drv.stdin.flush()
        reply = self.drv.stdout.readline()
        self.in_flight = False
        if not reply:
            self.in_flight = False
            try:
                rc = self.drv.wait(timeout=5)
            except subprocess.TimeoutExpired:
                rc = "still running"
            raise Failure("the driver ended (exit status %s)" % rc)
        reply = reply.rstrip("\n")
        ms = (time.time() - t) * 1000
        if self.transcript:
            self.transcript.write("%8.3f %6.1fms %s -> %s\n" % (time.time() - self.mark_time, ms, line,
                                                              reply[:400]))
        if reply.startswith("ok "):
            return json.loads(reply[3:])
        raise DriverError("%s: %s" % (line, reply))

    def _resync(self, timeout=15):
        """Reads the reply of a command that an exception interrupted, so the
        next reply belongs to the next command."""
        ready, _, _ = select.select([self.drv.stdout], [], [], timeout)
        if not ready:
            raise Failure("the driver did not finish an interrupted command")
        self.drv.stdout.readline()
        self.in_flight = False

    def wait_main(self, timeout=20, prefix=""):
        """Waits for the program's dialog to be shown; returns its handle."""
        self.main_hwnd = self.d("wait_main", int(timeout * 1000), *( [prefix] if prefix else []))
        self.note("dialog shown %.2f s after start" % (time.time() - self.app_started))
        return self.main_hwnd

    def text(self, target):
        return self.d("text", target)

    def settext(self, target, text):
        return self.d("settext", target, text)

    def state(self, target):
        return self.d("state", target)

    def children(self, target="main"):
        return self.d("children", target)

    def check(self, target):
        return self.d("check", target)

    def enabled(self, target):
        return self.d("enabled", target)

    def visible(self, target):
        return self.d("visible", target)

    def exists(self, target):
        return self.d("exists", target)

    def rect(self, target="main"):
        return self.d("rect", target)

    def size(self, target="main"):
        l, t, r, b = self.rect(target)
        return (r - l, b - t)

    def client(self, target="main"):
        return self.d("client", target)

    def items(self, target):
        return self.d("items", target)

    def cursel(self, target):
        return self.d("cursel", target)

    def select(self, target, index):
        return self.d("select", target, index)

    def click(self, target):
        return self.d("click", target)

    def command(self, target, code=0):
        return self.d("command", target, code)

    def type(self, target, text):
        return self.d("type", target, text)

    def key(self, target, name, shift=False):
        return self.d("key", target, name, *(["shift"] if shift else []))

    def focus(self, target):
        return self.d("focus", target)

    def focused(self, window="main"):
        """The id of the control that has the keyboard focus (None if none)."""
        f = self.d("getfocus", window)
        return f["id"] if f else None

    def wait_focus(self, control_id, timeout=5):
        return self.d("wait_focus", control_id, int(timeout * 1000))

    def close(self, window="main"):
        return self.d("close", window)

    def wait_box(self, timeout=10, caption=""):
        """Waits for a popup (message box, open-file dialog); returns its state."""
        return self.d("wait_box", int(timeout * 1000), *([caption] if caption else []))

    def boxes(self):
        return self.d("boxes")

    def answer(self, button=1, timeout=10):
        """Clicks button IDOK 1 / IDYES 6 / IDNO 7 / IDCANCEL 2 of the innermost popup."""
        return self.d("answer", button, int(timeout * 1000))

    def wait_idle(self, timeout=10):
        return self.d("wait_idle", int(timeout * 1000))

    def wait_gone(self, target="main", timeout=10):
        return self.d("wait_gone", target, int(timeout * 1000))

    def wait_text(self, target, text, timeout=10):
        try:
            return self.d("wait_text", target, int(timeout * 1000), text)
        except DriverError as e:
            raise Failure("%s did not show %r: %s" % (target, text, e))

    def wait_change(self, target, timeout=10):
        return self.d("wait_change", target, int(timeout * 1000))

    def open_file(self, path, timeout=10):
        """Fills the open-file dialog's name field with path and presses Open."""
        return self.d("open_file", int(timeout * 1000), path)

    def windows(self):
        return self.d("windows")

    def gdi(self):
        """GDI/USER object counts of the program (zeros where Wine does not count)."""
        return self.d("gdi")

    def xid(self, window="main"):
        return self.d("xid", window)

    def pixel(self, x, y):
        return self.d("pixel", x, y)

    # ---- waiting and checking -----------------------------------------

    def wait(self, cond, timeout=10, what="condition"):
        """Polls cond() every 10 ms until it returns something true; returns that."""
        deadline = time.time() + timeout
        while True:
            v = cond()
            if v:
                return v
            if time.time() > deadline:
                raise Failure("timed out after %.1f s waiting for %s" % (timeout, what))
            time.sleep(0.01)

    def expect(self, ok, message="expectation failed"):
        if not ok:
            raise Failure(message)

    def expect_eq(self, got, want, what="value"):
        if got != want:
            raise Failure("%s: got %r, want %r" % (what, got, want))

    def exit_code(self, timeout=15):
        """Waits for the program to end; returns its exit code."""
        try:
            rc = self.app.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %.0f s" % timeout)
        self.note("program ended with %d" % rc)
        return rc

    def running(self):
        return self.app is not None and self.app.poll() is None

    # ---- the instrument -----------------------------------------------

    def inst(self, command):
        """One control-socket command; returns the reply after "ok" (raises on error)."""
        self.sock_file.write(command + "\n")
        self.sock_file.flush()
        reply = self.sock_file.readline().rstrip("\n")
        if self.transcript:
            self.transcript.write("%8.3f instrument %s -> %s\n" % (time.time() - self.mark_time, command,
                                                                 reply[:300]))
        if reply == "ok" or reply.startswith("ok "):
            return reply[3:]
        raise Failure("instrument %r: %s" % (command, reply))

    def set(self, key, value):
        return self.inst("set %s %s" % (key, value))

    def unset(self, key):
        return self.inst("unset %s" % key)

    def field(self, usv_per_h):
        return self.inst("field %s" % usv_per_h)

    def unplug(self):
        return self.inst("unplug")

    def plug(self):
        return self.inst("plug")

    def inst_status(self):
        """The fields of the next status block, as a dict of texts."""
        out = {}
        for item in self.inst("status").split(" "):
            if "=" in item:
                k, v = item.split("=", 1)
                out[k] = v
        return out

    def log(self):
        """The instrument's command log, one entry per block written (\\r as the two characters)."""
        try:
            with open(self.log_path, encoding="latin-1") as f:
                return [l.rstrip("\n") for l in f]
        except FileNotFoundError:
            return []

    def commands(self, since=0):
        """The log without the status requests ("2"), from entry since."""
        return [c for c in self.log()[since:] if c != "2"]

    def wait_log(self, pred, timeout=10, since=0, what="a command"):
        """Waits for a log entry (from index since) equal to pred, or for which pred is true."""
        test = pred if callable(pred) else (lambda c: c == pred)
        return self.wait(lambda: next((c for c in self.log()[since:] if test(c)), None), timeout,
                         "%s in the command log" % (what if callable(pred) else repr(pred)))

    def wait_polls(self, count=1, timeout=10):
        """Waits until the program has sent count more status requests."""
        start = self.log().count("2")
        self.wait(lambda: self.log().count("2") >= start + count, timeout, "%d status requests" % count)

    # ---- sound --------------------------------------------------------

    def hear_sound(self):
        """Before start: Wine's ALSA driver instead of none, and an ALSA
        default device that pipes every sound's raw samples to the end of
        OUT/sound.raw (a plain file would be rewritten at each play). Returns
        that path; sound_bytes() reads its size."""
        if self.app:
            raise Failure("hear_sound: the program is running already")
        self.sound_path = os.path.join(os.path.abspath(self.out), "sound.raw")
        open(self.sound_path, "wb").close()
        home = os.path.join(self.run_dir, "home")
        os.makedirs(home, exist_ok=True)
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            pipe = "|cat >> " + shlex.quote(self.sound_path)   # run by a shell
            f.write('pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n'
                    % pipe.replace("\\", "\\\\").replace('"', '\\"'))
        reg = os.path.join(self.prefix, "drive_c", "sound.reg")
        with open(reg, "w") as f:
            f.write('REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\n"Audio"="alsa"\n')
        # Not captured: Wine's services started by this first program keep its
        # output open long after it ends.
        subprocess.run(["wine", "regedit", "/S", "C:\\sound.reg"], env=self.env, check=True, timeout=60,
                       cwd=os.path.join(self.prefix, "drive_c"), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        os.remove(reg)
        self.sound_home = self.env["HOME"] = home
        self.note("sound to %s" % self.sound_path)
        return self.sound_path

    def sound_bytes(self):
        """Sample bytes played so far (hear_sound)."""
        return os.path.getsize(self.sound_path)

    # ---- screenshots and the process ----------------------------------

    def screenshot(self, name, window="main", settle=True):
        """Captures a top-level window (or "root") into OUT/name.png; returns an Image.
        Pixel (0, 0) is the window rectangle's top-left corner. With settle, captures
        again every 50 ms until two captures agree (a resize repaints after a moment)."""
        path = os.path.join(self.out, name + ".png")
        if window == "root":
            cmd = ["xwd", "-root", "-silent", "-display", self.display]
        else:
            cmd = ["xwd", "-id", str(self.xid(window)), "-silent", "-display", self.display]
        raw = subprocess.run(cmd, check=True, capture_output=True).stdout
        for _ in range(40 if settle else 0):
            time.sleep(0.05)
            again = subprocess.run(cmd, check=True, capture_output=True).stdout
            if again == raw:
                break
            raw = again
        subprocess.run([CONVERT, "xwd:-", path], input=raw, check=True)
        self.note("screenshot %s" % path)
        return Image(path)

    def control_box(self, control, window="main"):
        """A control's rectangle in the coordinates of window's screenshot."""
        wl, wt, _, _ = self.rect(window)
        l, t, r, b = self.rect(control)
        return (l - wl, t - wt, r - wl, b - wt)

    def client_box(self, control, window="main"):
        wl, wt, _, _ = self.rect(window)
        l, t, r, b = self.client(control)
        return (l - wl, t - wt, r - wl, b - wt)

    def linux_pid(self):
        pids = self._prefix_pids("dosilink.exe")
        return pids[0] if pids else None

    def proc_stat(self, pid=None):
        """(cpu seconds, rss bytes) of the program's Linux process."""
        pid = pid or self.linux_pid()
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        tick = os.sysconf("SC_CLK_TCK")
        cpu = (int(fields[11]) + int(fields[12])) / tick
        rss = int(fields[21]) * os.sysconf("SC_PAGE_SIZE")
        return cpu, rss


_locale_dir = None


def _russian_locale(template):
    """A ru_RU.UTF-8 locale compiled into the build tree (code page 1251 for Wine)."""
    global _locale_dir
    if _locale_dir:
        return _locale_dir
    base = os.path.join(os.path.dirname(os.path.abspath(template)), "e2e-locale")
    os.makedirs(base, exist_ok=True)
    with open(base + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(os.path.join(base, "ru_RU.UTF-8", "LC_CTYPE")):
            subprocess.run(["localedef", "-i", "ru_RU", "-f", "UTF-8", os.path.join(base, "ru_RU.UTF-8")],
                           check=True, capture_output=True)
    _locale_dir = base
    return base


# ---- running scenarios ---------------------------------------------------

def _load(path):
    name = "e2e_" + os.path.splitext(os.path.basename(path))[0]
    loader_spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(loader_spec)
    sys.modules[name] = module
    before = len(_registry)
    loader_spec.loader.exec_module(module)
    return _registry[before:]


def scenario_files():
    return sorted(os.path.join(HERE, f) for f in os.listdir(HERE)
                  if f.endswith(".py") and f != "bench.py" and not f.startswith("_"))


def test_name(path, sc, codepage):
    n = "e2e.%s.%s" % (os.path.splitext(os.path.basename(path))[0], sc["name"])
    return n + (".cp%d" % codepage if len(sc["codepages"]) > 1 else "")


def cmd_list(args):
    """One line per test: NAME|FILE|FUNCTION|CODEPAGE|NEEDS_INSTRUMENT|TIMEOUT|LABELS."""
    for path in scenario_files():
        try:
            found = _load(path)
        except Exception as e:
            print("e2e.%s.import|%s|-|1252|0|60|" % (os.path.splitext(os.path.basename(path))[0], path))
            print("cannot load %s: %s" % (path, e), file=sys.stderr)
            continue
        for sc in found:
            for cp in sc["codepages"]:
                print("%s|%s|%s|%d|%d|%d|%s" % (test_name(path, sc, cp), path, sc["name"], cp,
                                               1 if sc["instrument"] else 0, sc["timeout"],
                                               ";".join(sc["labels"])))


def cmd_run(args):
    found = _load(args.file)
    sc = next((s for s in found if s["name"] == args.function), None)
    if not sc:
        print("no scenario %s in %s" % (args.function, args.file))
        return 1
    codepage = args.codepage or sc["codepages"][0]
    name = test_name(args.file, sc, codepage)
    b = Bench(args, name, sc["options"], sc["instrument"], codepage)
    timeout = args.timeout or sc["timeout"]

    def on_alarm(signum, frame):
        raise Timeout("the scenario took longer than %d s" % timeout)

    def on_term(signum, frame):
        raise Timeout("stopped by signal %d" % signum)
    signal.signal(signal.SIGALRM, on_alarm)
    signal.signal(signal.SIGTERM, on_term)
    signal.signal(signal.SIGINT, on_term)
    signal.alarm(timeout)
    ok = False
    try:
        b.setup()
        if sc["autostart"]:
            b.start()
        sc["func"](b)
        ok = True
    except (Failure, DriverError, Timeout) as e:
        b.note("FAILED: %s" % e)
        traceback.print_exc()
        _last_shot(b)
    except Exception:
        b.note("FAILED with an exception")
        traceback.print_exc()
        _last_shot(b)
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        b.teardown()
    print("%s: %s (logs and screenshots in %s)" % (name, "passed" if ok else "FAILED", b.out))
    return 0 if ok else 1


def _last_shot(b):
    """On failure: what was on screen, the popups and the dialog's controls."""
    try:
        if b.display:
            b.screenshot("failure-root", "root")
        if b.drv and b.drv.poll() is None:
            tops = [w for w in b.windows() if w["visible"]]
            b.note("visible windows: %s" % ", ".join("%s %r" % (w["class"], w["text"]) for w in tops))
            b.note("popups: %s" % json.dumps(b.boxes(), ensure_ascii=False))
            if b.exists("main"):
                b.d("children", "main")   # every control's state, in the transcript
        if getattr(b, "log_path", None):
            b.note("command log tail: %s" % b.log()[-12:])
    except Exception as e:
        b.note("(no failure snapshot: %s)" % e)


def add_paths(p):
    p.add_argument("--win-build", default=os.environ.get("DOSILINK_WIN_BUILD", os.path.join(ROOT, "build", "win")))
    p.add_argument("--native-build", default=os.environ.get("DOSILINK_NATIVE_BUILD"))
    p.add_argument("--exe")
    p.add_argument("--driver")
    p.add_argument("--instrument")
    p.add_argument("--template")
    p.add_argument("--out")
    p.add_argument("--keep", action="store_true", help="leave the run folder (prefix) in place")


def fill_paths(args):
    wb = os.path.abspath(args.win_build)
    nb = os.path.abspath(args.native_build) if args.native_build else os.path.join(os.path.dirname(wb), "native")
    args.exe = args.exe or os.path.join(wb, "dosilink.exe")
    args.driver = args.driver or os.path.join(wb, "e2e_driver.exe")
    args.instrument = args.instrument or os.path.join(nb, "instrument", "dosilink-instrument")
    args.template = args.template or os.path.join(wb, "wine-template")
    args.out = args.out or os.path.join(wb, "e2e")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="what", required=True)
    sub.add_parser("list")
    r = sub.add_parser("run")
    r.add_argument("file")
    r.add_argument("function")
    r.add_argument("--codepage", type=int, choices=(1251, 1252))
    r.add_argument("--timeout", type=int)
    add_paths(r)
    args = ap.parse_args()
    if args.what == "list":
        return cmd_list(args)
    fill_paths(args)
    return cmd_run(args)


sys.modules.setdefault("bench", sys.modules[__name__])

if __name__ == "__main__":
    sys.exit(main() or 0)
