#!/usr/bin/env python3
"""watch --listen's HTTP server against clients that break its limits, with
watch on the virtual instrument (native). Every client talks to 127.0.0.1
only, over raw sockets, and every loop is bounded.

  live_server.py --cli PATH --instrument PATH CASE
Cases:
  requests     the answers and their heads: the routes, 404 for any other
               path (".." too), 405 for anything but GET and HEAD, HEAD,
               400 for a bad since, the safety headers; a port in use
  header_limit request line and headers together: 8192 bytes are served,
               one more is 431, however many lines they are in
  flood        150,000 header lines of 4 KB: refused after a few KB, RSS as
               it was, the next scrape answered
  slow         a byte a second is dropped 5 s after it began; 32 such
               connections from two addresses: a scrape from a third is
               answered at once, one of them closed for it, the others
               dropped at 5 s
  peers        one address keeping 32 idle connections open, each reopened
               before its deadline: it holds half the connections at most,
               and scrapes, the page and the API are answered, from its
               own address and from another, beside an open event stream
  hosts        the Host header: the address, localhost on loopback and the
               names of --allow-host are served; any other name (DNS
               rebinding) is 421 on every path; a malformed, doubled or
               missing one 400; an IPv6 bind by its literal in brackets; a
               bind to 0.0.0.0 by the address the request came in on
  descriptors  under a 1024-descriptor limit, 1,100 idle connections and two
               clients trickling a header line every 2 s: the instrument is
               never lost, lines and records keep coming, scrapes answer
  streams      8 event streams, one of them never read: a 9th refused, the
               others get every change and the comment line, printed lines
               and diary records keep their times
  api          /api/status and /events follow the instrument, /api/history
               keeps a day with one gap entry per unplug, since selects
Exit 0 passed, 1 failed, 77 skipped (no FUSE).
"""
import json
import os
import resource
import signal
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from watch_harness import (Watch, check, diary_rows, free_port, log, proc_figures, run_cases, with_bench,  # noqa: E402
                           wait_for)

HOST = "127.0.0.1"


def exchange(port, data, timeout=10, source=None, host=HOST):
    """Sends data, reads until the server closes: (answer bytes, error or None).
    source: the local address to send from (another loopback address)."""
    s = socket.create_connection((host, port), timeout=timeout, source_address=(source, 0) if source else None)
    answer = b""
    error = None
    try:
        s.sendall(data)
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            answer += chunk
    except OSError as e:
        error = e
    finally:
        s.close()
    return answer, error


def request(port, method, target, headers=""):
    return exchange(port, f"{method} {target} HTTP/1.1\r\nHost: {HOST}\r\n{headers}\r\n".encode())[0]


def status_of(answer):
    try:
        return int(answer.split(b" ", 2)[1])
    except (IndexError, ValueError):
        return None


def head_of(answer):
    head = answer.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
    fields = {}
    for line in head[1:]:
        k, _, v = line.partition(": ")
        fields[k.lower()] = v
    return fields


def body_of(answer):
    return answer.split(b"\r\n\r\n", 1)[1] if b"\r\n\r\n" in answer else b""


def dechunk(body):
    out = b""
    while body:
        size, _, rest = body.partition(b"\r\n")
        n = int(size, 16)
        if n == 0:
            break
        out += rest[:n]
        body = rest[n + 2:]
    return out


def scrape(port, timeout=3, source=None, target="/metrics"):
    """The status of one GET /metrics (None: refused or no answer)."""
    try:
        return status_of(exchange(port, f"GET {target} HTTP/1.1\r\nHost: {HOST}\r\n\r\n".encode(), timeout,
                                  source)[0])
    except OSError:
        return None


def status_json(port):
    return json.loads(body_of(request(port, "GET", "/api/status")))



def listen(b, *args, port=None, limit=None):
    """watch --listen on a free port (under a descriptor limit if given), once it answers."""
    port = port or free_port(HOST)

    def lower_limit():
        resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
    w = b.watch("--drive", b.instrument.mount, "--listen", f"{HOST}:{port}", *args,
                preexec_fn=lower_limit if limit else None)
    wait_for(lambda: scrape(port) == 200, 15, "the server answering")
    wait_for(lambda: status_json(port)["connected"], 15, "the instrument connected")
    return w, port


def ends_cleanly(w, lost_ok=False):
    w.signal(signal.SIGTERM)
    rc = w.wait()
    check(rc == 0, "watch ends with exit code 0", str(rc))
    if not lost_ok:
        check(not any("instrument lost" in t for t in w.err.texts()), "the instrument was never reported lost",
              str(w.err.texts()))


@with_bench(["--mode", "1"], prefix="live.", seed=5)
def case_requests(b):
    w, port = listen(b, "--every", "0")
    wait_for(lambda: status_json(port)["connected"], 10, "connected in /api/status")
    table = [
        ("GET", "/", 200, "text/html; charset=utf-8"), ("GET", "/app.js", 200, "text/javascript; charset=utf-8"),
        ("GET", "/style.css", 200, "text/css; charset=utf-8"), ("GET", "/metrics", 200, "text/plain; version=0.0.4"),
        ("GET", "/api/status", 200, "application/json"), ("GET", "/api/history", 200, "application/json"),
        ("GET", "/api/history?since=2026-12-25T03%3A10%3A00", 200, "application/json"),
        ("GET", "/api/history?since=yesterday", 400, None), ("GET", "/api/history?since=%zz", 400, None),
        ("GET", "/../metrics", 404, None), ("GET", "/api/../metrics", 404, None), ("GET", "/%2e%2e/etc/passwd", 404, None),
        ("GET", "/index.html", 404, None), ("GET", "/metrics/", 404, None), ("GET", "/favicon.svg", 404, None),
        ("GET", "/favicon.ico", 200, "image/svg+xml"),
        ("POST", "/metrics", 405, None), ("PUT", "/", 405, None), ("DELETE", "/api/status", 405, None),
        ("OPTIONS", "/", 405, None), ("PATCH", "/events", 405, None), ("CONNECT", "/", 405, None),
    ]
    wrong = []
    for method, target, want, kind in table:
        answer = request(port, method, target)
        head = head_of(answer)
        faults = []
        if status_of(answer) != want:
            faults.append(f"status {status_of(answer)}")
        if head.get("x-content-type-options") != "nosniff":
            faults.append("no nosniff")
        if "default-src 'self'" not in head.get("content-security-policy", ""):
            faults.append("no Content-Security-Policy of the page's own origin")
        if kind and head.get("content-type") != kind:
            faults.append(f"type {head.get('content-type')}")
        if (target.startswith("/api/") or target == "/metrics") and head.get("cache-control") != "no-store":
            faults.append("no Cache-Control: no-store")
        if want == 405 and head.get("allow") != "GET, HEAD":
            faults.append("no Allow: GET, HEAD")
        if want != 200 and (b"dosilink_" in answer or b"serial" in answer):
            faults.append("something of the instrument")
        if faults:
            wrong.append(f"{method} {target}: {', '.join(faults)}")
    check(not wrong, f"{len(table)} requests: statuses, types and safety headers as they should be", "; ".join(wrong))
    # A POST with a body is refused without the body being waited for.
    started = time.monotonic()
    answer, _ = exchange(port, b"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + b"x" * 10)
    check(status_of(answer) == 405 and time.monotonic() - started < 2, "a POST with a body: 405 at once")
    # HEAD: the head of the GET, no body.
    for target in ("/", "/metrics", "/api/status"):
        get, head = request(port, "GET", target), request(port, "HEAD", target)
        check(status_of(head) == 200 and body_of(head) == b"" and head_of(head).get("content-type") ==
              head_of(get).get("content-type"), f"HEAD {target}: the head alone")
    # The page asks for nothing but its own script and style.
    page = body_of(request(port, "GET", "/")).decode()
    check("http:" not in page and "https:" not in page and "//" not in page.replace("<!--", ""),
          "the page names no other origin")
    # A port in use: a second watch is refused at once, before any command.
    n = len(b.instrument.commands())
    second = Watch([b.a.cli, "watch", "--drive", b.instrument.mount, "--listen", f"{HOST}:{port}"], cwd=b.dir)
    rc = second.wait(20)
    check(rc == 1 and any(f"cannot listen on {HOST} port {port}" in t for t in second.err.texts()),
          "a port in use: exit 1 and why", f"rc={rc} {second.err.texts()}")
    check(len([c for c in b.instrument.commands()[n:] if c != "2"]) == 0, "the refused watch sent no command")
    check(scrape(port) == 200, "the first watch still answers")
    # Only the address given: the same port on another loopback address is not served.
    try:
        socket.create_connection(("127.0.0.2", port), timeout=2).close()
        check(False, "127.0.0.2 is not served")
    except OSError:
        check(True, "127.0.0.2 is not served")
    ends_cleanly(w)


@with_bench(prefix="live.", seed=5)
def case_header_limit(b):
    w, port = listen(b)

    def sized(total, lines):
        """A GET /metrics of exactly total bytes in the given number of header lines."""
        start = f"GET /metrics HTTP/1.1\r\nHost: {HOST}\r\n"
        room = total - len(start) - 2  # the closing blank line
        fields = []
        for i in range(lines):
            name = f"X-Pad-{i}: "
            left = lines - i
            size = room // left
            fields.append(name + "a" * (size - len(name) - 2) + "\r\n")
            room -= size
        data = (start + "".join(fields) + "\r\n").encode()
        assert len(data) == total, (len(data), total)
        return data

    for lines in (1, 7, 120):
        answer, _ = exchange(port, sized(8192, lines))
        check(status_of(answer) == 200 and body_of(answer).startswith(b"# HELP dosilink_connected"),
              f"8192 bytes in {lines + 2} lines: served")
        answer, _ = exchange(port, sized(8193, lines))
        check(status_of(answer) == 431, f"8193 bytes in {lines + 2} lines: 431", answer[:60])
    long_line = f"GET /metrics?{'a' * 9000} HTTP/1.1\r\nHost: x\r\n\r\n".encode()
    check(status_of(exchange(port, long_line)[0]) == 431, "a request line of 9000 bytes: 431")
    check(scrape(port) == 200, "served as before")
    ends_cleanly(w)


@with_bench(prefix="live.", seed=5)
def case_flood(b):
    w, port = listen(b, "--every", "1")
    time.sleep(2)
    rss_before = proc_figures(w.proc.pid)[0]
    line = b"X-Flood: " + b"a" * (4096 - 11) + b"\r\n"
    s = socket.create_connection((HOST, port), timeout=10)
    sent = 0
    started = time.monotonic()
    error = None
    s.sendall(b"GET /metrics HTTP/1.1\r\n")
    try:
        for _ in range(150000):
            s.sendall(line)
            sent += len(line)
    except OSError as e:
        error = e
    answer = b""
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            answer += chunk
    except OSError:
        pass
    s.close()
    took = time.monotonic() - started
    log(f"     the flood: {sent} bytes sent in {took:.2f} s before the server closed ({error})")
    check(error is not None and sent < 4 * 1024 * 1024, "refused after a few KB, not read to the end",
          f"{sent} bytes")
    check(answer == b"" or status_of(answer) == 431, "the answer, when it got through, is 431", answer[:60])
    time.sleep(1)
    rss_after = proc_figures(w.proc.pid)[0]
    log(f"     RSS {rss_before} kB before, {rss_after} kB after")
    check(rss_after - rss_before < 1024, "RSS as it was (within 1 MB)", f"{rss_before} -> {rss_after} kB")
    check(scrape(port) == 200, "the next scrape is answered")
    ends_cleanly(w)


class Trickler:
    """A connection sending its request a byte (or a line) at a time."""

    def __init__(self, port, piece, every, reconnect=False, source=None):
        self.port, self.piece, self.every, self.reconnect = port, piece, every, reconnect
        self.source = (source, 0) if source else None
        self.stop = threading.Event()
        self.lives = []  # seconds each connection lasted until the server dropped it
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop.is_set():
            try:
                s = socket.create_connection((HOST, self.port), timeout=5, source_address=self.source)
            except OSError:
                time.sleep(0.2)
                continue
            began = time.monotonic()
            s.settimeout(0.05)
            data = b"GET /metrics HTTP/1.1\r\n" + b"X-Slow: a\r\n" * 100000
            i = 0
            try:
                while not self.stop.is_set():
                    s.send(data[i:i + self.piece])
                    i += self.piece
                    deadline = time.monotonic() + self.every
                    while time.monotonic() < deadline and not self.stop.is_set():
                        try:
                            if s.recv(4096) == b"":
                                raise ConnectionResetError
                        except socket.timeout:
                            pass
            except OSError:
                self.lives.append(time.monotonic() - began)
            s.close()
            if not self.reconnect:
                return

    def end(self):
        self.stop.set()
        self.thread.join(10)


@with_bench(prefix="live.", seed=5)
def case_slow(b):
    w, port = listen(b)
    one = Trickler(port, 1, 1.0)
    one.thread.join(12)
    check(len(one.lives) == 1 and 4.5 <= one.lives[0] <= 6.5,
          "a byte a second: dropped 5 s after it began", str(one.lives))
    # Every connection taken by a slow one, half from each of two addresses
    # (each address's share): the first slow one, the longest waiting, makes
    # room for a scrape from a third.
    slow = []
    for source in ("127.0.0.1", "127.0.0.2"):
        for _ in range(16):
            slow.append(Trickler(port, 1, 1.0, source=source))
            time.sleep(0.02)
    time.sleep(1.0)
    started = time.monotonic()
    status = scrape(port, timeout=5, source="127.0.0.3")
    took = time.monotonic() - started
    check(status == 200 and took < 1, "a 33rd connection: answered at once", f"{status} in {took:.2f} s")
    for t in slow:
        t.thread.join(10)
        t.end()
    lives = [t.lives[0] if t.lives else -1 for t in slow]
    check(0 <= lives[0] < 4 and all(4.5 <= x <= 6.5 for x in lives[1:]),
          "the oldest slow one closed for it, each other one dropped at 5 s",
          f"first {lives[0]:.1f} s, the others {min(lives[1:]):.1f}..{max(lives[1:]):.1f} s")
    ends_cleanly(w)


def held_open(sock):
    """Whether the server still holds a connection that sent nothing (no answer, no close)."""
    sock.setblocking(False)
    try:
        sock.recv(1, socket.MSG_PEEK)
        return False  # an answer, or the close
    except BlockingIOError:
        return True
    except OSError:
        return False


class Hog:
    """One address keeping 32 idle connections open: each reopened at once
    when the server closes it and before its 5 s deadline, sending nothing."""

    def __init__(self, port, source="127.0.0.1", count=32, life=4.0):
        self.port, self.source, self.count, self.life = port, source, count, life
        self.stop = threading.Event()
        self.opened = 0
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def connect(self):
        try:
            s = socket.create_connection((HOST, self.port), timeout=1, source_address=(self.source, 0))
        except OSError:
            return None, 0
        self.opened += 1
        return s, time.monotonic()

    def run(self):
        held = [self.connect() for _ in range(self.count)]
        while not self.stop.is_set():
            for i, (s, at) in enumerate(held):
                if s is None or time.monotonic() - at > self.life or not held_open(s):
                    if s is not None:
                        s.close()
                    held[i] = self.connect()
            time.sleep(0.01)
        for s, _ in held:
            if s is not None:
                s.close()

    def end(self):
        self.stop.set()
        self.thread.join(10)


def scrape_beside_hog(port, hog, seconds):
    """Scrapes, the page and the API from the hog's address and another for
    seconds, then ends the hog: every answer must be 200."""
    answers = {}
    began = time.monotonic()
    while time.monotonic() - began < seconds:
        for source in ("127.0.0.1", "127.0.0.2"):
            for target in ("/metrics", "/", "/api/status"):
                answers.setdefault((source, target), []).append(scrape(port, 3, source, target))
        time.sleep(0.5)
    hog.end()
    log(f"     the hog opened {hog.opened} connections in {time.monotonic() - began:.0f} s")
    for (source, target), got in sorted(answers.items()):
        check(all(st == 200 for st in got), f"from {source}: {target} answered {got.count(200)} of {len(got)}",
              str(got))


@with_bench(["--mode", "1"], prefix="live.", seed=5)
def case_peers(b):
    diary = b.path("d.html")
    w, port = listen(b, "--every", "1", "--diary", diary, "--period", "1")
    # 32 idle connections at once from one address: the newest 16 are held,
    # the oldest 16 told 503 and closed to make room for them.
    idle = []
    for _ in range(32):
        s = socket.create_connection((HOST, port), timeout=5)
        idle.append(s)
        time.sleep(0.02)
    time.sleep(1.0)
    held = [held_open(s) for s in idle]
    check(held == [False] * 16 + [True] * 16, "one address holds 16 of the 32 connections, the newest",
          "".join("h" if h else "." for h in held))
    for s in idle:
        s.close()
    # Then kept open for good, each reopened before its deadline, beside a
    # page's event stream from another address.
    hog = Hog(port)
    time.sleep(1.0)
    viewer = Stream(port, source="127.0.0.2")
    lines_at = len(w.out.texts())
    records_at = len(diary_rows(b.a.cli, diary))
    scrape_beside_hog(port, hog, 14)
    check(hog.opened > 32 * 3, "the hog kept reopening meanwhile", str(hog.opened))
    check(viewer.events() and "retry: 2000" in viewer.text(), "the page's event stream served beside it")
    check(len(w.out.texts()) - lines_at >= 12, "a line every second meanwhile")
    check(len(diary_rows(b.a.cli, diary)) - records_at >= 12, "a diary record every second meanwhile")
    viewer.sock.close()
    ends_cleanly(w)


def host_status(port, host, target="/api/status", connect=HOST, version="1.1"):
    """The status (and answer) of a GET with this Host field (None: none; a list: each one)."""
    fields = "" if host is None else "".join(f"Host: {h}\r\n" for h in ([host] if isinstance(host, str) else host))
    try:
        answer, _ = exchange(port, f"GET {target} HTTP/{version}\r\n{fields}\r\n".encode(), host=connect)
    except OSError:
        return None, b""
    return status_of(answer), answer


@with_bench(prefix="live.", seed=5)
def case_hosts(b):
    w, port = listen(b, "--allow-host", "Station.Example", "--allow-host", "192.0.2.7")
    # The rebinding page's request, on every path: refused, telling nothing.
    for target in ("/", "/app.js", "/api/status", "/api/history", "/events", "/metrics"):
        st, answer = host_status(port, f"rebind.attacker.example:{port}", target)
        check(st == 421 and b"serial" not in answer and b"dosilink_" not in answer and len(body_of(answer)) < 100,
              f"{target} under a rebinding name: 421, a short body and nothing of the instrument",
              answer[:120])
    table = [
        (f"127.0.0.1:{port}", 200), ("127.0.0.1", 200), (f"localhost:{port}", 200), ("LocalHost", 200),
        (f"station.example:{port}", 200), ("STATION.example", 200), ("192.0.2.7:80", 200), ("127.0.0.1:", 200),
        ("rebind.attacker.example", 421), ("localhost.attacker.example", 421),
        ("station.example.attacker.example", 421),
        ("127.0.0.1.nip.io", 421), ("127.0.0.2", 421), ("192.0.2.8", 421), (f"[::1]:{port}", 421), ("localhost.", 421),
        ("::1", 400), ("127.0.0.1:x", 400), ("[::1", 400), ("", 400), ("a b", 400), ("127.0.0.1:123456", 400),
        (["127.0.0.1", "127.0.0.1"], 400), (["127.0.0.1", "rebind.attacker.example"], 400), (None, 400),
    ]
    wrong = [f"{h!r}: {got}" for h, want in table if (got := host_status(port, h)[0]) != want]
    check(not wrong, f"{len(table)} Host fields on a loopback bind", "; ".join(wrong))
    check(host_status(port, None, version="1.0")[0] == 200, "HTTP/1.0 without a Host: served")
    check(scrape(port) == 200, "a scrape by address")
    ends_cleanly(w)
    # An IPv6 loopback bind: its literal in brackets, with or without the port.
    try:
        with socket.socket(socket.AF_INET6) as probe:
            probe.bind(("::1", 0))
            port6 = probe.getsockname()[1]
    except OSError:
        port6 = None
    if port6:
        w6 = b.watch("--drive", b.instrument.mount, "--listen", f"[::1]:{port6}")
        wait_for(lambda: host_status(port6, f"[::1]:{port6}", connect="::1")[0] == 200, 15, "the IPv6 server")
        table6 = [(f"[::1]:{port6}", 200), ("[::1]", 200), ("[0:0:0:0:0:0:0:1]", 200), (f"localhost:{port6}", 200),
                  ("127.0.0.1", 421), ("[::2]", 421), (f"rebind.attacker.example:{port6}", 421), ("::1", 400)]
        wrong = [f"{h!r}: {got}" for h, want in table6 if (got := host_status(port6, h, connect="::1")[0]) != want]
        check(not wrong, f"{len(table6)} Host fields on [::1]", "; ".join(wrong))
        ends_cleanly(w6)
    else:
        log("     no IPv6 loopback here: the [::1] bind is not tried")
    # 0.0.0.0: the address the request came in on, localhost on a loopback one.
    port0 = free_port("0.0.0.0")
    w0 = b.watch("--drive", b.instrument.mount, "--listen", f"0.0.0.0:{port0}")
    wait_for(lambda: host_status(port0, "127.0.0.1")[0] == 200, 15, "the server on 0.0.0.0")
    table0 = [("127.0.0.1", "127.0.0.1", 200), ("127.0.0.2", f"127.0.0.2:{port0}", 200),
              ("127.0.0.2", "localhost", 200), ("127.0.0.1", "0.0.0.0", 421),
              ("127.0.0.1", "rebind.attacker.example", 421)]
    wrong = [f"{h!r} at {at}: {got}" for at, h, want in table0 if (got := host_status(port0, h, connect=at)[0]) != want]
    check(not wrong, f"{len(table0)} Host fields on 0.0.0.0", "; ".join(wrong))
    ends_cleanly(w0)


@with_bench(prefix="live.", seed=5)
def case_descriptors(b):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY and hard < 1400:
        log(f"skipped: this process may open only {hard} descriptors, the test needs 1,400")
        sys.exit(77)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, 1400), hard))
    diary = b.path("d.html")
    w, port = listen(b, "--every", "1", "--diary", diary, "--period", "1", limit=1024)
    time.sleep(2)
    with open(f"/proc/{w.proc.pid}/limits") as f:
        limit = [l for l in f if l.startswith("Max open files")]
    log("     watch's " + limit[0].strip())
    records_before = len(diary_rows(b.a.cli, diary))
    lines_before = len(w.out.texts())
    trickle = [Trickler(port, 11, 2.0, reconnect=True) for _ in range(2)]
    idle = []
    began = time.monotonic()
    for _ in range(1100):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex((HOST, port))
        idle.append(s)
    scrapes = []
    most_fds = 0
    while time.monotonic() - began < 16:
        scrapes.append((time.monotonic() - began, scrape(port, timeout=2)))
        most_fds = max(most_fds, proc_figures(w.proc.pid)[1])
        time.sleep(0.25)
    for t in trickle:
        t.end()
    answered = [at for at, st in scrapes if st == 200]
    log(f"     {len(answered)} of {len(scrapes)} scrapes answered; the first at {answered[0] if answered else -1:.1f} s; "
        f"watch held at most {most_fds} descriptors")
    check(answered and answered[0] < 6.5, "scrapes answered once the idle connections are dropped (5 s)")
    late = [st for at, st in scrapes if at > 6.5]
    check(late and all(st == 200 for st in late), "from then on every scrape is answered",
          str([st for st in late if st != 200][:5]))
    check(most_fds < 100, "watch never held more than its share of descriptors", str(most_fds))
    check(len(w.out.texts()) - lines_before >= 12, "a line every second meanwhile",
          str(len(w.out.texts()) - lines_before))
    check(len(diary_rows(b.a.cli, diary)) - records_before >= 12, "a diary record every second meanwhile")
    for s in idle:
        s.close()
    ends_cleanly(w)


class Stream:
    """One /events client; reads everything (or nothing, when stuck)."""

    def __init__(self, port, read=True, source=None):
        self.sock = socket.socket()
        if source:
            self.sock.bind((source, 0))
        if not read:
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        self.sock.connect((HOST, port))
        self.sock.sendall(f"GET /events HTTP/1.1\r\nHost: {HOST}\r\n\r\n".encode())
        self.data = b""
        self.lock = threading.Lock()
        if read:
            self.thread = threading.Thread(target=self.run, daemon=True)
            self.thread.start()

    def run(self):
        try:
            while True:
                chunk = self.sock.recv(65536)
                if not chunk:
                    return
                with self.lock:
                    self.data += chunk
        except OSError:
            return

    def events(self):
        with self.lock:
            text = self.data.decode("utf-8", "replace")
        return [json.loads(p[6:]) for p in text.split("\n\n") if p.startswith("data: ")]

    def text(self):
        with self.lock:
            return self.data.decode("utf-8", "replace")

    def local_port(self):
        return self.sock.getsockname()[1]


def send_queue(pid, local_port, remote_port):
    """The kernel's unsent bytes on watch's side of one connection."""
    for name in ("/proc/net/tcp",):
        with open(name) as f:
            for line in f.readlines()[1:]:
                parts = line.split()
                local, remote = parts[1], parts[2]
                if int(local.split(":")[1], 16) == local_port and int(remote.split(":")[1], 16) == remote_port:
                    return int(parts[4].split(":")[0], 16)
    return -1


@with_bench(["--mode", "1"], prefix="live.", seed=5)
def case_streams(b):
    diary = b.path("d.html")
    w, port = listen(b, "--every", "1", "--diary", diary, "--period", "1")
    stuck = Stream(port, read=False)
    readers = [Stream(port) for _ in range(7)]
    wait_for(lambda: all(r.events() for r in readers), 5, "a first event on every stream")
    check(all("retry: 2000" in r.text() for r in readers), "each stream opens with its retry delay")
    ninth = request(port, "GET", "/events")
    check(status_of(ninth) == 503, "a 9th stream: refused (503)", ninth[:60])
    check(scrape(port) == 200, "scrapes answered beside the 8 streams")
    lines_at = len(w.out.texts())
    records_at = len(diary_rows(b.a.cli, diary))
    values = []
    began = time.monotonic()
    k = 0
    while time.monotonic() - began < 17:
        value = f"{1 + k * 0.5:.2f}"
        b.instrument.ask(f"set d {value}")
        values.append(float(value))
        k += 1
        time.sleep(0.8)
    time.sleep(1.5)
    seen = [set(e["value"] for e in r.events()) for r in readers]
    check(all(set(values) <= s for s in seen), "every reading stream got every change",
          str([sorted(set(values) - s)[:3] for s in seen]))
    check(all(": keep open" in r.text() for r in readers), "and the comment line (every 15 s)")
    queued = send_queue(w.proc.pid, port, stuck.local_port())
    check(queued > 0, "the stream that reads nothing is held up at watch's side", f"{queued} bytes unsent")
    out = w.out.since(began)
    gaps = [b2[0] - a2[0] for a2, b2 in zip(out, out[1:])]
    log(f"     {len(out)} lines, gaps {min(gaps):.2f}..{max(gaps):.2f} s")
    check(len(out) >= 15 and max(gaps) < 1.6, "printed lines keep their second", f"{len(out)} {max(gaps):.2f}")
    rows = diary_rows(b.a.cli, diary)[records_at:]
    stamps = [time.mktime(time.strptime(r["time"], "%Y-%m-%dT%H:%M:%S")) for r in rows]
    steps = [y - x for x, y in zip(stamps, stamps[1:])]
    check(len(rows) >= 15 and max(steps) <= 2, "diary records keep their second", f"{len(rows)} {steps}")
    check(len(w.out.texts()) > lines_at, "lines went on")
    stuck.sock.close()
    ends_cleanly(w)


@with_bench(["--mode", "1"], prefix="live.", seed=5)
def case_api(b):
    w, port = listen(b, "--every", "0")
    b.instrument.ask("set d 0.25", "set C 1.00")
    wait_for(lambda: status_json(port)["value"] == 0.25, 10, "0.25 in /api/status")
    s = status_json(port)
    check(s["connected"] and s["mode"] == "Gamma" and s["normalized_unit"] == "µSv/h" and
          s["panel"]["bar_percent"] == 25 and s["panel"]["value_text"] == "0.25", "/api/status", str(s))
    events = Stream(port)
    wait_for(lambda: events.events(), 5, "the first event")
    b.instrument.ask("set d 0.50")
    wait_for(lambda: any(e["value"] == 0.5 for e in events.events()), 5, "an event for the change")
    before = len(events.events())
    time.sleep(2)  # the same reading for three ticks
    check(len(events.events()) == before, "no event while nothing shown changes", str(len(events.events()) - before))
    b.instrument.ask("unplug")
    wait_for(lambda: any(not e["connected"] for e in events.events()), 5, "an event for the loss")
    lost = [e for e in events.events() if not e["connected"]][0]
    time.sleep(2)
    b.instrument.ask("plug")
    wait_for(lambda: events.events()[-1]["connected"], 10, "an event when it is back")
    back = events.events()[-1]
    check(back["since"] >= lost["since"], "since: when the loss, then the connection began")
    time.sleep(1.5)
    answer = request(port, "GET", "/api/history")
    check(head_of(answer).get("transfer-encoding") == "chunked", "the history is sent in chunks")
    history = json.loads(dechunk(body_of(answer)))
    gaps = [i for i, p in enumerate(history) if not p["connected"]]
    check(len(gaps) == 1 and history[gaps[0]] == {"time": lost["since"], "connected": False},
          "one gap entry for the unplug, at the time of the loss", str([history[i] for i in gaps]))
    check(0 < gaps[0] < len(history) - 1, "readings before and after it")
    times = [p["time"] for p in history]
    check(times == sorted(times), "oldest first")
    check(all(set(p) == {"time", "connected", "mode", "value", "unit", "over_threshold"} for p in history
              if p["connected"]) and {0.25, 0.5} <= set(p["value"] for p in history if p["connected"]),
          "each reading: time, mode, normalized value and unit, over_threshold")
    since = lost["since"]
    later = json.loads(dechunk(body_of(request(port, "GET", "/api/history?since=" + since))))
    # The gap's second on: a reading of that same second before the loss comes too.
    check(later and all(p["time"] >= since for p in later) and {"time": since, "connected": False} in later
          and len(later) < len(history), "since: from the gap's time on", str(later[:2]))
    check(json.loads(dechunk(body_of(request(port, "GET", "/api/history?since=2099-01-01T00:00:00")))) == [],
          "since in the future: none")
    # A flux keeps the two decimals the panel shows, in the status and the
    # chart's history alike (the diary's row holds whole particles).
    for mode, name, key, value in ((3, "Alpha", "f", 0.07), (4, "Beta", "e", 0.54)):
        b.instrument.ask(f"set {key} {value}", f"set S {mode}")
        wait_for(lambda: (lambda s: s["mode"] == name and s["value"] == value)(status_json(port)), 10,
                 f"{name} {value} in /api/status")
        s = status_json(port)
        check(s["normalized_value"] == value and s["normalized_unit"] == "1/(min·cm²)",
              f"{name} {value}: normalized_value {value} 1/(min·cm²), as the panel's {s['panel']['value_text']}",
              str((s["normalized_value"], s["normalized_unit"])))
        time.sleep(1.5)
        history = json.loads(dechunk(body_of(request(port, "GET", "/api/history"))))
        shown = sorted(set(p["value"] for p in history if p.get("mode") == name))
        check(shown == [value], f"the history's {name} points are {value}", str(shown))
    ends_cleanly(w, lost_ok=True)


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    sys.exit(run_cases(CASES, sys.argv[1:]))
