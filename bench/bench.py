#!/usr/bin/env python3
"""Start-up time and memory of orda-viza, chromium --app and a bare WebKitGTK window.

Each run starts one program on the demo page of server/server.py and measures
  start-up  from launching the program until the server receives the page's DOMContentLoaded
            report (ORDAZ_TEST=1 makes the pages POST {"ereignis": "geladen"} to /test/seite);
  memory    PSS from /proc/PID/smaps_rollup, summed over the program's processes (its process
            tree and session), --settle seconds after that report.
Runs interleave the programs round by round. Each run has a fresh HOME, its own session bus;
all runs share one Xvfb. Python standard library only; see README.md.
"""

import argparse
import array
import collections
import json
import os
import queue
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import uuid

BENCH = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(BENCH)
WINDOW = (1280, 860)  # orda-viza's window size; the others get the same


class Failed(Exception):
    pass


# ------------------------------------------------------------------ processes


def proc_stat(pid):
    """(ppid, session) of a process, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            rest = f.read().rsplit(")", 1)[1].split()
        return int(rest[1]), int(rest[4])
    except (OSError, IndexError, ValueError):
        return None


def program_pids(root):
    """The root process, its descendants and whatever else stayed in its session
    (helpers that double-fork away from their parent)."""
    stats = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            s = proc_stat(int(name))
            if s:
                stats[int(name)] = s
    found = {root} if root in stats else set()
    for pid, (_, sid) in stats.items():
        if sid == root:  # started with start_new_session: session id == root pid
            found.add(pid)
    grew = True
    while grew:
        grew = False
        for pid, (ppid, _) in stats.items():
            if ppid in found and pid not in found:
                found.add(pid)
                grew = True
    return found


def rollup(pid):
    """(RSS kB, PSS kB) of a process from /proc/PID/smaps_rollup; zeros once it is gone."""
    rss = pss = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Rss:"):
                    rss = int(line.split()[1])
                elif line.startswith("Pss:"):
                    pss = int(line.split()[1])
    except OSError:
        pass
    return rss, pss


def pss_kb(pid):
    return rollup(pid)[1]


PFN_MASK = (1 << 55) - 1


def frames(pid, by_mapping=None):
    """Physical page frames this process has resident (needs root; else nothing); with a
    dict, also each mapping's frames under its path."""
    found = []
    try:
        with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/pagemap", "rb") as pagemap:
            for line in maps:
                fields = line.split()
                if fields[1].startswith("---") or fields[-1] == "[vsyscall]":
                    continue  # reserved address space, never resident
                start, end = (int(x, 16) // 4096 for x in fields[0].split("-"))
                pagemap.seek(start * 8)
                entries = array.array("Q")
                entries.frombytes(pagemap.read((end - start) * 8))
                mine = [e & PFN_MASK for e in entries if e >> 63]
                found.extend(mine)
                if by_mapping is not None:
                    name = fields[5] if len(fields) > 5 else "[anonymous]"
                    by_mapping.setdefault(name.split(" (deleted)")[0], []).extend(mine)
    except OSError:
        pass
    return [f for f in found if f]


def alone_by_mapping(root, path):
    """The UI process's PSS alone per mapping into a file, largest first."""
    mapped = {}
    count = collections.Counter(f for pid in program_pids(root)
                                for f in frames(pid, mapped if pid == root else None))
    rows = sorted(((sum(1.0 / count[f] for f in fs if f) * 4, name)
                   for name, fs in mapped.items()), reverse=True)
    with open(path, "w") as f:
        for kb, name in rows:
            f.write(f"{kb:9.0f}\t{name}\n")


def alone(pids):
    """PSS per process as if no process outside this set shared its pages: the program's
    own figure, whatever else happens to run on the machine (other WebKit programs lower
    the plain PSS of the libraries they share with it)."""
    per = {pid: frames(pid) for pid in pids}
    count = collections.Counter(f for fs in per.values() for f in fs)
    return {pid: sum(1.0 / count[f] for f in fs) * 4 for pid, fs in per.items()}


def label(pid, root):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            argv = [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
    except OSError:
        return "?"
    if len(argv) == 1 and " " in argv[0]:
        argv = argv[0].split(" ")  # chromium's helpers rewrite their command line into one string
    if not argv:
        return "?"
    if any(a.endswith("tracker.py") for a in argv):
        return "agent"
    name = os.path.basename(argv[0])
    kind = next((a[7:] for a in argv if a.startswith("--type=")), None)
    if kind:
        name += " " + kind
        sub = next((a[21:] for a in argv if a.startswith("--utility-sub-type=")), None)
        if sub:
            name += " (" + sub.rsplit(".", 1)[-1] + ")"
    return ("UI " if pid == root else "") + name


def cpu_seconds(root):
    """{process name: CPU seconds so far of its running threads} (schedstat counts
    nanoseconds; stat's ticks of 10 ms are too coarse for a start)"""
    spent = {}
    for pid in program_pids(root):
        ns = 0
        try:
            for task in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                    ns += int(f.read().split()[0])
        except (OSError, IndexError, ValueError):
            continue
        name = label(pid, root)
        spent[name] = spent.get(name, 0.0) + ns / 1e9
    return spent


def memory(root):
    """{process name: [PSS kB, PSS-alone kB]}"""
    pids = program_pids(root)
    own = alone(pids)
    split = {}
    for pid in pids:
        name = label(pid, root)
        v = split.setdefault(name, [0, 0])
        v[0] += pss_kb(pid)
        v[1] += own[pid]
    return split


def stop(root, grace=5.0):
    """SIGTERM to the program's group, then SIGKILL to whatever of it is left."""
    try:
        os.killpg(root, signal.SIGTERM)
    except ProcessLookupError:
        pass
    deadline = time.monotonic() + grace
    while time.monotonic() < deadline:
        if not any(proc_stat(p) for p in program_pids(root) - {root}) and reaped(root):
            return
        time.sleep(0.05)
    for pid in program_pids(root):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    try:
        os.killpg(root, signal.SIGKILL)
    except ProcessLookupError:
        pass
    reaped(root)


def reaped(pid):
    try:
        return os.waitpid(pid, os.WNOHANG)[0] == pid
    except ChildProcessError:
        return True


class Children:
    """Every process this bench started, each the leader of its own session, so that a
    Ctrl-C or an error still ends all of them."""

    def __init__(self):
        self.roots = []

    def start(self, argv, **kw):
        p = subprocess.Popen(argv, start_new_session=True, **kw)
        self.roots.append(p.pid)
        return p

    def stop(self, pid):
        stop(pid)
        if pid in self.roots:
            self.roots.remove(pid)

    def stop_all(self):
        for pid in reversed(self.roots[:]):
            self.stop(pid)


# ------------------------------------------------------------------ services


class Server:
    """server.py in test mode; its access log on stderr tells the moment a report arrives."""

    def __init__(self, children, python):
        env = dict(os.environ, ORDAZ_ADMIN_PASSWORD="demo", ORDAZ_TEST="1", ORDAZ_LOG="-")
        self.proc = children.start([python, "server.py", "0"], cwd=os.path.join(REPO, "server"),
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True, bufsize=1)
        line = self.proc.stdout.readline().strip()  # "Quellhof-Demo: http://127.0.0.1:PORT/app"
        if "http://" not in line:
            raise Failed(f"server.py did not start: {line or self.proc.stderr.read()}")
        self.app = line.split(" ", 1)[1]
        self.base = self.app.rsplit("/", 1)[0]
        self.reports = queue.Queue()
        threading.Thread(target=self._read_log, daemon=True).start()

    def _read_log(self):
        for line in self.proc.stderr:
            if " POST /test/seite " in line:
                self.reports.put(time.monotonic())

    def call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=5) as r:
            return json.load(r)

    def reset(self):
        self.call("POST", "/test/reset-log", {})
        while not self.reports.empty():
            self.reports.get_nowait()

    def wait_loaded(self, marker, proc, timeout):
        """Arrival time of the 'geladen' report of the page carrying this run's marker."""
        times = []
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failed(f"no DOMContentLoaded report within {timeout:.0f} s")
            try:
                times.append(self.reports.get(timeout=min(left, 0.5)))
            except queue.Empty:
                if proc.poll() is not None:
                    raise Failed(f"program ended with status {proc.returncode} before the load")
                continue
            seite = [e for e in self.call("GET", "/test/log") if e["path"] == "/test/seite"]
            for i, e in enumerate(seite[:len(times)]):
                referer = e.get("headers", {}).get("referer")
                if (e.get("json") or {}).get("ereignis") == "geladen" and \
                        (referer is None or marker in referer):
                    return times[i]


def start_xvfb(children):
    r, w = os.pipe()
    children.start(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24",
                    "-nolisten", "tcp", "-noreset"], pass_fds=(w,),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        number = f.readline().strip()
    if not number.isdigit():
        raise Failed("Xvfb did not start")
    return ":" + number


def start_bus(children, env):
    p = children.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                       env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = p.stdout.readline().strip()
    if not address:
        raise Failed("dbus-daemon did not start")
    start_a11y_bus(children, {**env, "DBUS_SESSION_BUS_ADDRESS": address})
    return p.pid, address


A11Y_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def start_a11y_bus(children, env):
    """The accessibility bus and its registry, running before the program as in a desktop
    session: else the first program to ask starts them within its measured start (the
    registry's start held a web process for 0.5 s in some runs), and a program that finds
    the display's stale AT_SPI_BUS of an earlier run skips them. End with the session bus."""
    runtime = env.get("XDG_RUNTIME_DIR")
    if not runtime or not os.path.exists(A11Y_LAUNCHER):
        return
    children.start([A11Y_LAUNCHER, "--launch-immediately"], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    folder = os.path.join(runtime, "at-spi")
    deadline = time.monotonic() + 5
    while not (os.path.isdir(folder) and any(n.startswith("bus") for n in os.listdir(folder))):
        if time.monotonic() > deadline:
            raise Failed("the accessibility bus did not start")
        time.sleep(0.01)
    time.sleep(0.05)  # the address goes onto the display just after the socket exists
    reply = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus",
                            "--object-path", "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"],
                           env=env, capture_output=True, text=True, timeout=10)
    address = reply.stdout.strip().removeprefix("('").removesuffix("',)")
    if reply.returncode or not address:
        raise Failed(f"no accessibility bus address: {reply.stderr.strip()}")
    # A call to the registry starts it (bus activation) and returns once it runs.
    ping = subprocess.run(["gdbus", "call", "--address", address, "--dest",
                           "org.a11y.atspi.Registry", "--object-path", "/org/a11y/atspi/registry",
                           "--method", "org.freedesktop.DBus.Peer.Ping"],
                          env=env, capture_output=True, text=True, timeout=10)
    if ping.returncode:
        raise Failed(f"the accessibility registry did not start: {ping.stderr.strip()}")


# ------------------------------------------------------------------ programs


class Program:
    def __init__(self, name, kind, args=(), env=None, exe=None):
        self.name, self.kind, self.args, self.env = name, kind, list(args), dict(env or {})
        self.exe = exe  # another orda-viza build (--build); else the options' program

    def settings(self):
        return " ".join([*(f"{k}={v}" for k, v in self.env.items()), *self.args]) or "defaults"

    def command(self, url, home, opts):
        if self.kind == "orda-viza":
            folder = os.path.join(home, ".orda-zeit")
            os.makedirs(folder)
            with open(os.path.join(folder, "app.json"), "w") as f:
                json.dump({"url": url, "user": "", "password": ""}, f)
            if opts.agent_elsewhere:
                # The agent's user service: "an agent already runs", so the setup window
                # stays closed, as on every day after the first.
                unit = os.path.join(home, ".config", "systemd", "user")
                os.makedirs(unit, exist_ok=True)
                open(os.path.join(unit, "de.tannvolk.vada.service"), "w").close()
            return [self.exe or opts.orda_viza, *self.args]
        if self.kind == "chromium":
            flags = [f"--app={url}", f"--user-data-dir={home}/chromium-profile",
                     "--no-first-run", "--no-default-browser-check",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-quic", f"--window-size={WINDOW[0]},{WINDOW[1]}"]
            if os.geteuid() == 0:
                flags.append("--no-sandbox")  # chromium refuses to start as root without it
            return [opts.chromium, *flags, *self.args]
        return [opts.bare, *self.args, url]


def split_settings(text):
    """'VAR=value --flag' -> ({VAR: value}, [--flag]): upper-case assignments go to the
    environment, the rest are arguments."""
    env, args = {}, []
    for token in shlex.split(text):
        key, eq, value = token.partition("=")
        if eq and key.isupper() and not key.startswith("-"):
            env[key] = value
        else:
            args.append(token)
    return env, args


def fresh_home(run_dir, display):
    """(HOME, environment) of one run: a fresh home with its XDG folders below run_dir, the
    caller's environment without its session's XDG, D-Bus and Wayland settings."""
    home = os.path.join(run_dir, "home")
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "WAYLAND"))}
    env.update(HOME=home, DISPLAY=display, XDG_CONFIG_HOME=f"{home}/.config",
               XDG_DATA_HOME=f"{home}/.local/share", XDG_CACHE_HOME=f"{home}/.cache",
               XDG_RUNTIME_DIR=f"{run_dir}/runtime")
    for d in (env["XDG_CONFIG_HOME"], env["XDG_DATA_HOME"], env["XDG_CACHE_HOME"]):
        os.makedirs(d)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    return home, env


def run_once(prog, server, display, children, tmp, opts, shot=None, mappings=None):
    # No ':' in the path: D-Bus addresses of sockets below it could not name them.
    run_dir = tempfile.mkdtemp(prefix=prog.name.replace("/", "_").replace(":", "_") + "-", dir=tmp)
    home, env = fresh_home(run_dir, display)
    if opts.language:
        env["LANGUAGE"] = opts.language
    if prog.kind != "chromium":
        env.update(opts.webkit_env)
    env.update(prog.env)
    bus, env["DBUS_SESSION_BUS_ADDRESS"] = start_bus(children, env)
    marker = uuid.uuid4().hex[:12]
    url = f"{server.app}?lauf={marker}"
    out = open(os.path.join(run_dir, "output.txt"), "w")
    proc = None
    try:
        argv = prog.command(url, home, opts)
        server.reset()
        t0 = time.monotonic()
        proc = children.start(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.STDOUT)
        startup = server.wait_loaded(marker, proc, opts.timeout) - t0
        cpu = cpu_seconds(proc.pid)
        time.sleep(opts.settle)
        if proc.poll() is not None:
            raise Failed(f"program ended with status {proc.returncode} after the load")
        split = memory(proc.pid)
        if mappings:
            alone_by_mapping(proc.pid, mappings)
        if shot:
            subprocess.run(["import", "-window", "root", shot], env=env, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return startup, split, cpu
    except Failed as e:
        out.flush()
        with open(out.name, errors="replace") as f:
            tail = f.read()[-1500:]
        raise Failed(f"{e}\n--- output of {' '.join(argv[:1])} (last lines) ---\n{tail}") from None
    finally:
        if proc:
            children.stop(proc.pid)
        children.stop(bus)
        out.close()
        shutil.rmtree(run_dir, ignore_errors=True)


# ------------------------------------------------------------------ report


def mib(kb):
    return kb / 1024.0


def total(split, i):
    """Sum over the processes: i=0 PSS, i=1 PSS as if alone; MiB."""
    return mib(sum(v[i] for v in split.values()))


def summary(values, digits):
    if not values:
        return "-"
    return (f"{statistics.median(values):.{digits}f} "
            f"[{min(values):.{digits}f}-{max(values):.{digits}f}]")


def report(programs, results, failures, opts):
    print(f"\n{opts.rounds} rounds; memory {opts.settle:g} s after DOMContentLoaded; "
          f"{len(os.sched_getaffinity(0))} CPUs")
    print(f"{'program':<22} {'runs':>4}  {'start-up s':<22} {'PSS MiB':<16} {'PSS alone MiB':<16}")
    med = {}
    for p in programs:
        rs = results[p.name]
        times = [t for t, _, _ in rs]
        pss = [total(s, 0) for _, s, _ in rs]
        own = [total(s, 1) for _, s, _ in rs]
        if rs:
            med[p.name] = [statistics.median(x) for x in (times, pss, own)]
        print(f"{p.name:<22} {len(rs):>4}  {summary(times, 3):<22} {summary(pss, 0):<16} "
              f"{summary(own, 0):<16}" + (f" ({failures[p.name]} failed)" if failures[p.name] else ""))
    if "orda-viza" in med:
        for other in med:
            if other != "orda-viza":
                a, b = med["orda-viza"], med[other]
                print(f"orda-viza / {other:<16}  start-up {a[0] / b[0]:.2f}   PSS {a[1] / b[1]:.2f}"
                      f"   PSS alone {a[2] / b[2]:.2f}")
    print("\nPSS per process, median MiB (PSS alone in brackets)")
    for p in programs:
        rs = results[p.name]
        names = sorted({n for _, s, _ in rs for n in s}, key=lambda n: (not n.startswith("UI"), n))
        parts = []
        for n in names:
            pss, own = (statistics.median([mib(s.get(n, (0, 0))[i]) for _, s, _ in rs])
                        for i in (0, 1))
            parts.append(f"{n} {pss:.0f} ({own:.1f})")
        if parts:
            print(f"  {p.name}: " + ", ".join(parts))
    print("\nCPU seconds until the page's DOMContentLoaded arrived, median per process")
    for p in programs:
        rs = results[p.name]
        names = sorted({n for _, _, c in rs for n in c}, key=lambda n: (not n.startswith("UI"), n))
        parts = [f"{n} {statistics.median([c.get(n, 0.0) for _, _, c in rs]):.3f}" for n in names]
        if parts:
            total_cpu = statistics.median([sum(c.values()) for _, _, c in rs])
            print(f"  {p.name}: all {total_cpu:.3f}; " + ", ".join(parts))
    print(f"\nsettings (LANGUAGE={opts.language or os.environ.get('LANGUAGE', '')})")
    for p in programs:
        env = {**(opts.webkit_env if p.kind != "chromium" else {}), **p.env}
        print(f"  {p.name}: {Program(p.name, p.kind, p.args, env).settings()}")


# ------------------------------------------------------------------ main


def interrupted(signum, frame):
    raise KeyboardInterrupt

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--programs", default="orda-viza,chromium,bare",
                    help="comma-separated subset of orda-viza, chromium, bare")
    ap.add_argument("--bare-args", default="",
                    help="flags and VAR=value for the bare window (default: orda-viza's settings)")
    ap.add_argument("--variant", action="append", default=[], metavar="LABEL=SETTINGS",
                    help="another bare window, e.g. 'no-dmabuf=WEBKIT_DISABLE_DMABUF_RENDERER=1 "
                         "--hw=never' (repeatable)")
    ap.add_argument("--build", action="append", default=[], metavar="LABEL=PATH",
                    help="another orda-viza binary, e.g. 'before=/tmp/old/build/orda-viza', "
                         "for a before/after in one run (repeatable)")
    ap.add_argument("--agent-elsewhere", action="store_true",
                    help="orda-viza finds its agent installed as a user service: no setup window "
                         "(by default a first launch: no agent, the setup window opens)")
    ap.add_argument("--webkit-env", action="append", default=[], metavar="VAR=value",
                    help="environment for orda-viza and every bare window (repeatable)")
    ap.add_argument("--language", default="de",
                    help="LANGUAGE of every program: orda-viza speaks German under a C locale, "
                         "the others English, which loads fewer catalogues ('' keeps the caller's)")
    ap.add_argument("--settle", type=float, default=5.0, help="seconds between load and memory")
    ap.add_argument("--timeout", type=float, default=30.0, help="seconds to wait for the load")
    ap.add_argument("--health-delay", type=float, default=0.0,
                    help="seconds the server waits before answering /health (a distant server)")
    ap.add_argument("--cpus", type=int, default=0, help="pin everything to the first N CPUs")
    ap.add_argument("--screenshots", metavar="DIR", help="screenshot of each program, round 1")
    ap.add_argument("--mappings", metavar="DIR",
                    help="the UI process's PSS alone by mapping, each program's round 1")
    ap.add_argument("-v", "--verbose", action="store_true", help="PSS per process of each run")
    ap.add_argument("--orda-viza", default=os.path.join(REPO, "build", "orda-viza"))
    ap.add_argument("--bare", default=os.path.join(BENCH, "build", "bare_webkit"))
    ap.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    opts = ap.parse_args()
    if not 1 <= opts.rounds <= 100:
        ap.error("--rounds must be 1..100")
    opts.webkit_env = dict(kv.split("=", 1) for kv in opts.webkit_env)

    programs = []
    for name in opts.programs.split(","):
        name = name.strip()
        if name == "bare":
            env, args = split_settings(opts.bare_args)
            programs.append(Program("bare", "bare", args, env))
        elif name in ("orda-viza", "chromium"):
            programs.append(Program(name, name))
        elif name:
            ap.error(f"unknown program {name}")
    for v in opts.variant:
        label_, _, settings = v.partition("=")
        env, args = split_settings(settings)
        programs.append(Program("bare:" + label_, "bare", args, env))
    for b in opts.build:
        label_, _, path = b.partition("=")
        programs.append(Program("orda-viza:" + label_, "orda-viza", exe=os.path.abspath(path)))
    for p in programs[:]:
        exe = p.exe or {"orda-viza": opts.orda_viza, "chromium": opts.chromium,
                        "bare": opts.bare}[p.kind]
        if not (shutil.which(exe) or os.access(exe, os.X_OK)):
            print(f"skipping {p.name}: {exe} not found", file=sys.stderr)
            programs.remove(p)
    if not programs:
        sys.exit("nothing to run")
    if opts.cpus:
        os.sched_setaffinity(0, set(sorted(os.sched_getaffinity(0))[:opts.cpus]))
    for folder in (opts.screenshots, opts.mappings):
        if folder:
            os.makedirs(folder, exist_ok=True)

    # SIGTERM ends the bench like Ctrl-C does: through the cleanup below.
    signal.signal(signal.SIGTERM, interrupted)
    children = Children()
    tmp = tempfile.mkdtemp(prefix="orda-bench-")
    results = {p.name: [] for p in programs}
    failures = {p.name: 0 for p in programs}
    try:
        display = start_xvfb(children)
        server = Server(children, sys.executable)
        if opts.health_delay:
            server.call("POST", "/test/scenario", {"delay": {"/health": opts.health_delay}})
        print(f"page {server.app} on display {display}", flush=True)
        for r in range(1, opts.rounds + 1):
            for p in programs:
                shot = (os.path.join(opts.screenshots, p.name.replace(":", "_") + ".png")
                        if opts.screenshots and r == 1 else None)
                mappings = (os.path.join(opts.mappings, p.name.replace(":", "_") + ".txt")
                         if opts.mappings and r == 1 else None)
                try:
                    t, split, cpu = run_once(p, server, display, children, tmp, opts, shot, mappings)
                except Failed as e:
                    failures[p.name] += 1
                    print(f"round {r} {p.name}: FAILED: {e}", flush=True)
                    continue
                results[p.name].append((t, split, cpu))
                print(f"round {r} {p.name:<22} start-up {t:.3f} s  PSS {total(split, 0):.0f} MiB"
                      f"  alone {total(split, 1):.0f} MiB", flush=True)
                if opts.verbose:
                    print("    " + ", ".join(f"{n} {mib(v[0]):.0f} ({mib(v[1]):.0f})"
                                           for n, v in sorted(split.items())))
    except KeyboardInterrupt:
        print("\ninterrupted", file=sys.stderr)
    finally:
        children.stop_all()
        shutil.rmtree(tmp, ignore_errors=True)
    report(programs, results, failures, opts)


if __name__ == "__main__":
    main()
