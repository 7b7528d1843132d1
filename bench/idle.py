#!/usr/bin/env python3
"""Idle cost and memory over time of the running program.

Starts build/orda-viza signed in (Basic credentials in app.json) against server/server.py,
with the tracking agent connected (a token fetched from the server, as "Verbinden" does),
under Xvfb with a private session bus, so every timer of the program runs: the status,
hub and pending polls, the status item's polls, the agent's reports. After the page has
loaded and --warmup seconds have passed, it samples the whole process tree (the program,
its WebKit web and network processes, the agent) every --interval seconds for --minutes:
  CPU       user + system time from /proc/PID/stat, with that of children that ended
            (the agent's and the program's short-lived helpers), as % of one core;
  wake-ups  voluntary context switches summed over /proc/PID/task/*/status: a thread that
            sleeps until a timer or a file descriptor wakes it switches once per wake-up;
            involuntary switches (preemption) grow with the machine's load, not with the
            program's work, and are left out;
  memory    RSS and PSS from /proc/PID/smaps_rollup, and PSS as if the tree ran alone
            (pages shared only within it, from /proc/PID/pagemap as in bench.py; needs
            root): other WebKit programs on the machine lower the plain PSS.
Processes that start or end during the run count for the time they were seen; threads
that end take their context switches with them (a slight undercount). Python standard
library only; nothing fails on the figures: it is a measurement, see docs/performance.md.

    bench/idle.py                      10 minutes, a line a minute
    bench/idle.py --minutes 30 --interval 60 --json out.json
"""

import argparse
import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench  # noqa: E402  (the same services and process helpers as the start-up bench)

TICK = os.sysconf("SC_CLK_TCK")
GOAL = 0.05  # % of one core for the whole tree
WAKE_GOAL = {"tree": 0.5, "UI": 0.3}  # wake-ups per second


def cpu_seconds(pid):
    """(start time, parent, user + system seconds of the process and of its children that
    ended and were waited for), or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            rest = f.read().rsplit(")", 1)[1].split()
        return int(rest[19]), int(rest[1]), sum(int(x) for x in rest[11:15]) / TICK
    except (OSError, IndexError, ValueError):
        return None


def switches(pid, tasks_seen):
    """Context switches of a process: each thread counts from its first sight (in
    tasks_seen) to its last, so a thread that ends keeps what it had."""
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        tasks = []
    for tid in tasks:
        n = 0
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        n += int(line.split()[1])
        except OSError:
            continue
        if tid not in tasks_seen:
            try:
                with open(f"/proc/{pid}/task/{tid}/comm") as f:
                    comm = f.read().strip()
            except OSError:
                comm = "?"
            tasks_seen[tid] = [n, n, comm]
        tasks_seen[tid][1] = n
    return sum(last - first for first, last, _ in tasks_seen.values())


def short(name):
    """'WebKitWebProcess 14 33' -> 'WebKitWebProcess'."""
    return name.split(" ")[0]


def label(pid, root):
    return short(bench.label(pid, root))


class Tree:
    """Cumulative CPU and context switches of every process seen, keyed by (pid, start)."""

    def __init__(self, root):
        self.root = root
        self.seen = {}  # (pid, start) -> [name, cpu at first sight, switches then, cpu now, switches now]
        self.tasks = {}  # (pid, start) -> {tid: [switches at first sight, last seen]}
        self.parent = {}  # (pid, start) -> parent pid
        self.gone = {}  # name -> [0, switches] of processes that ended

    def sample(self):
        mem = {}
        alive = set()
        pids = bench.program_pids(self.root)
        own = bench.alone(pids)
        for pid in pids:
            c = cpu_seconds(pid)
            if not c:
                continue
            key = (pid, c[0])
            alive.add(key)
            self.parent[key] = c[1]
            s = switches(pid, self.tasks.setdefault(key, {}))
            if key not in self.seen:
                self.seen[key] = [label(pid, self.root), c[2], 0, c[2], s]
            else:
                self.seen[key][3:] = [c[2], s]
            rss, pss = bench.rollup(pid)
            m = mem.setdefault(self.seen[key][0], [0, 0, 0, 0.0])
            m[0] += rss
            m[1] += pss
            m[2] += 1
            m[3] += own.get(pid, 0.0)
        # A process of the tree that ended is counted in its parent's children's time from
        # now on; its own figure would count it twice.
        living = {pid for pid, _ in alive}
        for key in list(self.seen):
            if key not in alive and self.parent.get(key) in living:
                name, c0, s0, c, sw = self.seen.pop(key)
                self.gone.setdefault(name, [0.0, 0])[1] += sw - s0
        return mem

    def totals(self, since=None):
        """{name: [cpu s, switches]} since `since` (a totals() of earlier), else since first sight."""
        out = {name: [0.0, v[1]] for name, v in self.gone.items()}
        for key, (name, c0, s0, c, s) in self.seen.items():
            v = out.setdefault(name, [0.0, 0])
            v[0] += c - c0
            v[1] += s - s0
        return out


def diff(now, then):
    names = set(now) | set(then)
    return {n: [now.get(n, [0, 0])[0] - then.get(n, [0, 0])[0],
                now.get(n, [0, 0])[1] - then.get(n, [0, 0])[1]] for n in names}


def pct(cpu, seconds):
    return 100.0 * cpu / seconds if seconds > 0 else 0.0


def agent_token(server):
    auth = base64.b64encode(b"admin:demo").decode()
    req = urllib.request.Request(server.base + "/api/hub/x/zeitauswertung/agent/zeigen",
                                 data=b"{}", method="POST",
                                 headers={"Content-Type": "application/json",
                                          "Authorization": "Basic " + auth})
    with urllib.request.urlopen(req, timeout=5) as r:
        return json.load(r)["token"]


def write_private(path, value):
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "w") as f:
        json.dump(value, f)


def away(env):
    """Input focus to the root window: Xvfb has no window manager to move it elsewhere."""
    info = subprocess.run(["xwininfo", "-root"], env=env, capture_output=True, text=True,
                          timeout=10).stdout
    root = next(line.split()[3] for line in info.splitlines() if "Window id:" in line)
    subprocess.run(["xdotool", "windowfocus", root], env=env, timeout=10, check=True)


def interrupted(signum, frame):
    raise KeyboardInterrupt


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--minutes", type=float, default=10.0, help="length of the measurement")
    ap.add_argument("--interval", type=float, default=60.0, help="seconds between report lines")
    ap.add_argument("--warmup", type=float, default=30.0,
                    help="seconds after the page has loaded before measuring")
    ap.add_argument("--focus", choices=("away", "window"), default="away",
                    help="away (default): the keyboard focus leaves the window after the load, as "
                         "when one works in another program; window: the window keeps it, and the "
                         "page's focused field blinks its caret")
    ap.add_argument("--no-agent", action="store_true", help="without the tracking agent")
    ap.add_argument("--cpus", type=int, default=0, help="pin everything to the first N CPUs")
    ap.add_argument("--json", metavar="FILE", help="samples and totals as JSON")
    ap.add_argument("--screenshot", metavar="FILE", help="screenshot of the display after warm-up")
    ap.add_argument("--orda-viza", default=os.path.join(bench.REPO, "build", "orda-viza"))
    opts = ap.parse_args()
    if not os.access(opts.orda_viza, os.X_OK):
        sys.exit(f"{opts.orda_viza} not found: build it first (scripts/build.sh)")
    if opts.cpus:
        os.sched_setaffinity(0, set(sorted(os.sched_getaffinity(0))[:opts.cpus]))

    signal.signal(signal.SIGTERM, interrupted)
    children = bench.Children()
    tmp = tempfile.mkdtemp(prefix="orda-idle-")
    samples, result = [], None
    try:
        display = bench.start_xvfb(children)
        server = bench.Server(children, sys.executable)
        home = os.path.join(tmp, "home")
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "WAYLAND"))}
        env.update(HOME=home, DISPLAY=display, XDG_CONFIG_HOME=f"{home}/.config",
                   XDG_DATA_HOME=f"{home}/.local/share", XDG_CACHE_HOME=f"{home}/.cache",
                   XDG_RUNTIME_DIR=f"{tmp}/runtime", GDK_BACKEND="x11",
                   # Agents of other sessions on this machine are not this program's business.
                   ORDAZ_PROBE="1")
        for d in (env["XDG_CONFIG_HOME"], env["XDG_DATA_HOME"], env["XDG_CACHE_HOME"]):
            os.makedirs(d)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        _, env["DBUS_SESSION_BUS_ADDRESS"] = bench.start_bus(children, env)
        marker = uuid.uuid4().hex[:12]
        folder = os.path.join(home, ".orda-zeit")
        write_private(os.path.join(folder, "app.json"),
                      {"url": f"{server.app}?lauf={marker}", "user": "admin", "password": "demo"})
        if not opts.no_agent:
            write_private(os.path.join(folder, "config.json"),
                          {"server": server.base, "token": agent_token(server)})
        out = open(os.path.join(tmp, "output.txt"), "w")
        t0 = time.monotonic()
        proc = children.start([opts.orda_viza], env=env, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.STDOUT)
        loaded = server.wait_loaded(marker, proc, 60) - t0
        print(f"page {server.app} on {display}; loaded after {loaded:.2f} s; "
              f"warming up {opts.warmup:g} s", flush=True)
        if opts.focus == "away":
            away(env)
        time.sleep(opts.warmup)
        if opts.screenshot:
            subprocess.run(["import", "-window", "root", opts.screenshot], env=env, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        tree = Tree(proc.pid)
        tree.sample()
        server.call("POST", "/test/reset-log", {})
        start = time.monotonic()
        end = start + opts.minutes * 60
        last, last_t = tree.totals(), start
        print(f"{'min':>6} {'CPU %':>7} {'wake/s':>7} {'RSS MiB':>8} {'PSS MiB':>8} {'alone':>6}  "
              "per process (CPU %, wake/s, PSS alone MiB)", flush=True)
        while True:
            now = time.monotonic()
            if now >= end:
                break
            time.sleep(min(opts.interval, end - now))
            if proc.poll() is not None:
                raise bench.Failed(f"program ended with status {proc.returncode}")
            mem = tree.sample()
            t = time.monotonic()
            tot = tree.totals()
            d = diff(tot, last)
            span = t - last_t
            cpu = sum(v[0] for v in d.values())
            wake = sum(v[1] for v in d.values())
            rss = sum(m[0] for m in mem.values()) / 1024
            pss = sum(m[1] for m in mem.values()) / 1024
            own = sum(m[3] for m in mem.values()) / 1024
            per = {n: {"cpu_pct": pct(d[n][0], span), "wake_s": d[n][1] / span,
                       "rss_mib": mem.get(n, [0, 0, 0, 0])[0] / 1024,
                       "pss_mib": mem.get(n, [0, 0, 0, 0])[1] / 1024,
                       "pss_alone_mib": mem.get(n, [0, 0, 0, 0])[3] / 1024,
                       "processes": mem.get(n, [0, 0, 0, 0])[2]} for n in d}
            samples.append({"minute": (t - start) / 60, "cpu_pct": pct(cpu, span),
                            "wake_s": wake / span, "rss_mib": rss, "pss_mib": pss,
                            "pss_alone_mib": own,
                            "processes": per})
            parts = ", ".join(f"{n} {p['cpu_pct']:.3f} {p['wake_s']:.1f} {p['pss_alone_mib']:.0f}"
                              for n, p in sorted(per.items()))
            print(f"{(t - start) / 60:6.1f} {pct(cpu, span):7.3f} {wake / span:7.2f} "
                  f"{rss:8.1f} {pss:8.1f} {own:6.1f}  {parts}", flush=True)
            last, last_t = tot, t
        seconds = time.monotonic() - start
        tot = tree.totals()
        cpu = sum(v[0] for v in tot.values())
        wake = sum(v[1] for v in tot.values())
        requests = {}
        for e in server.call("GET", "/test/log"):
            key = f"{e.get('method', '?')} {e['path']}"
            requests[key] = requests.get(key, 0) + 1
        result = {"seconds": seconds, "cpu_s": cpu, "cpu_pct": pct(cpu, seconds),
                  "wake_s": wake / seconds, "goal_pct": GOAL,
                  "processes": {n: {"cpu_s": v[0], "cpu_pct": pct(v[0], seconds),
                                    "wake_s": v[1] / seconds} for n, v in tot.items()},
                  "requests_per_min": {k: n * 60 / seconds for k, n in sorted(requests.items())}}
        threads = {}
        for key, tasks in tree.tasks.items():
            name = tree.seen.get(key, ["gone"])[0]
            for first, last, comm in tasks.values():
                t = threads.setdefault(f"{name}/{comm}", [0])
                t[0] += last - first
        result["threads_wake_s"] = {k: v[0] / seconds for k, v in threads.items() if v[0]}
        print(f"\nwhole tree over {seconds / 60:.1f} min: CPU {cpu:.2f} s = {result['cpu_pct']:.3f} % "
              f"of one core (goal ≤ {GOAL} %), {result['wake_s']:.2f} wake-ups/s "
              f"(goal ≤ {WAKE_GOAL['tree']})")
        for n, v in sorted(result["processes"].items(), key=lambda kv: -kv[1]["cpu_s"]):
            goal = f" (goal ≤ {WAKE_GOAL[n]})" if n in WAKE_GOAL else ""
            print(f"  {n:<22} CPU {v['cpu_s']:7.2f} s {v['cpu_pct']:7.3f} %  {v['wake_s']:7.2f} wake-ups/s{goal}")
        print("wake-ups/s by thread: " + ", ".join(
            f"{k} {v:.2f}" for k, v in sorted(result["threads_wake_s"].items(), key=lambda kv: -kv[1])[:12]))
        if samples:
            first, lastm = samples[0], samples[-1]
            print(f"memory: RSS {first['rss_mib']:.1f} → {lastm['rss_mib']:.1f} MiB, "
                  f"PSS {first['pss_mib']:.1f} → {lastm['pss_mib']:.1f} MiB, "
                  f"PSS alone {first['pss_alone_mib']:.1f} → {lastm['pss_alone_mib']:.1f} MiB "
                  f"(max {max(s['pss_alone_mib'] for s in samples):.1f})")
        print("requests per minute to the server: " +
              ", ".join(f"{k} {v:.2f}" for k, v in result["requests_per_min"].items()))
    except KeyboardInterrupt:
        print("\ninterrupted", file=sys.stderr)
    finally:
        children.stop_all()
        shutil.rmtree(tmp, ignore_errors=True)
        if opts.json:
            with open(opts.json, "w") as f:
                json.dump({"samples": samples, "result": result}, f, indent=1)


if __name__ == "__main__":
    main()
