#!/usr/bin/env python3
"""watch's CPU per scrape of /metrics: plain HTTP against TLS with a
password (--web-config; the password kept after the first check), each
scrape on a connection of its own as Prometheus makes them here (the server
closes after every answer, so every TLS scrape pays a full handshake).
Two watches side by side, each on an instrument of its own; the CPU of the
whole process from /proc schedstat, its idle rate measured first and taken
off. Prints figures, asserts nothing.

  bench/web_measure.py --cli PATH --instrument PATH [--scrapes N]
Exit 0, or 77 without FUSE or openssl (nothing measured).
"""
import argparse
import os
import shutil
import socket
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "cli"))
sys.path.insert(0, os.path.join(ROOT, "scripts", "lib"))
from proc_readings import run_seconds  # noqa: E402
from watch_harness import SKIP, Instrument, Watch, free_port, fuse_usable, log, wait_for  # noqa: E402
import web_tls  # noqa: E402


def plain_scrape(port):
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(b"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        answer = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            answer += chunk
    return answer.startswith(b"HTTP/1.1 200")


def measure(pid, scrape, n):
    time.sleep(1)
    idle_from, t0 = run_seconds(pid), time.monotonic()
    time.sleep(3)
    idle_rate = (run_seconds(pid) - idle_from) / (time.monotonic() - t0)
    cpu_from, t0 = run_seconds(pid), time.monotonic()
    ok = sum(1 for _ in range(n) if scrape())
    took = time.monotonic() - t0
    cpu = run_seconds(pid) - cpu_from - idle_rate * took
    return ok, cpu / n, idle_rate


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cli", required=True)
    p.add_argument("--instrument", required=True)
    p.add_argument("--scrapes", type=int, default=300)
    a = p.parse_args()
    if not fuse_usable() or not shutil.which("openssl"):
        log("skipped: no FUSE or no openssl here")
        return SKIP
    work = tempfile.mkdtemp(prefix="webbench.")
    instruments, watches = [], []
    try:
        pki = web_tls.Pki(work)
        web_tls.HASH[0] = web_tls.bcrypt_hash(web_tls.PASSWORD)
        config = os.path.join(work, "web.yml")
        web_tls.write_config(config, web_tls.web_config(pki))
        ports = []
        for extra in ([], ["--web-config", config]):
            inst = Instrument(a.instrument, ["--seed", "3", "--mode", "1"])
            instruments.append(inst)
            port = free_port()
            ports.append(port)
            watches.append(Watch([a.cli, "watch", "--drive", inst.mount, "--listen", f"127.0.0.1:{port}",
                                  "--every", "60"] + extra))
        ctx = web_tls.context(pki)
        auth = web_tls.basic(web_tls.USER, web_tls.PASSWORD)

        def tls_scrape():
            return web_tls.get(ports[1], "/metrics", ctx, auth)[0] == 200

        def serving(scrape):
            try:
                return scrape()
            except OSError:
                return False
        wait_for(lambda: serving(lambda: plain_scrape(ports[0])), 15, "the plain watch serving")
        wait_for(lambda: serving(tls_scrape), 15, "the TLS watch serving")
        plain = measure(watches[0].proc.pid, lambda: plain_scrape(ports[0]), a.scrapes)
        tls = measure(watches[1].proc.pid, tls_scrape, a.scrapes)
        log(f"watch's CPU per /metrics scrape, a connection each, {a.scrapes} scrapes (idle rate taken off):")
        log(f"  plain HTTP:                 {plain[1] * 1e3:.3f} ms  ({plain[0]} answered; idle "
            f"{plain[2] * 100:.2f} % of a core)")
        log(f"  TLS 1.3, P-256, a password: {tls[1] * 1e3:.3f} ms  ({tls[0]} answered; idle {tls[2] * 100:.2f} % "
            f"of a core; the password's bcrypt paid once, then kept)")
        if plain[1] > 0:
            log(f"  TLS / plain: {tls[1] / plain[1]:.1f} times")
        return 0
    finally:
        for w in watches:
            w.kill()
        for i in instruments:
            i.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
