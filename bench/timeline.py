#!/usr/bin/env python3
"""Where orda-viza's start-up goes: launch → the page's DOMContentLoaded, stage by stage.

Runs build/orda-viza as bench.py does (fresh HOME, own session bus, one Xvfb, server.py in
test mode, no credentials) under `strace -f --seccomp-bpf`, which stops the processes only
at the few system calls it marks (execve, connect, mkdir, sendto), and reads the time
line from them, in seconds after the program's execve:

  session bus       the UI process connects to the session bus (GApplication, settings read)
  GTK init          it connects to the X display
  web context       the web context's data folder is made (the launch callback has begun)
  network process   WebKitNetworkProcess's execve;  web process: WebKitWebProcess's execve
  setup check       the setup check's first pgrep starts; "ends": its last one starts
  health check      the UI process sends "GET /health"
  first request     the network process sends "GET /app"
  page parsed       the page's DOMContentLoaded report ("POST /test/seite") goes out

Tracing costs a little time itself: the total under strace is printed beside the untraced
start-up of the same rounds. Python standard library only; a measurement, nothing fails on the figures.

    bench/timeline.py [--rounds 5]
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402

LINE = re.compile(r"^(\d+)\s+(\d+\.\d+)\s+(\w+)\((.*)$")
STAGES = ["session bus", "GTK init", "web context", "network process", "web process",
          "setup check", "setup check ends", "health check", "first request", "page parsed"]


def marks(trace, exe):
    """{stage: seconds after the program's execve} from one strace -f -ttt output."""
    found, names = {}, {}
    t0 = ui = None
    for line in trace.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        pid, t, call, rest = int(m[1]), float(m[2]), m[3], m[4]

        def mark(stage, last=False):
            if last:
                found[stage] = t - t0
            else:
                found.setdefault(stage, t - t0)

        if call == "execve":
            path = rest.split(",")[0]
            if t0 is None:
                if exe in path:
                    t0, ui = t, pid
                continue
            if "WebKitNetworkProcess" in path:
                names[pid] = "network"
                mark("network process")
            elif "WebKitWebProcess" in path:
                names[pid] = "web"
                mark("web process")
            elif "pgrep" in path:
                mark("setup check")
                mark("setup check ends", last=True)
            continue
        if t0 is None:
            continue
        if call == "connect" and pid == ui:
            if "X11-unix" in rest:
                mark("GTK init")
            elif "bus" in rest or "dbus" in rest:
                mark("session bus")
        elif call == "mkdir" and "de.tannvolk.OrdaViza" in rest and pid == ui:
            mark("web context")
        elif call in ("sendto", "sendmsg", "write"):
            if "GET /health" in rest and pid == ui:
                mark("health check")
            elif "GET /app" in rest and names.get(pid) == "network":
                mark("first request")
            elif "POST /test/seite" in rest and names.get(pid) == "network":
                mark("page parsed")
    return found


def run(server, display, children, tmp, opts, traced):
    run_dir = tempfile.mkdtemp(prefix="timeline-", dir=tmp)
    home, env = bench.fresh_home(run_dir, display)
    env.update(v.split("=", 1) for v in opts.env)
    bus, env["DBUS_SESSION_BUS_ADDRESS"] = bench.start_bus(children, env)
    marker = uuid.uuid4().hex[:12]
    url = f"{server.app}?lauf={marker}"
    folder = os.path.join(home, ".orda-zeit")
    os.makedirs(folder)
    with open(os.path.join(folder, "app.json"), "w") as f:
        f.write('{"url": "%s", "user": "", "password": ""}' % url)
    out = os.path.join(run_dir, "strace.txt")
    argv = [opts.orda_viza]
    if traced:
        argv = ["strace", "-f", "--seccomp-bpf", "-ttt", "-qq", "-s", "48", "-o", out,
                "-e", "trace=" + opts.trace, *argv]
    proc = None
    try:
        server.reset()
        t0 = time.monotonic()
        proc = children.start(argv, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        total = server.wait_loaded(marker, proc, opts.timeout) - t0
        time.sleep(0.5)
        found = {}
        if traced:
            with open(out, errors="replace") as f:
                found = marks(f.read(), os.path.basename(opts.orda_viza))
        return total, found
    finally:
        if proc:
            children.stop(proc.pid)
        children.stop(bus)
        if opts.keep:
            shutil.copy(out, opts.keep) if traced and os.path.exists(out) else None
        shutil.rmtree(run_dir, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--timeout", type=float, default=30.0)
    ap.add_argument("--trace", default="execve,connect,mkdir,sendto",
                    help="system calls to stop at (more of them cost more time)")
    ap.add_argument("--env", action="append", default=[], metavar="VAR=value",
                    help="more environment for the program (to try a switch)")
    ap.add_argument("--keep", metavar="FILE", help="copy the last strace output here")
    ap.add_argument("--cpus", type=int, default=0, help="pin everything to the first N CPUs")
    ap.add_argument("--orda-viza", default=os.path.join(bench.REPO, "build", "orda-viza"))
    opts = ap.parse_args()
    if not shutil.which("strace"):
        sys.exit("strace is needed (apt-get install strace)")
    if opts.cpus:
        os.sched_setaffinity(0, set(sorted(os.sched_getaffinity(0))[:opts.cpus]))
    children = bench.Children()
    tmp = tempfile.mkdtemp(prefix="orda-timeline-")
    plain, traced, stages = [], [], {s: [] for s in STAGES}
    try:
        display = bench.start_xvfb(children)
        server = bench.Server(children, sys.executable)
        for i in range(opts.rounds):
            plain.append(run(server, display, children, tmp, opts, False)[0])
            total, found = run(server, display, children, tmp, opts, True)
            traced.append(total)
            for s in STAGES:
                if s in found:
                    stages[s].append(found[s])
            print(f"round {i + 1}: {plain[-1]:.3f} s untraced, {total:.3f} s traced", flush=True)
    finally:
        children.stop_all()
        shutil.rmtree(tmp, ignore_errors=True)
    print(f"\nstart-up, median of {opts.rounds}: {statistics.median(plain):.3f} s untraced, "
          f"{statistics.median(traced):.3f} s under strace")
    print(f"{'stage (first moment, traced)':<30} {'median s':>9} {'range':>15}")
    for s in STAGES:
        v = stages[s]
        if v:
            print(f"{s:<30} {statistics.median(v):9.3f} {min(v):7.3f}–{max(v):.3f}")
        else:
            print(f"{s:<30} {'not seen':>9}")


if __name__ == "__main__":
    main()
