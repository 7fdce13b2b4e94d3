#!/usr/bin/env python3
"""watch --web-config against real clients: a test CA and certificates made
here with openssl, Python's TLS client, `openssl s_client`, and a real
Prometheus; watch runs on the virtual instrument.

  web_tls.py --cli PATH [--instrument PATH] CASE
Cases:
  refuse      a table of bad files: exit 2, one line naming the file, the
              key and the reason, and nothing listening
  auth        passwords over TLS: the right one served (every route, the
              event stream, the history), none, a wrong one, a 1 MB one and
              a user name that is not UTF-8 refused and counted; the
              file's headers on every answer; TLS 1.1 refused by s_client
  client_certs  RequireAndVerifyClientCert: a client of the CA served, one
              without a certificate or with another CA's refused
  reload      the certificate replaced while watch runs is served; a broken
              file keeps the last good one, told once and in the gauge
  prometheus  a real Prometheus scraping with scheme https, tls_config and
              basic_auth: up 1 with the series; a wrong password up 0 with
              401; client certificates then required: its cert_file job up,
              a client without one refused
  flood       with --period 1: a slow TLS handshake dropped, 1,000 half-open
              TLS connections; the instrument never lost, a record every
              second, scrapes over TLS answered once they are dropped
Exit 0 passed, 1 failed, 77 skipped (no FUSE, openssl or Prometheus here).
"""
import base64
import http.client
import json
import os
import resource
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from watch_harness import (SKIP, Failed, check, diary_rows, free_port, log, run_cases, wait_for,  # noqa: E402
                           with_bench)

HOST = "127.0.0.1"
USER, PASSWORD = "station", "correct horse battery"


def openssl(*args, cwd):
    r = subprocess.run(["openssl", *args], cwd=cwd, capture_output=True)
    if r.returncode != 0:
        raise Failed(f"openssl {' '.join(args)}: {r.stderr.decode(errors='replace')}")


def bcrypt_hash(password, cost=10):
    # Debian's python3-bcrypt, not a separately installed Python's modules.
    r = subprocess.run(["/usr/bin/python3", "-c",
                        "import bcrypt,sys;print(bcrypt.hashpw(sys.argv[1].encode(),bcrypt.gensalt(int(sys.argv[2])))"
                        ".decode())", password, str(cost)], capture_output=True, text=True)
    if r.returncode != 0:
        raise Failed("python3-bcrypt: " + r.stderr)
    return r.stdout.strip()


class Pki:
    """A CA, server certificates for 127.0.0.1 signed by it, and client
    certificates from a second CA and from a third one that is not trusted."""

    def __init__(self, folder):
        self.dir = folder
        for ca in ("ca", "clientca", "otherca"):
            openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", f"{ca}.key", "-out", f"{ca}.pem", "-days", "2", "-subj", f"/CN=DosiLink test {ca}",
                    cwd=folder)
        self.leaf("server", "ca", "/CN=127.0.0.1", "subjectAltName=IP:127.0.0.1,DNS:localhost")
        self.leaf("server2", "ca", "/CN=127.0.0.1", "subjectAltName=IP:127.0.0.1,DNS:localhost")
        self.leaf("client", "clientca", "/CN=prometheus", "extendedKeyUsage=clientAuth")
        self.leaf("stranger", "otherca", "/CN=stranger", "extendedKeyUsage=clientAuth")

    def leaf(self, name, ca, subject, extension):
        with open(os.path.join(self.dir, f"{name}.ext"), "w") as f:
            f.write(extension + "\n")
        openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", f"{name}.key",
                "-out", f"{name}.csr", "-subj", subject, cwd=self.dir)
        openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{ca}.pem", "-CAkey", f"{ca}.key", "-CAcreateserial",
                "-out", f"{name}.pem", "-days", "2", "-extfile", f"{name}.ext", cwd=self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)


def context(pki, cert=None):
    ctx = ssl.create_default_context(cafile=pki.path("ca.pem"))
    if cert:
        ctx.load_cert_chain(pki.path(f"{cert}.pem"), pki.path(f"{cert}.key"))
    return ctx


def basic(user, password):
    raw = user if isinstance(user, bytes) else user.encode()
    raw += b":" + (password if isinstance(password, bytes) else password.encode())
    return "Basic " + base64.b64encode(raw).decode()


def get(port, path, ctx, auth=None, extra=None, timeout=5):
    """(status, headers dict lower-cased, body) of one GET over TLS."""
    c = http.client.HTTPSConnection(HOST, port, context=ctx, timeout=timeout)
    try:
        headers = dict(extra or {})
        if auth:
            headers["Authorization"] = auth
        c.request("GET", path, headers=headers)
        r = c.getresponse()
        return r.status, {k.lower(): v for k, v in r.getheaders()}, r.read()
    finally:
        c.close()


def refused(port, ctx, auth=None):
    """The TLS error of a request that should not be served ("" if it was)."""
    try:
        status, _, _ = get(port, "/metrics", ctx, auth)
        return "" if status != 200 else "served"
    except (ssl.SSLError, ConnectionError, OSError) as e:
        return type(e).__name__ + ": " + str(e)


def write_config(path, text):
    # A new file put in place at once, as a renewal tool does.
    with open(path + ".new", "w") as f:
        f.write(text)
    os.replace(path + ".new", path)


def web_config(pki, cert="server", client_auth=None, users=True, extra=""):
    text = f"tls_server_config:\n  cert_file: {pki.path(cert + '.pem')}\n  key_file: {pki.path(cert + '.key')}\n"
    if client_auth:
        text += f"  client_auth_type: {client_auth}\n  client_ca_file: {pki.path('clientca.pem')}\n"
    text += "http_server_config:\n  headers:\n    Strict-Transport-Security: max-age=31536000\n"
    if users:
        text += f"basic_auth_users:\n  {USER}: '{users if isinstance(users, str) else HASH[0]}'\n"
    return text + extra


HASH = [None]


def metric(body, name):
    """The value of the first series of that name (or name{labels} exactly)."""
    for line in body.decode().splitlines():
        if line.startswith(name + " ") or ("{" not in name and line.startswith(name + "{")):
            return float(line.rsplit(" ", 1)[1])
    return None


def refused_count(port, ctx, reason):
    _, _, body = get(port, "/metrics", ctx, basic(USER, PASSWORD))
    return metric(body, f'dosilink_web_refused_total{{reason="{reason}"}}')


def start(b, pki, config_text, *args):
    config = b.path("web.yml")
    write_config(config, config_text)
    port = free_port(HOST)
    w = b.watch("--drive", b.instrument.mount, "--listen", f"{HOST}:{port}", "--web-config", config, *args)

    def up():
        try:
            status, _, body = get(port, "/api/status", context(pki, "client"), basic(USER, PASSWORD))
            return status == 200 and json.loads(body)["connected"]
        except (OSError, ssl.SSLError, ValueError):
            return False
    wait_for(up, 30, "watch serving over TLS, the instrument connected")
    return w, port, config


def ends_cleanly(w):
    w.signal(signal.SIGTERM)
    rc = w.wait()
    check(rc == 0, "watch ends with exit code 0", str(rc))
    check(not any("instrument lost" in t for t in w.err.texts()), "the instrument was never reported lost",
          str(w.err.texts()[-5:]))


def s_client(port, *args):
    r = subprocess.run(["openssl", "s_client", "-connect", f"{HOST}:{port}", *args], input=b"",
                       capture_output=True, timeout=20)
    return r.returncode, (r.stdout + r.stderr).decode(errors="replace")


def served_serial(port, pki):
    pem = ssl.get_server_certificate((HOST, port), ca_certs=pki.path("ca.pem"))
    r = subprocess.run(["openssl", "x509", "-noout", "-serial"], input=pem.encode(), capture_output=True)
    return r.stdout.decode().strip()


def file_serial(path):
    r = subprocess.run(["openssl", "x509", "-noout", "-serial", "-in", path], capture_output=True)
    return r.stdout.decode().strip()


# --- cases

BAD_FILES = [
    # (what, the file's text after the TLS lines, key named, a word of the reason)
    ("unknown top key", "colour: blue\n", "colour", "unknown key"),
    ("unknown TLS key", "  cert_pinning: yes\n", "tls_server_config.cert_pinning", "unknown key"),
    ("bad client_auth_type", "  client_auth_type: Sometimes\n", "tls_server_config.client_auth_type", "Sometimes"),
    ("min above max", "  min_version: TLS13\n  max_version: TLS12\n", "tls_server_config.min_version",
     "above max_version"),
    ("TLS 1.1 asked for", "  min_version: TLS11\n", "tls_server_config.min_version", "TLS11"),
    ("plain-text password", "basic_auth_users:\n  station: hunter2\n", "basic_auth_users.station", "bcrypt"),
    ("a server header", "http_server_config:\n  headers:\n    Content-Security-Policy: none\n",
     "http_server_config.headers.Content-Security-Policy", "cannot be replaced"),
]


@with_bench(["--mode", "1"], prefix="webtls.")
def case_refuse(b):
    pki = Pki(b.dir)
    tls = f"tls_server_config:\n  cert_file: {pki.path('server.pem')}\n  key_file: {pki.path('server.key')}\n"
    os.mkdir(b.path("a-folder"))
    table = [(what, tls + rest, key, word) for what, rest, key, word in BAD_FILES] + [
        ("missing certificate", tls.replace("server.pem", "gone.pem"), "tls_server_config.cert_file",
         "No such file"),
        ("unreadable key", tls.replace(pki.path("server.key"), b.path("a-folder")), "tls_server_config.key_file",
         "private key"),
        ("key of another certificate", tls.replace("server.key", "server2.key"), "tls_server_config.key_file",
         "does not match"),
        ("not YAML", "tls_server_config: [unclosed\n", "line", "not YAML"),
    ]
    for what, text, key, word in table:
        path = b.path("bad.yml")
        with open(path, "w") as f:
            f.write(text)
        port = free_port(HOST)
        w = b.watch("--drive", b.instrument.mount, "--listen", f"{HOST}:{port}", "--web-config", path)
        rc = w.wait()
        err = w.err.texts()
        line = err[0] if err else ""
        check(rc == 2 and len(err) == 1 and path in line and key in line and word in line,
              f"{what}: refused with exit 2 and one line naming the file, {key} and why", f"{rc} {err}")
        with socket.socket() as s:
            check(s.connect_ex((HOST, port)) != 0, f"{what}: nothing listening")


@with_bench(["--mode", "1"], prefix="webtls.")
def case_auth(b):
    pki = Pki(b.dir)
    HASH[0] = bcrypt_hash(PASSWORD)
    w, port, _ = start(b, pki, web_config(pki))
    ctx = context(pki)
    good = basic(USER, PASSWORD)
    for path in ("/metrics", "/", "/app.js", "/api/status", "/api/history"):
        status, headers, body = get(port, path, ctx, good)
        check(status == 200 and headers.get("strict-transport-security") == "max-age=31536000",
              f"{path}: served with the password, the file's header on it", f"{status} {headers}")
        status, headers, _ = get(port, path, ctx)
        check(status == 401 and headers.get("www-authenticate") == 'Basic realm="DosiLink"',
              f"{path}: 401 with Basic realm=\"DosiLink\" without one", f"{status} {headers}")
    status, _, body = get(port, "/metrics", ctx, good)
    check(metric(body, "dosilink_connected") == 1 and metric(body, "dosilink_web_config_last_reload_successful") == 1,
          "the series and the reload gauge on /metrics")
    # The event stream over TLS: its first event.
    c = http.client.HTTPSConnection(HOST, port, context=ctx, timeout=5)
    c.request("GET", "/events", headers={"Authorization": good})
    r = c.getresponse()
    first = b""
    while b"\ndata:" not in first and b"data:" not in first[:6]:
        first += r.fp.readline()
    c.close()
    check(r.status == 200 and b"data:" in first, "/events streams over TLS with the password", str(first[:80]))
    before = {k: refused_count(port, ctx, k) for k in ("no_password", "wrong_password", "malformed_authorization")}
    cases = [
        ("a wrong password", basic(USER, "correct horse battery!"), "wrong_password", 401),
        ("an unknown user", basic("nobody", PASSWORD), "wrong_password", 401),
        ("a user name that is not UTF-8", basic(b"st\xffation", PASSWORD), "malformed_authorization", 401),
        ("not Basic", "Bearer abc", "malformed_authorization", 401),
        ("no ':'", "Basic " + base64.b64encode(b"station").decode(), "malformed_authorization", 401),
    ]
    for what, auth, reason, expected in cases:
        status, _, _ = get(port, "/api/status", ctx, auth)
        check(status == expected, f"{what}: answered {expected}", str(status))
    after = {k: refused_count(port, ctx, k) for k in before}
    check(after["wrong_password"] - before["wrong_password"] == 2 and
          after["malformed_authorization"] - before["malformed_authorization"] == 3,
          "each refusal counted by its reason", f"{before} -> {after}")
    # A password of 1 MB: more than a request head may hold.
    oversized = refused_count(port, ctx, "oversized_request")
    try:
        status, _, _ = get(port, "/api/status", ctx, basic(USER, "x" * (1 << 20)))
    except (OSError, ssl.SSLError, http.client.HTTPException) as e:
        status = type(e).__name__
    check(status == 431 or isinstance(status, str), "a 1 MB password refused", str(status))
    check(refused_count(port, ctx, "oversized_request") == oversized + 1, "and counted")
    check(get(port, "/api/status", ctx, good)[0] == 200, "the right password still served afterwards")
    # Plain HTTP on the TLS port is not served.
    try:
        with socket.create_connection((HOST, port), timeout=5) as s:
            s.sendall(b"GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            answer = s.recv(4096)
    except OSError:
        answer = b""
    check(b"dosilink_" not in answer, "plain HTTP gets no metrics")
    rc, out = s_client(port, "-tls1_1", "-CAfile", pki.path("ca.pem"))
    check(rc != 0 and ("Cipher is (NONE)" in out or "alert protocol version" in out),
          "openssl s_client -tls1_1 refused", out[-300:])
    rc, out = s_client(port, "-tls1_2", "-CAfile", pki.path("ca.pem"))
    check(rc == 0 and "Verify return code: 0 (ok)" in out and "TLSv1.2" in out, "s_client -tls1_2 verified",
          out[-300:])
    check(refused_count(port, ctx, "tls_handshake") >= 1, "the refused handshake counted")
    ends_cleanly(w)


@with_bench(["--mode", "1"], prefix="webtls.")
def case_client_certs(b):
    pki = Pki(b.dir)
    HASH[0] = bcrypt_hash(PASSWORD)
    w, port, _ = start(b, pki, web_config(pki, client_auth="RequireAndVerifyClientCert"))
    good = basic(USER, PASSWORD)
    check(get(port, "/metrics", context(pki, "client"), good)[0] == 200, "a client certificate of the CA served")
    check(refused(port, context(pki), good) != "", "no client certificate: refused", refused(port, context(pki), good))
    check(refused(port, context(pki, "stranger"), good) != "", "another CA's certificate: refused")
    check(refused_count(port, context(pki, "client"), "tls_handshake") >= 2, "the refused handshakes counted")
    ends_cleanly(w)


@with_bench(["--mode", "1"], prefix="webtls.")
def case_reload(b):
    pki = Pki(b.dir)
    HASH[0] = bcrypt_hash(PASSWORD)
    live_cert = b.path("live.pem")
    live_key = b.path("live.key")
    shutil.copy(pki.path("server.pem"), live_cert)
    shutil.copy(pki.path("server.key"), live_key)
    text = web_config(pki).replace(pki.path("server.pem"), live_cert).replace(pki.path("server.key"), live_key)
    w, port, config = start(b, pki, text)
    ctx = context(pki)
    good = basic(USER, PASSWORD)
    check(served_serial(port, pki) == file_serial(pki.path("server.pem")), "the first certificate served")
    # A renewal: the key, then the certificate, each put in place at once.
    for name, target in (("server2.key", live_key), ("server2.pem", live_cert)):
        shutil.copy(pki.path(name), target + ".new")
        os.replace(target + ".new", target)
    wait_for(lambda: served_serial(port, pki) == file_serial(pki.path("server2.pem")), 10,
             "the renewed certificate served without a restart")
    check(get(port, "/api/status", ctx, good)[0] == 200, "served under the renewed certificate")
    told = len(w.err.texts())
    write_config(config, text + "surprise: 1\n")
    wait_for(lambda: get(port, "/metrics", ctx, good)[0] == 200 and
             metric(get(port, "/metrics", ctx, good)[2], "dosilink_web_config_last_reload_successful") == 0,
             10, "the gauge at 0 after a broken reload")
    for _ in range(5):
        check(get(port, "/api/status", ctx, good)[0] == 200, "the last good configuration still served")
    new = [t for t in w.err.texts()[told:] if "web-config" in t]
    check(len(new) == 1 and "surprise" in new[0] and "last good" in new[0], "told once on stderr", str(new))
    write_config(config, text)
    wait_for(lambda: metric(get(port, "/metrics", ctx, good)[2], "dosilink_web_config_last_reload_successful") == 1,
             10, "the gauge back at 1 once the file is good again")
    # A password changed in the file: the old one no longer served, though it was kept.
    HASH[0] = bcrypt_hash("a new one")
    write_config(config, web_config(pki).replace(pki.path("server.pem"), live_cert)
                 .replace(pki.path("server.key"), live_key))
    wait_for(lambda: get(port, "/api/status", ctx, basic(USER, "a new one"))[0] == 200, 10, "the new password served")
    check(get(port, "/api/status", ctx, good)[0] == 401, "the old password refused though it had been kept")
    ends_cleanly(w)


class Prometheus:
    def __init__(self, work, jobs):
        self.work, self.jobs, self.proc, self.base = work, jobs, None, None

    def start(self):
        config = os.path.join(self.work, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\nscrape_configs:\n")
            for job in self.jobs:
                f.write(job)
        for attempt in range(3):
            port = free_port()
            out = open(os.path.join(self.work, f"prometheus.{attempt}.log"), "w")
            self.proc = subprocess.Popen(["prometheus", f"--config.file={config}",
                                          f"--storage.tsdb.path={tempfile.mkdtemp(dir=self.work)}",
                                          f"--web.listen-address=127.0.0.1:{port}", "--log.level=warn"],
                                         stdout=out, stderr=subprocess.STDOUT, cwd=self.work)
            self.base = f"http://127.0.0.1:{port}"
            end = time.monotonic() + 30
            while time.monotonic() < end and self.proc.poll() is None:
                try:
                    with urllib.request.urlopen(self.base + "/-/ready", timeout=2) as r:
                        if r.status == 200:
                            return
                except OSError:
                    pass
                time.sleep(0.2)
            self.stop()
        raise Failed("Prometheus did not start")

    def get(self, path):
        with urllib.request.urlopen(self.base + path, timeout=5) as r:
            return json.load(r)["data"]

    def query(self, expr):
        return self.get("/api/v1/query?" + urllib.parse.urlencode({"query": expr}))["result"]

    def target(self, job):
        for t in self.get("/api/v1/targets")["activeTargets"]:
            if t["labels"]["job"] == job:
                return t
        return {}

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()


def prom_job(name, port, pki, password, cert=False):
    job = (f"  - job_name: {name}\n    scheme: https\n    tls_config:\n      ca_file: {pki.path('ca.pem')}\n")
    if cert:
        job += f"      cert_file: {pki.path('client.pem')}\n      key_file: {pki.path('client.key')}\n"
    job += (f"    basic_auth:\n      username: {USER}\n      password: '{password}'\n"
            f"    static_configs:\n      - targets: ['{HOST}:{port}']\n")
    return job


@with_bench(["--mode", "1"], prefix="webtls.")
def case_prometheus(b):
    if not shutil.which("prometheus"):
        log("skipped: no Prometheus here")
        sys.exit(SKIP)
    pki = Pki(b.dir)
    HASH[0] = bcrypt_hash(PASSWORD)
    w, port, config = start(b, pki, web_config(pki))
    prom = Prometheus(b.dir, [prom_job("good", port, pki, PASSWORD), prom_job("wrong", port, pki, "not it"),
                              prom_job("cert", port, pki, PASSWORD, cert=True)])
    try:
        prom.start()

        def up(job, value):
            r = prom.query(f'up{{job="{job}"}}')
            return r and float(r[-1]["value"][1]) == value
        wait_for(lambda: up("good", 1), 30, "up 1 for the right password")
        check(True, "Prometheus scrapes over https with tls_config.ca_file and basic_auth: up 1")
        wait_for(lambda: prom.query('dosilink_connected{job="good"} == 1'), 30, "the series in Prometheus")
        check(True, "dosilink_connected in Prometheus")
        wait_for(lambda: up("wrong", 0) and "401" in prom.target("wrong").get("lastError", ""), 30,
                 "up 0 and a 401 for a wrong password")
        check(True, "a wrong password: up 0, " + prom.target("wrong")["lastError"])
        # Client certificates required from now on (read again at once).
        write_config(config, web_config(pki, client_auth="RequireAndVerifyClientCert"))
        wait_for(lambda: refused(port, context(pki), basic(USER, PASSWORD)) != "", 10,
                 "a client without a certificate refused")
        check(True, "client certificates required: a client without one refused")
        wait_for(lambda: up("good", 0), 30, "the job without a certificate down")
        time.sleep(3)
        wait_for(lambda: up("cert", 1), 30, "the job with cert_file and key_file up")
        r = prom.query('count_over_time(up{job="cert"}[3s])')
        check(True, "Prometheus' cert_file/key_file accepted: up 1, " + str(r[-1]["value"][1] if r else "?"))
    finally:
        prom.stop()
    ends_cleanly(w)


class HalfOpen:
    """A TLS ClientHello's first bytes, then nothing."""
    HELLO = bytes.fromhex("160301")


@with_bench(["--mode", "1"], prefix="webtls.")
def case_flood(b):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY and hard < 1400:
        log(f"skipped: this process may open only {hard} descriptors, the test needs 1,400")
        sys.exit(SKIP)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, 1400), hard))
    pki = Pki(b.dir)
    HASH[0] = bcrypt_hash(PASSWORD)
    diary = b.path("d.html")
    w, port, _ = start(b, pki, web_config(pki), "--every", "1", "--diary", diary, "--period", "1")
    ctx = context(pki)
    good = basic(USER, PASSWORD)
    time.sleep(2)
    records_before = len(diary_rows(b.a.cli, diary))
    lines_before = len(w.out.texts())
    # A slow handshake: a ClientHello a byte a second.
    slow = socket.create_connection((HOST, port))
    slow.settimeout(1.0)
    began = time.monotonic()
    dropped_after = None
    hello = HalfOpen.HELLO + b"\x00\xff" + b"\x01" * 64
    for i in range(len(hello)):
        try:
            slow.sendall(hello[i:i + 1])
            if slow.recv(1) == b"":
                dropped_after = time.monotonic() - began
                break
        except socket.timeout:
            continue
        except OSError:
            dropped_after = time.monotonic() - began
            break
    slow.close()
    check(dropped_after is not None, "a handshake sent a byte a second is dropped",
          "" if dropped_after is None else f"{dropped_after:.1f} s")
    log(f"     dropped after {dropped_after:.1f} s")
    idle = []
    began = time.monotonic()
    for _ in range(1000):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex((HOST, port))
        idle.append(s)
    for s in idle:
        try:
            s.send(HalfOpen.HELLO)
        except OSError:
            pass
    scrapes = []
    while time.monotonic() - began < 16:
        try:
            st = get(port, "/metrics", ctx, good, timeout=2)[0]
        except (OSError, ssl.SSLError, http.client.HTTPException):
            st = None
        scrapes.append((time.monotonic() - began, st))
        time.sleep(0.25)
    answered = [at for at, st in scrapes if st == 200]
    log(f"     {len(answered)} of {len(scrapes)} scrapes over TLS answered; the first at "
        f"{answered[0] if answered else -1:.1f} s")
    late = [st for at, st in scrapes if at > 8]
    check(late and all(st == 200 for st in late), "scrapes over TLS answered once the half-open ones are dropped",
          str([st for at, st in scrapes]))
    check(len(w.out.texts()) - lines_before >= 16, "a line every second meanwhile",
          str(len(w.out.texts()) - lines_before))
    check(len(diary_rows(b.a.cli, diary)) - records_before >= 16, "a diary record every second meanwhile",
          str(len(diary_rows(b.a.cli, diary)) - records_before))
    for s in idle:
        s.close()
    ends_cleanly(w)


CASES = {"refuse": case_refuse, "auth": case_auth, "client_certs": case_client_certs, "reload": case_reload,
         "prometheus": case_prometheus, "flood": case_flood}

if __name__ == "__main__":
    if not shutil.which("openssl"):
        log("skipped: no openssl here")
        sys.exit(SKIP)
    sys.exit(run_cases(CASES, sys.argv[1:]))
