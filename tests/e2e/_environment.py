"""The run's environment: its output folder and transcript, the X display
(an Xvfb of its own, or a person's), the Wine environment under code page
1252 or 1251 with the bench's own fonts (the prefix's fontconfig/fonts.conf,
see scripts/lib/wine.sh), the prefix cloned from the build tree's template with the
instrument's removable drive mapped, the programs copied in, and the
tear-down of the display and the prefix. Part of the bench assembled in
bench.py; one thread (the scenario's).

Fields it owns: out, run_dir, transcript, mark_time, display, xvfb, env,
base_env, prefix, bin, work, empty_drive.
"""
import fcntl
import os
import shutil
import subprocess
import time

from _checks import Failure
from _paths import WINE_SH

DRIVE = "g"


def wine_sh(script, env):
    """Runs script after sourcing scripts/lib/wine.sh; returns its output."""
    r = subprocess.run(["bash", "-c", ". '%s'; %s" % (WINE_SH, script)], env=env,
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise Failure("wine bench step failed: %s\n%s" % (script, r.stderr))
    return r.stdout.strip()


_locale_dir = None


def russian_locale(template):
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


class Environment:
    transcript = None
    display = None
    xvfb = None
    prefix = None

    def note(self, text):
        line = "%8.3f %s" % (time.time() - self.mark_time, text)
        print(line, flush=True)
        if self.transcript:
            self.transcript.write(line + "\n")
            self.transcript.flush()

    def open_output(self):
        """Clears what an earlier run of this test left and opens the transcript."""
        old_mount = os.path.join(self.run_dir, "instrument")
        if os.path.ismount(old_mount):
            subprocess.run(["fusermount3", "-u", "-z", old_mount], stderr=subprocess.DEVNULL)
        if os.path.isdir(self.run_dir):
            shutil.rmtree(self.run_dir, ignore_errors=True)
        for f in os.listdir(self.out) if os.path.isdir(self.out) else []:
            if os.path.isfile(os.path.join(self.out, f)):
                os.remove(os.path.join(self.out, f))
        os.makedirs(self.out, exist_ok=True)
        os.makedirs(self.run_dir, exist_ok=True)
        self.transcript = open(os.path.join(self.out, "transcript.txt"), "w", encoding="utf-8")

    def start_display(self):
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
            if k.startswith("LC_") or k in ("LANG", "LANGUAGE", "WINEPREFIX", "WINESERVER") or \
                    k in ("FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FREETYPE_PROPERTIES"):
                del env[k]
        env["DISPLAY"] = self.display
        env["WINEDEBUG"] = os.environ.get("DOSILINK_E2E_WINEDEBUG", "-all")
        env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winemenubuilder.exe=d"
        if self.codepage == 1251:
            env["LOCPATH"] = russian_locale(self.args.template)
            env["LANG"] = "ru_RU.UTF-8"
            env["LC_MESSAGES"] = "C"
        else:
            env["LANG"] = "C.UTF-8"
        if self.prefix:
            env["WINEPREFIX"] = self.prefix
            env["FONTCONFIG_FILE"] = os.path.join(self.prefix, "fontconfig", "fonts.conf")
        self.base_env = dict(env)
        return env

    def make_prefix(self):
        """The Wine environment and a fresh prefix cloned from the template."""
        self.env = self._wine_env()
        # the template is shared by every run of the build tree: make it under a
        # neutral locale whichever run comes first
        neutral = {k: v for k, v in self.env.items() if k not in ("LOCPATH", "LC_MESSAGES")}
        neutral["LANG"] = "C.UTF-8"
        wine_sh("wine_make_template '%s'" % self.args.template, neutral)
        self.prefix = wine_sh("wine_new_prefix '%s' '%s'" % (self.args.template, self.run_dir),
                              self.env).splitlines()[-1]
        if not os.path.isfile(os.path.join(self.prefix, "fontconfig", "fonts.conf")):
            raise Failure("the prefix %s has no fontconfig/fonts.conf" % self.prefix)
        self.env = self._wine_env()
        self.note("prefix %s" % self.prefix)

    def map_drive(self, folder):
        """G: as a removable drive on folder, the server started knowing it."""
        wine_sh("wine_map_drive '%s' %s removable '%s'" % (self.prefix, DRIVE, folder), self.env)
        wine_sh("wine_apply_drives '%s'" % self.prefix, self.env)
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)

    def map_empty_drive(self):
        """A removable drive with nothing on it: the scan must leave it untouched."""
        self.empty_drive = os.path.join(self.run_dir, "empty-drive")
        os.makedirs(self.empty_drive, exist_ok=True)
        self.map_drive(self.empty_drive)

    def copy_programs(self):
        self.bin = os.path.join(self.prefix, "drive_c", "bin")
        self.work = os.path.join(self.prefix, "drive_c", "work")
        os.makedirs(self.bin, exist_ok=True)
        os.makedirs(self.work, exist_ok=True)
        shutil.copy(self.args.exe, os.path.join(self.bin, "dosilink.exe"))
        shutil.copy(self.args.driver, os.path.join(self.bin, "e2e_driver.exe"))

    def stop_wineserver(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=15)

    def restart_wineserver(self, codepage=None, home=None):
        """Stops the prefix's server and starts it again, under codepage if given
        (home: the HOME to keep, e.g. the sound's)."""
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=15)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=15)
        if codepage:
            self.codepage = codepage
            self.env = self._wine_env()
            if home:
                self.env["HOME"] = home
        subprocess.run(["wineserver", "-p"], env=self.env, check=True)

    def stop_display(self):
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=5)

    def remove_prefix(self):
        wine_sh("wine_teardown '%s'" % self.prefix, self.env)

    def remove_run_folder(self):
        shutil.rmtree(self.run_dir, ignore_errors=True)

    def close_transcript(self):
        if self.transcript:
            self.transcript.close()
            self.transcript = None
