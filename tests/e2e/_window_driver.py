"""The program and the window driver: dosilink.exe started under Wine,
e2e_driver.exe beside it (one command per line on its stdin, one "ok JSON"
or "err MESSAGE" line back, each in the transcript with its duration), and
the wrappers of the driver's commands that a scenario calls: reading,
acting, waiting for windows, the program's end. Part of the bench assembled
in bench.py; one thread (the scenario's).

Fields it owns: app, app_started, drv, in_flight (a driver command was sent
and its reply not read yet), main_hwnd.
"""
import json
import os
import select
import subprocess
import time

from _checks import DriverError, Failure


def escape(text):
    """A text argument for the driver: backslash escapes, \\s for leading blanks, \\e for empty."""
    t = str(text).replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")
    if t == "":
        return "\\e"
    stripped = t.lstrip(" ")
    return "\\s" * (len(t) - len(stripped)) + stripped


class WindowDriver:
    app = None
    drv = None
    in_flight = False
    main_hwnd = None

    def start(self, driver=True):
        """Starts dosilink.exe (and the driver beside it)."""
        self.app = subprocess.Popen(["wine", os.path.join(self.bin, "dosilink.exe")], env=self.env,
                                    cwd=self.work, stdout=open(os.path.join(self.out, "program.out"), "w"),
                                    stderr=subprocess.STDOUT)
        self.app_started = time.time()
        self.note("program started")
        if driver and not self.drv:
            self.start_driver()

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

    def stop_driver(self, timeout=3):
        """Closes the driver's input; it ends by itself."""
        if self.drv:
            self.drv.stdin.close()
            self.drv.wait(timeout=timeout)

    def d(self, command, *args):
        """Sends one driver command; returns its decoded reply or raises DriverError."""
        line = " ".join([command] + [escape(a) if isinstance(a, str) else str(a) for a in args])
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

