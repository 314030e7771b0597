# SPDX-License-Identifier: MIT
"""Whole-process benchmark: the real binary under Xvfb, from process start.

For each generated document (10 KB, 1 MB, 10 MB by default) it starts
`quillory DOC.md` with QUILLORY_TRACE set, so the app writes its milestones
(monotonic milliseconds) to a file, and reads the process's own figures from
/proc. Printed per document, from process start:

  window shown      the first paint of the window
  first screen      the first paint after the rendered view showed the document
  picture settled   the last paint before the process went idle
  idle              the processor time stops growing (under 20 ms in 1 s)
  cpu               processor time (user + system) until idle
  cpu after first screen   the same, less what was spent up to the first screen
  peak rss          VmHWM from /proc/PID/status
  longest stall     the longest late turn of the event loop after the first screen

then the same after Ctrl+E (edit mode): text in the editor, coloured, idle, cpu
spent since the key, peak rss, longest stall; and after Ctrl+E again (back to view).
Each figure is also given as a ratio to the 10 KB document of the same run, so a
busy machine does not hide a regression.

Usage: python3 bench/process_bench.py --binary build/bin/quillory [--sizes 10KB,1MB,10MB]
       [--gendoc build/bin/bench_gendoc] [--runs N] [--file extra.md ...]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Session  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
IDLE_WINDOW_S = 1.0
IDLE_CPU_MS = 20.0


def cpu_ms(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / TICK


def peak_rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def wait_idle(pid, since_s, timeout_s=120.0):
    """Samples the processor time every 100 ms; returns (idle time, cpu at idle)
    once a whole window of IDLE_WINDOW_S spent under IDLE_CPU_MS."""
    samples = []
    deadline = time.monotonic() + timeout_s
    while time.monotonic() < deadline:
        now = time.monotonic()
        samples.append((now, cpu_ms(pid)))
        # The first sample of the window that ends now.
        window = [s for s in samples if s[0] >= now - IDLE_WINDOW_S]
        if now - since_s >= IDLE_WINDOW_S and len(window) > 5 and window[-1][1] - window[0][1] < IDLE_CPU_MS:
            # Idle from the last sample at which the processor time was still growing.
            start_cpu = window[0][1]
            t_idle = window[0][0]
            for t, c in samples:
                if c >= start_cpu:
                    t_idle = t
                    break
            return t_idle, window[-1][1]
        time.sleep(0.1)
    return float("nan"), cpu_ms(pid)


def read_trace(path):
    marks = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                # "MONOTONIC_MS NAME cpu:PROCESS_CPU_MS"
                parts = line.split()
                if len(parts) == 3:
                    marks.append((float(parts[0]) / 1000.0, parts[1], float(parts[2][4:]) / 1000.0))
    return marks


def first(marks, name, after=0.0):
    for t, n, _ in marks:
        if n == name and t >= after:
            return t
    return None


def cpu_at(marks, when):
    """The process's processor time written with the mark at `when`."""
    for t, _, c in marks:
        if t == when:
            return c
    return None


def last_before(marks, name, before):
    found = None
    for t, n, _ in marks:
        if n == name and t <= before:
            found = t
    return found


def longest_stall(marks, after, before):
    worst = 0.0
    for t, n, _ in marks:
        if n.startswith("stall:") and after <= t <= before:
            worst = max(worst, float(n.split(":")[1]))
    return worst


def measure(binary, doc, session):
    trace = os.path.join(session.tmp, "trace-%d.log" % int(time.monotonic() * 1000))
    session.env["QUILLORY_TRACE"] = trace
    t0 = time.monotonic()
    app = session.launch([doc])
    pid = app.pid
    res = {}
    t_idle, cpu = wait_idle(pid, t0)
    marks = read_trace(trace)
    shown = first(marks, "paint")
    installed = first(marks, "document-installed")
    part = first(marks, "preview-first-part", installed or 0.0)
    screen = first(marks, "paint", part) if part else None
    res["window shown"] = (shown - t0) if shown else None
    filled_in_view = first(marks, "editor-filled", installed or 0.0) if installed else None
    res["first screen"] = (screen - t0) if screen else None
    settled = last_before(marks, "paint", t_idle + 0.05)
    res["picture settled"] = (settled - t0) if settled else None
    res["idle"] = t_idle - t0
    res["cpu"] = cpu / 1000.0
    screen_cpu = cpu_at(marks, screen) if screen else None
    res["cpu after first screen"] = max(0.0, cpu / 1000.0 - screen_cpu) if screen_cpu is not None else None
    res["peak rss"] = peak_rss_mib(pid)
    res["longest stall"] = longest_stall(marks, screen or 0.0, t_idle + 1.0) / 1000.0

    # Edit mode.
    wid = session.wait_for_window("Quillory")
    session.activate(wid)
    cpu_before = cpu_ms(pid)
    t1 = time.monotonic()
    session.key("ctrl+e")
    t_idle2, cpu2 = wait_idle(pid, t1)
    marks = read_trace(trace)
    # The editor may have been filled before the key, in the background.
    filled = filled_in_view or first(marks, "editor-filled", t1)
    filled = max(filled, t1) if filled else None
    coloured = last_before(marks, "editor-coloured", t_idle2 + 0.05)
    edit = {
        "editor filled": (filled - t1) if filled else None,
        "coloured": (max(coloured, t1) - t1) if coloured else None,
        "idle": t_idle2 - t1,
        "cpu": (cpu2 - cpu_before) / 1000.0,
        "peak rss": peak_rss_mib(pid),
        "longest stall": longest_stall(marks, t1, t_idle2 + 1.0) / 1000.0,
    }

    # Back to view mode.
    cpu_before = cpu_ms(pid)
    t2 = time.monotonic()
    session.key("ctrl+e")
    t_idle3, cpu3 = wait_idle(pid, t2)
    marks = read_trace(trace)
    back = {
        "idle": t_idle3 - t2,
        "cpu": (cpu3 - cpu_before) / 1000.0,
        "peak rss": peak_rss_mib(pid),
        "longest stall": longest_stall(marks, t2, t_idle3 + 1.0) / 1000.0,
    }
    app.kill()
    app.wait()
    session.app = None
    return res, edit, back


def fmt(value, unit):
    if value is None or value != value:
        return "-"
    return f"{value:.0f} MiB" if unit == "MiB" else f"{value * 1000:.0f} ms" if value < 10 else f"{value:.1f} s"


def ratio(value, base):
    if value is None or base is None or not base or value != value or base != base:
        return ""
    return f" (x{value / base:.1f})"


def table(title, rows, base):
    print(f"\n{title}")
    keys = list(next(iter(rows.values())).keys())
    print("| document | " + " | ".join(keys) + " |")
    print("|---" * (len(keys) + 1) + "|")
    for name, r in rows.items():
        cells = []
        for k in keys:
            unit = "MiB" if k == "peak rss" else "s"
            cells.append(fmt(r[k], unit) + (ratio(r[k], base.get(k)) if name != "10KB" else ""))
        print(f"| {name} | " + " | ".join(cells) + " |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--gendoc", default=None)
    parser.add_argument("--sizes", default="10KB,1MB,10MB")
    parser.add_argument("--file", action="append", default=[])
    parser.add_argument("--runs", type=int, default=1)
    args, _ = parser.parse_known_args()
    gendoc = args.gendoc or os.path.join(os.path.dirname(os.path.abspath(args.binary)), "bench_gendoc")
    workdir = tempfile.mkdtemp(prefix="quillory-bench-")
    docs = []
    for size in args.sizes.split(","):
        if not size:
            continue
        path = os.path.join(workdir, f"doc-{size}.md")
        subprocess.run([gendoc, size, path], check=True, stdout=subprocess.DEVNULL)
        docs.append((size, path))
    for extra in args.file:
        docs.append((os.path.basename(extra), os.path.abspath(extra)))

    print(f"{os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}; binary {args.binary}")
    views, edits, backs = {}, {}, {}
    with Session() as session:
        session.binary = os.path.abspath(args.binary)
        for run in range(args.runs):
            for name, path in docs:
                label = name if args.runs == 1 else f"{name} #{run + 1}"
                views[label], edits[label], backs[label] = measure(args.binary, path, session)
                print(f"  measured {label}", file=sys.stderr)
    base_view = next((v for k, v in views.items() if k.startswith("10KB")), {})
    base_edit = next((v for k, v in edits.items() if k.startswith("10KB")), {})
    base_back = next((v for k, v in backs.items() if k.startswith("10KB")), {})
    table("View mode, from process start", views, base_view)
    table("After Ctrl+E (edit mode), from the key", edits, base_edit)
    table("After Ctrl+E again (view mode), from the key", backs, base_back)
    print(f"\nload at the end {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
