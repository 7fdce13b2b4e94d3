#!/usr/bin/env python3
"""The live page in Debian's Chromium, headless, driven by puppeteer-core
(tests/cli/live_page.js), against `dosilink-cli watch --listen` on the
virtual instrument.

  live_browser.py --cli PATH --instrument PATH --node-modules DIR [--shots DIR] [--tls] CASE [--changes N]
Cases: follow, unplug, texts, layout, scale, latency, failing (see live_page.js;
failing: the diary and the CSV on a full 64 KiB tmpfs).
--tls: watch serves over https with a password (--web-config, a test CA
made here), and the browser trusts that CA and answers the prompt.
Exit 0 passed, 1 failed, 77 skipped (no FUSE, Node.js or Chromium here;
failing: no tmpfs may be mounted).
"""
import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import urllib.request
import json

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from watch_harness import (SKIP, Failed, Instrument, Watch, fill, fuse_usable, log, pad_diary_and_csv,  # noqa: E402
                           wait_for)

HERE = os.path.dirname(os.path.abspath(__file__))
# Each case's instrument: its options, then the control lines before watch starts.
SETUPS = {
    "follow": (["--mode", "1"], ["set d 0.25", "set C 1.00"]),
    "unplug": (["--mode", "1"], ["set d 0.25"]),
    "texts": (["--mode", "1", "--language", "0"], ["set d 0.25"]),
    "layout": (["--mode", "1"], ["set d 0.25", "set C 1.00"]),
    "scale": (["--mode", "1"], ["set d 0.25", "set C 1.00"]),
    "latency": (["--mode", "1"], ["set d 0.25"]),
    "failing": (["--mode", "1"], ["set d 0.25"]),
}


def full_disk(cli, mount):
    """A 64 KiB tmpfs holding a diary of the instrument and a CSV, filled to
    its last byte: (folder, watch options, the filler to remove for room);
    None when no tmpfs may be mounted here."""
    folder = tempfile.mkdtemp(prefix="live-full.")
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder], capture_output=True)
    if r.returncode != 0:
        os.rmdir(folder)
        return None
    files = ["--diary", os.path.join(folder, "d.html"), "--csv", os.path.join(folder, "w.csv")]
    w = Watch([cli, "watch", "--drive", mount, "--period", "0", "--every", "0", "--for", "2"] + files)
    if w.wait() != 0:
        raise Failed("the first run did not set up the diary and the CSV: " + " ".join(w.err.texts()))
    pad_diary_and_csv(files[1], files[3])
    return folder, files + ["--period", "1"], fill(folder)


def status(port, tls=None):
    try:
        if tls:
            import web_tls
            code, _, body = web_tls.get(port, "/api/status", tls, web_tls.basic(web_tls.USER, web_tls.PASSWORD))
            return json.loads(body) if code == 200 else None
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/status", timeout=2) as r:
            return json.load(r)
    except (OSError, ValueError):
        return None


def tls_setup(folder):
    """A test CA, watch's web configuration under it, and what the browser needs: (file, context, spki)."""
    import web_tls
    pki = web_tls.Pki(folder)
    # The chain as served: the CA's key is what the browser is told to trust.
    with open(pki.path("chain.pem"), "w") as out:
        for name in ("server.pem", "ca.pem"):
            with open(pki.path(name)) as f:
                out.write(f.read())
    web_tls.HASH[0] = web_tls.bcrypt_hash(web_tls.PASSWORD)
    config = pki.path("web.yml")
    web_tls.write_config(config, web_tls.web_config(pki).replace(pki.path("server.pem"), pki.path("chain.pem")))
    der = subprocess.run(["openssl", "x509", "-in", pki.path("ca.pem"), "-pubkey", "-noout"],
                         capture_output=True, check=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=der, capture_output=True,
                         check=True).stdout
    import base64
    import hashlib
    spki = base64.b64encode(hashlib.sha256(der).digest()).decode()
    return config, web_tls.context(pki), spki


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cli", required=True)
    p.add_argument("--instrument", required=True)
    p.add_argument("--node-modules", required=True)
    p.add_argument("--shots", default="")
    p.add_argument("--changes", default="30")
    p.add_argument("--tls", action="store_true")
    p.add_argument("case", choices=sorted(SETUPS))
    a = p.parse_args()
    if not fuse_usable():
        log("skipped: no FUSE here")
        return SKIP
    node = shutil.which("node")
    if not node or not (shutil.which("chromium") or shutil.which("chromium-browser")):
        log("skipped: no Node.js or no Chromium here")
        return SKIP
    options, lines = SETUPS[a.case]
    instrument = Instrument(a.instrument, ["--seed", "11"] + options)
    watch = None
    full = None
    try:
        instrument.ask(*lines)
        extra, every = [], "60"
        if a.case == "failing":
            full = full_disk(a.cli, instrument.mount)
            if not full:
                log("skipped: cannot mount a tmpfs here")
                return SKIP
            extra, every = full[1], "1"
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        tls, scheme = None, "http"
        if a.tls:
            config, tls, spki = tls_setup(instrument.short)
            extra, scheme = extra + ["--web-config", config], "https"
        watch = Watch([a.cli, "watch", "--drive", instrument.mount, "--listen", f"127.0.0.1:{port}", "--every", every]
                      + extra)
        wait_for(lambda: (status(port, tls) or {}).get("connected"), 15, "watch connected and serving")
        env = dict(os.environ, NODE_PATH=a.node_modules)
        command = [node, os.path.join(HERE, "live_page.js"), "--url", f"{scheme}://127.0.0.1:{port}/",
                   "--control", instrument.control, "--case", a.case, "--changes", a.changes]
        if a.tls:
            import web_tls
            command += ["--spki", spki, "--user", web_tls.USER, "--password", web_tls.PASSWORD]
        if a.shots:
            command += ["--shots", a.shots]
        if full:
            command += ["--filler", full[2]]
        rc = subprocess.call(command, env=env, timeout=300)
        watch.signal(signal.SIGTERM)
        end = watch.wait()
        if end != (1 if full else 0):  # a run in which a write failed ends with 1
            log(f"FAIL watch ended with {end}")
            rc = 1
        return rc
    except Failed as e:
        log(f"FAILED: {e}")
        return 1
    finally:
        if watch:
            watch.kill()
        instrument.stop()
        if full:
            subprocess.run(["umount", "-l", full[0]])
            os.rmdir(full[0])


if __name__ == "__main__":
    sys.exit(main())
