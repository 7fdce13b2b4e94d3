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

The bench is one object built from one part per seam, each in its own file
(files starting with "_" hold no scenarios):
  _environment.py        output folder, transcript, X display, Wine environment
                         and prefix, drive mapping, their tear-down
  _instrument_control.py the virtual instrument (started through the shared
                         scripts/lib/instrument.py), its control socket and log
  _window_driver.py      the program and the driver, and the driver's calls
  _screen.py             screenshots and their pixels
  _sound.py              hearing the program's sounds
  _processes.py          the prefix's processes and /proc figures
                         (scripts/lib/proc_readings.py)
  _checks.py             the failures, wait and the expectations
This file joins them (set-up, restart, tear-down) and runs the scenarios.
"""
import argparse
import importlib.util
import json
import os
import signal
import sys
import time
import traceback

import _paths
from _checks import Checks, DriverError, Failure, Timeout  # noqa: F401  (re-exported)
from _environment import DRIVE, Environment  # noqa: F401
from _instrument_control import InstrumentControl
from _processes import Processes
from _screen import CONVERT, Image, Screen  # noqa: F401
from _sound import Sound
from _window_driver import WindowDriver

HERE = _paths.HERE
ROOT = _paths.ROOT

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


class Bench(Checks, Environment, InstrumentControl, WindowDriver, Screen, Sound, Processes):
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
        self.mark_time = time.time()

    def setup(self):
        self.open_output()
        self.start_display()
        self.make_prefix()
        self.plan_instrument()
        if self.use_instrument:
            self.start_instrument()
            self.map_drive(self.mount)
        else:
            self.map_empty_drive()
        self.copy_programs()

    def restart(self, codepage=None):
        """After the program has ended: stops the driver and the wineserver and
        starts both programs again in the same prefix, on the same instrument,
        optionally under another code page."""
        if self.running():
            raise Failure("restart: the program is still running")
        if self.drv:
            self.stop_driver(timeout=5)
            self.drv = None
        self.restart_wineserver(codepage, self.sound_home)
        self.main_hwnd = None
        self.note("restart under code page %d" % self.codepage)
        self.start()

    def teardown(self):
        """Everything the run started, in order, each step whatever failed before."""
        def step(what, f):
            try:
                f()
            except Exception as e:
                self.note("teardown %s: %s" % (what, e))
        if self.drv:
            step("driver", self.stop_driver)
        if self.prefix:
            step("wineserver", self.stop_wineserver)
            step("wine processes", self._kill_prefix_processes)
        for p in (self.app, self.drv):
            if p:
                step("wait", lambda p=p: p.wait(timeout=5))
        step("instrument", self.stop_instrument)
        step("xvfb", self.stop_display)
        if self.prefix and not self.args.keep:
            step("prefix", self.remove_prefix)
            step("run folder", self.remove_run_folder)
        self.close_transcript()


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
