"""What a scenario run raises, and the checks and the wait every part of the
bench uses. Part of the bench assembled in bench.py; one thread (the
scenario's).
"""
import time


class Failure(Exception):
    pass


class DriverError(Exception):
    pass


class Timeout(Exception):
    pass


class Checks:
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
