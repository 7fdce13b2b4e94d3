"""The run's Linux processes, read from /proc: the prefix's processes, the
program's pid, its CPU time and memory. Part of the bench assembled in
bench.py; reads the prefix only.
"""
import os
import signal

import _paths  # noqa: F401  (scripts/lib on the path)
import proc_readings


class Processes:
    def _prefix_pids(self, name=None):
        """Linux pids of this prefix's processes (optionally whose command line holds name)."""
        return proc_readings.pids_with_env("WINEPREFIX=" + self.prefix, name)

    def _kill_prefix_processes(self):
        for pid in self._prefix_pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def linux_pid(self):
        pids = self._prefix_pids("dosilink.exe")
        return pids[0] if pids else None

    def proc_stat(self, pid=None):
        """(cpu seconds, rss bytes) of the program's Linux process."""
        pid = pid or self.linux_pid()
        return proc_readings.cpu_seconds(pid), proc_readings.rss_bytes(pid)
