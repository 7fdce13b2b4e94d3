#!/usr/bin/env python3
"""Measures watch --listen (native) against the virtual instrument; prints
figures, asserts nothing:

- idle cost over IDLE seconds, all side by side on instruments of their own
  whose readings change every tick: plain watch, watch --listen with nobody
  asking, watch --listen with one page's event stream open (read as a
  browser reads it), and sleep (the floor): CPU as a share of one core
  (every thread's run time from /proc schedstat) and RSS;
- /metrics answered per second by the server's one thread, with 100
  clients at once (wrk, 5 s), and watch's CPU meanwhile;
- the same for /api/status.
The change -> page latency is measured in the browser by live_browser.py
latency (a bench test of its own).

  bench/live_measure.py --cli PATH --instrument PATH [--idle SECONDS]
Exit 0, or 77 without FUSE (nothing measured).
"""
import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "cli"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
from watch_harness import SKIP, Instrument, Watch, fuse_usable, log, proc_figures, wait_for  # noqa: E402
from watch_measure import pss_kb, thread_runtimes  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def answers(port, path="/metrics"):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
            s.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
            return s.recv(16).startswith(b"HTTP/1.1 200")
    except OSError:
        return False


class EventReader:
    """One /events stream read to the end, as a page's EventSource does."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n")
        self.events = 0
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return
                self.events += chunk.count(b"\ndata: ") + chunk.startswith(b"data: ")
        except OSError:
            return

    def close(self):
        self.sock.close()


def cpu_share(pids, seconds):
    """Per pid over the same `seconds`: the CPU share of one core of each
    thread, in thread-id order (the order they were started in)."""
    before = {p: thread_runtimes(p) for p in pids}
    t0 = time.monotonic()
    time.sleep(seconds)
    after = {p: thread_runtimes(p) for p in pids}
    span = time.monotonic() - t0
    return {p: [100.0 * (after[p][t] - before[p][t]) / 1e9 / span for t in sorted(after[p]) if t in before[p]]
            for p in pids}


def wrk(port, path, seconds=5):
    if not shutil.which("wrk"):
        return None
    r = subprocess.run(["wrk", "-t", "4", "-c", "100", "-d", f"{seconds}s", "--latency",
                        f"http://127.0.0.1:{port}{path}"], capture_output=True, text=True, timeout=seconds + 30)
    out = r.stdout
    total = re.search(r"(\d+) requests in ([\d.]+)(m?s)", out)
    errors = re.search(r"Socket errors:(.*)", out)
    non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    p99 = re.search(r"99%\s+(\S+)", out)
    if not total:
        return 0.0, 0.0, out.strip().splitlines()[-1:] or "?", "?"
    span = float(total.group(2)) / (1000 if total.group(3) == "ms" else 1)
    refused = int(non2xx.group(1)) if non2xx else 0
    return ((int(total.group(1)) - refused) / span, refused / span,
            errors.group(1).strip() if errors else "none", p99.group(1) if p99 else "?")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cli", required=True)
    p.add_argument("--instrument", required=True)
    p.add_argument("--idle", type=float, default=60)
    a = p.parse_args()
    if not fuse_usable():
        log("skipped: no FUSE here")
        return SKIP
    folder = tempfile.mkdtemp(prefix="livebench.")
    instruments = [Instrument(a.instrument, ["--seed", "20", "--mode", "1"]) for i in range(3)]
    watches, readers, sleeper = [], [], None
    try:
        ports = [None, free_port(), free_port()]
        names = ["plain watch", "watch --listen, nobody asking", "watch --listen, one page's event stream"]
        for inst, port in zip(instruments, ports):
            extra = ["--listen", f"127.0.0.1:{port}"] if port else []
            w = Watch([a.cli, "watch", "--drive", inst.mount, "--diary", os.path.join(folder, f"{len(watches)}.html")]
                      + extra)
            watches.append(w)
        for port in ports[1:]:
            wait_for(lambda: answers(port), 15, "the server answering")
        time.sleep(2)
        readers.append(EventReader(ports[2]))
        sleeper = subprocess.Popen(["sleep", str(int(a.idle) + 30)])
        time.sleep(2)
        pids = [w.proc.pid for w in watches] + [sleeper.pid]
        shares = cpu_share(pids, a.idle)
        log("idle, connected (--every 10, diary open, period 60 s; the reading moves with the counting noise), "
            "over %.0f s:" % a.idle)
        for name, w in zip(names, watches):
            rss, fds, threads = proc_figures(w.proc.pid)
            log("  %-42s CPU %.4f %% of one core, RSS %.1f MB (PSS %.1f MB), %d fds, %d threads"
                % (name + ":", sum(shares[w.proc.pid]), rss / 1024, pss_kb(w.proc.pid) / 1024, fds, threads))
            log("  %-42s by thread: %s" % ("", ", ".join("%.4f %%" % x for x in shares[w.proc.pid])))
        rss = proc_figures(sleeper.pid)[0]
        log("  %-42s CPU %.4f %% of one core, RSS %.1f MB (the floor)"
            % ("sleep:", sum(shares[sleeper.pid]), rss / 1024))
        log("  the page's stream got %d events (%.2f a second)" % (readers[0].events, readers[0].events / a.idle))
        # The server's thread is the second one, started before the instrument is looked for.
        server_idle, server_page = shares[pids[1]][1], shares[pids[2]][1]
        log("  the server's own thread: %.4f %% of a core with nobody asking, %.4f %% with the page's stream; "
            "the page adds %.4f %% and %.0f kB RSS"
            % (server_idle, server_page, server_page - server_idle,
               proc_figures(pids[2])[0] - proc_figures(pids[1])[0]))
        log("  the server adds %.0f kB RSS over plain watch (the history ring grows %d bytes a tick)"
            % (proc_figures(pids[1])[0] - proc_figures(pids[0])[0], 32))

        for path in ("/metrics", "/api/status"):
            pid = watches[1].proc.pid
            before = sum(thread_runtimes(pid).values())
            t0 = time.monotonic()
            got = wrk(ports[1], path)
            span = time.monotonic() - t0
            used = 100.0 * (sum(thread_runtimes(pid).values()) - before) / 1e9 / span
            if got is None:
                log(f"{path} under load: skipped, no wrk here (scripts/setup installs it)")
                continue
            answered, refused, errors, p99 = got
            log(f"{path}, 100 clients at once (wrk -c 100, a connection per request, the server's one thread): "
                f"{answered:.0f} answers/s, and {refused:.0f}/s refused at once with 503 (over the 32 connections); "
                f"99th percentile {p99}, socket errors: {errors}; watch used {used:.0f} % of a core")
    finally:
        for r in readers:
            r.close()
        for w in watches:
            w.kill()
        if sleeper:
            sleeper.kill()
            sleeper.wait()
        for inst in instruments:
            inst.stop()
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
