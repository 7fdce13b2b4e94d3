"""The run's virtual instrument: started through scripts/lib/instrument.py
(mount in RUN/instrument, command log OUT/commands.log, output
OUT/instrument.out, socket in a short /tmp folder of its own), its control
socket (one connection for the run, every command and reply in the
transcript), its command log, and its stop. Part of the bench assembled in
bench.py; one thread (the scenario's).

Fields it owns: instrument (the shared module's record), control_link,
mount, log_path, socket_path.
"""
import os
import time

import _paths  # noqa: F401  (scripts/lib on the path)
import instrument
from _checks import Failure


class InstrumentControl:
    instrument = None
    control_link = None
    log_path = None

    def plan_instrument(self):
        """The mount point and the log's path (also for a run without the
        instrument: its log is then empty)."""
        self.mount = os.path.join(self.run_dir, "instrument")
        self.log_path = os.path.join(self.out, "commands.log")

    def start_instrument(self):
        try:
            words = instrument.option_words(self.options)
            self.note("instrument: %s" % " ".join([self.mount] + words))
            self.instrument = instrument.start(
                words=words, program=self.args.instrument, mount=self.mount, log=self.log_path,
                out=os.path.join(self.out, "instrument.out"), new_session=True)
            self.socket_path = self.instrument.control
            self.control_link = instrument.Control(self.socket_path)
        except (instrument.InstrumentError, OSError) as e:
            raise Failure("the instrument did not start: %s" % e)

    def stop_instrument(self):
        if self.control_link:
            self.control_link.close()
            self.control_link = None
        if self.instrument:
            instrument.stop(self.instrument)

    def inst(self, command):
        """One control-socket command; returns the reply after "ok" (raises on error)."""
        reply = self.control_link.ask(command)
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
        if not self.log_path:
            return []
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
