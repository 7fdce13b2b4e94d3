"""Soak: an hour of the instrument's field wandering across the threshold,
compressed (each status request moves the instrument's time on by --step
seconds). DOSILINK_SOAK_SECONDS sets the wall-clock length (default 300).

Checks: the refreshes go on (status requests keep coming and the measuring
time 1035 keeps changing), the program's memory does not grow, the GDI
objects in its handle table do not grow (brushes and pens are made and
deleted within each draw), and nothing but status requests is written to the
instrument until the window is closed. Figures go to soak.csv.

A longer soak by hand (the time-out follows the length):
  DOSILINK_SOAK_SECONDS=3600 tests/e2e/bench.py run tests/e2e/soak.py soak --win-build build/win"""
import math
import os
import random
import statistics
import time

from bench import scenario

SECONDS = int(os.environ.get("DOSILINK_SOAK_SECONDS", "300"))
INSTRUMENT_HOURS = 1.0
STEP = round(INSTRUMENT_HOURS * 3600 / (SECONDS / 0.7), 2)   # about one status request per 0.7 s
WARM_UP = 30
SAMPLE = 5
BRUSH, PEN, EXTPEN = "16", "48", "80"


@scenario(labels=("soak",), timeout=SECONDS + 240, language=1, mode=0, seed=7, step=STEP)
def soak(b):
    b.wait_main()
    b.set("p", "10")                 # Scan threshold 10/s, about 0.2 uSv/h
    b.wait_text(1999, "10.00", 5)
    rng = random.Random(7)
    level = math.log(0.2)
    samples = []
    csv = open(os.path.join(b.out, "soak.csv"), "w")
    csv.write("t,cpu_s,rss_kb,gdi_total,brushes,pens,status_requests,measure_time,field,count_rate\n")
    start = time.time()
    next_sample = start + WARM_UP
    pid = b.linux_pid()
    b.expect(pid, "no Linux process of dosilink.exe")
    crossings, over = 0, False
    while time.time() - start < SECONDS:
        # a random walk of the field, about 0.05 to 0.8 uSv/h (2.5 to 40 counts/s)
        level = min(max(level + rng.gauss(0, 0.25), math.log(0.05)), math.log(0.8))
        field = math.exp(level)
        b.field("%.4f" % field)
        if (field > 0.2) != over:
            over = not over
            crossings += 1
        time.sleep(0.5)
        if time.time() >= next_sample:
            next_sample += SAMPLE
            cpu, rss = b.proc_stat(pid)
            table = b.gdi()["table"] or {}
            row = dict(t=time.time() - start, cpu=cpu, rss=rss // 1024, total=table.get("total", 0),
                       brushes=table.get(BRUSH, 0), pens=table.get(PEN, 0) + table.get(EXTPEN, 0),
                       polls=b.log().count("2"), shown=b.text(1035), field=field,
                       rate=float(b.inst_status().get("c", "nan")))
            samples.append(row)
            csv.write("%(t).1f,%(cpu).2f,%(rss)d,%(total)d,%(brushes)d,%(pens)d,%(polls)d,%(shown)s,%(field).4f,%(rate).2f\n"
                      % row)
            csv.flush()
            b.expect_eq(b.commands(), [], "commands other than status requests")
            b.expect(b.running(), "the program ended during the soak")
    b.screenshot("soak-end")
    csv.close()
    b.note("field crossed the threshold %d times; %d samples" % (crossings, len(samples)))
    b.expect(len(samples) >= 6, "too few samples")
    b.expect(any(s["rate"] > 10 for s in samples) and any(s["rate"] < 10 for s in samples),
             "the count rate never crossed the threshold")

    # refreshes went on: between any two samples more status requests and a new measuring time
    for a, c in zip(samples, samples[1:]):
        b.expect(c["polls"] > a["polls"], "no status request between %.0f s and %.0f s" % (a["t"], c["t"]))
        b.expect(c["shown"] != a["shown"], "measuring time stuck at %s from %.0f s" % (a["shown"], a["t"]))
    span = samples[-1]["t"] - samples[0]["t"]
    rate = (samples[-1]["polls"] - samples[0]["polls"]) / span
    cpu = (samples[-1]["cpu"] - samples[0]["cpu"]) / span * 100
    b.note("%.2f status requests per second, CPU %.2f %% of a core" % (rate, cpu))

    # memory: the last third against the first third after the warm-up
    third = max(len(samples) // 3, 1)
    first = statistics.median(s["rss"] for s in samples[:third])
    last = statistics.median(s["rss"] for s in samples[-third:])
    b.note("RSS %d kB -> %d kB" % (first, last))
    b.expect(last - first < 4096, "memory grew from %d kB to %d kB" % (first, last))

    # GDI objects: none accumulate (a leak of one per draw would add hundreds)
    if samples[0]["total"]:
        firsts = samples[:third]
        for key, slack in (("brushes", 2), ("pens", 2), ("total", 12)):
            base = max(s[key] for s in firsts)
            worst = max(s[key] for s in samples)
            b.note("GDI %s: at most %d in the first third, %d overall" % (key, base, worst))
            b.expect(worst <= base + slack, "GDI %s grew from %d to %d" % (key, base, worst))
    else:
        b.note("this Wine shows no GDI handle table: GDI objects not checked")

    mark = len(b.log())
    b.close()
    b.expect_eq(b.exit_code(), 0, "exit code")
    b.expect_eq(b.log()[mark:][-3:], ["Z", "l0", "a"], "exit commands")
    b.expect(all(c == "2" for c in b.log()[:-3]), "only status requests before the end")
