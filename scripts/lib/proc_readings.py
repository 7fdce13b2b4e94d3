"""Figures of a Linux process read from /proc, for the benches and the
harnesses of the window (tests/e2e) and of watch (tests/cli): CPU time,
memory, open files and threads, and the processes of one Wine prefix.
Readings only; any thread.
"""
import os


def _stat_fields(pid):
    """/proc/PID/stat after the command name (which may hold blanks and parentheses)."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()


def cpu_seconds(pid):
    """utime + stime, in seconds (10 ms clock ticks)."""
    fields = _stat_fields(pid)
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_bytes(pid):
    """Resident set size from /proc/PID/stat, in bytes."""
    return int(_stat_fields(pid)[21]) * os.sysconf("SC_PAGE_SIZE")


def run_seconds(pid):
    """CPU seconds of every thread from schedstat, in nanoseconds' resolution
    (the clock ticks of cpu_seconds are too coarse for an idle program's few
    milliseconds); cpu_seconds where schedstat is missing."""
    try:
        total = 0
        for tid in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                total += int(f.read().split()[0])
        return total / 1e9
    except (OSError, ValueError, IndexError):
        return cpu_seconds(pid)


def figures(pid):
    """(RSS in kB, open file descriptors, threads) of a running process."""
    rss = threads = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
            elif line.startswith("Threads:"):
                threads = int(line.split()[1])
    fds = len(os.listdir("/proc/%d/fd" % pid))
    return rss, fds, threads


def pids_with_env(assignment, name=None):
    """Pids of the processes whose environment holds assignment ("KEY=VALUE",
    e.g. a Wine prefix's WINEPREFIX=...) and, with name, whose command line
    holds name. Processes that end meanwhile or are not ours are skipped."""
    want = assignment.encode()
    found = []
    for d in os.listdir("/proc"):
        if not d.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % d, "rb") as f:
                if want not in f.read().split(b"\0"):
                    continue
            if name:
                with open("/proc/%s/cmdline" % d, "rb") as f:
                    if name.encode() not in f.read():
                        continue
            found.append(int(d))
        except OSError:
            pass
    return found
