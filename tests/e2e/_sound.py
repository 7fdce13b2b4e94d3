"""Hearing the program: Wine's ALSA driver in the prefix and an ALSA default
device that appends every sound's raw samples to OUT/sound.raw. Part of the
bench assembled in bench.py; one thread (the scenario's).

Fields it owns: sound_path, sound_home (the HOME holding .asoundrc, kept
across a restart).
"""
import os
import shlex
import subprocess

from _checks import Failure


class Sound:
    sound_path = None
    sound_home = None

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
