#!/usr/bin/env python3
"""`scripts/demo station` run briefly, as a user would, without a terminal:
it prints the live page's address and the instrument's commands; the page
answers there, the printed commands raise the reading over its threshold
(seen in /metrics) and unplug and plug the instrument; Ctrl-C (SIGINT to the
script alone) then ends it, leaving no process of its bench running and
nothing mounted.
  demo_station.py REPO DOSILINK_CLI DOSILINK_INSTRUMENT OUT_DIR
Exit 0 when every check held, 1 otherwise."""
import os
import re
import shlex
import signal
import socket
import subprocess
import sys
import time
import urllib.request

repo, cli, instrument, out = sys.argv[1:5]
os.makedirs(out, exist_ok=True)
failures = 0


def check(ok, what, detail=''):
    global failures
    print(('ok   ' if ok else 'FAIL ') + what + ('' if ok or not detail else '  (' + str(detail) + ')'), flush=True)
    if not ok:
        failures += 1
    return ok


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def get(url):
    try:
        return urllib.request.urlopen(url, timeout=3).read().decode('utf-8', 'replace')
    except Exception as e:
        return 'error: %s' % e


def over_threshold(metrics):
    m = re.search(r'^dosilink_over_threshold\{[^}]*\} (\S+)$', metrics, re.M)
    return m.group(1) if m else None


def bench_processes(bench):
    """Processes whose command line names the bench folder."""
    found = []
    for pid in os.listdir('/proc'):
        if not pid.isdigit():
            continue
        try:
            with open('/proc/%s/cmdline' % pid, 'rb') as f:
                cmd = f.read().replace(b'\0', b' ').decode('utf-8', 'replace')
        except OSError:
            continue
        if bench in cmd:
            found.append(pid + ' ' + cmd)
    return found


def mounted(bench):
    with open('/proc/mounts') as f:
        return [line for line in f if bench in line]


port = free_port()
env = dict(os.environ, DOSILINK_CLI=cli, DOSILINK_INSTRUMENT=instrument)
demo = subprocess.Popen([os.path.join(repo, 'scripts', 'demo'), 'station', '--no-build', '--port', str(port),
                         '--out', out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env,
                        cwd='/')
lines = []
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    line = demo.stdout.readline()
    if not line:
        break
    print('  | ' + line.rstrip(), flush=True)
    lines.append(line)
    if line.startswith('Ctrl-C'):
        break
text = ''.join(lines)
address = 'http://127.0.0.1:%d/' % port
check(address in text, 'the page\'s address printed', text[-300:])
asks = {}
for what, key in [('raise', 'over the threshold'), ('lower', 'usual field'), ('unplug', 'unplug'), ('plug', 'plug it')]:
    m = re.search(re.escape(key) + r'[^:]*:\s+(.+)$', text, re.M)
    asks[what] = shlex.split(m.group(1)) if m else None
check(all(asks.values()), 'the commands to raise, lower, unplug and plug printed', asks)
bench_m = re.search(r'(/tmp/dlst\.\w+)', text)
bench = bench_m.group(1) if bench_m else '/nonexistent-bench'
check(bench_m is not None and mounted(bench), 'a virtual instrument mounted', bench)
check('<html' in get(address).lower(), 'the live page answers at the address')
if asks['raise']:
    rc = subprocess.run(asks['raise'], capture_output=True, text=True).returncode
    seen = None
    for _ in range(60):
        seen = over_threshold(get(address + 'metrics'))
        if seen == '1':
            break
        time.sleep(0.5)
    check(rc == 0 and seen == '1', 'the printed command raises the reading over the threshold', (rc, seen))
for what in ('unplug', 'plug', 'lower'):
    if asks[what]:
        p = subprocess.run(asks[what], capture_output=True, text=True)
        check(p.returncode == 0 and p.stdout.startswith('ok'), 'the printed %s command works' % what, p.stdout)

demo.send_signal(signal.SIGINT)
try:
    rest = demo.communicate(timeout=30)[0]
except subprocess.TimeoutExpired:
    demo.kill()
    rest = demo.communicate()[0]
    check(False, 'the demo ends within 30 s of Ctrl-C')
for line in rest.splitlines():
    print('  | ' + line, flush=True)
check(demo.returncode != 0 and 'stopped' in rest, 'Ctrl-C stops it and says so', demo.returncode)
time.sleep(0.5)
left = bench_processes(bench)
check(not left, 'nothing of the bench left running', left)
check(not mounted(bench), 'nothing left mounted', mounted(bench))
check(not os.path.exists(bench), 'the bench folder removed', bench)
check('error' in get(address) , 'the page no longer answers')
check(os.path.exists(os.path.join(out, 'diary.html')), 'the diary stays')
sys.exit(1 if failures else 0)
