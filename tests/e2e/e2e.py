"""Runs the real orda-viza under Xvfb on a private session bus against server.py.

Each Session gets a fresh HOME (and XDG folders), its own X display, its own
session bus and, unless told otherwise, a demo server on a free loopback port
with its test interface switched on.
"""

import base64
import json
import os
import queue
import re
import signal
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.request

BINARY = os.environ.get("ORDA_BINARY", "")
ATSPI_TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_tool.py")
SOURCE = os.environ.get("ORDA_SOURCE", os.path.abspath(os.path.join(os.path.dirname(__file__), "../..")))
SERVER_DIR = os.path.join(SOURCE, "server")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, timeout=20.0, interval=0.1, what="condition"):
    end = time.monotonic() + timeout
    last = None
    while time.monotonic() < end:
        last = predicate()
        if last:
            return last
        time.sleep(interval)
    raise AssertionError("timed out waiting for %s (last: %r)" % (what, last))


def children(pid):
    """(pid, argv) of the processes whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            if ppid != pid:
                continue
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = [a.decode() for a in f.read().split(b"\0") if a]
        except (OSError, ValueError, IndexError):
            continue
        found.append((int(entry), argv))
    return found


def stop_process(proc, grace=5.0):
    """SIGTERM, then SIGKILL when it has not ended within `grace` seconds."""
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def _read_line_from(fd, timeout=10.0):
    """Reads one line a child writes to the pipe `fd` (Xvfb -displayfd, dbus --print-address)."""
    end = time.monotonic() + timeout
    data = b""
    os.set_blocking(fd, False)
    while time.monotonic() < end and not data.endswith(b"\n"):
        try:
            chunk = os.read(fd, 4096)
            if chunk:
                data += chunk
                continue
        except BlockingIOError:
            pass
        time.sleep(0.02)
    os.close(fd)
    return data.decode().strip()


class ChildLines:
    """A child whose standard output is read line by line on a thread of its own, so that
    a test can wait for a line while it serves its own bus. `parse` turns each line into
    what the queue holds (by default the line without its newline)."""

    def __init__(self, argv, env, parse=None, quiet=False):
        self.proc = subprocess.Popen(argv, env=env, text=True, bufsize=1, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL if quiet else None)
        self.lines = queue.Queue()
        parse = parse or (lambda line: line.rstrip("\n"))
        self.reader = threading.Thread(target=self._read, args=(parse,), daemon=True)
        self.reader.start()

    def _read(self, parse):
        for line in self.proc.stdout:
            self.lines.put(parse(line))

    def next(self, timeout):
        """The next line, or None when none came within `timeout` seconds."""
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def drain(self):
        """Every line that has come and not been taken yet."""
        taken = []
        while not self.lines.empty():
            taken.append(self.lines.get())
        return taken

    def write(self, text):
        self.proc.stdin.write(text)
        self.proc.stdin.flush()

    def stop(self, goodbye=None, grace=5.0):
        """Sends `goodbye` (if any) and closes its input, waits `grace` seconds for it to
        end, then stops it."""
        try:
            if goodbye:
                self.write(goodbye)
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(grace)
        except subprocess.TimeoutExpired:
            stop_process(self.proc)
        self.reader.join(timeout=5)
        self.proc.stdout.close()


class Server:
    """server.py on a free port, with the request log switched on."""

    def __init__(self, password="demo", directory=SERVER_DIR, port=None, env=None):
        self.port = port or free_port()
        self.base = "http://127.0.0.1:%d" % self.port
        e = dict(os.environ, ORDAZ_ADMIN_PASSWORD=password, ORDAZ_TEST="1")
        e.update(env or {})
        self.proc = subprocess.Popen(["python3", "server.py", str(self.port)], cwd=directory,
                                     env=e, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self._healthy, timeout=10, what="demo server")

    def _healthy(self):
        try:
            with urllib.request.urlopen(self.base + "/health", timeout=1) as r:
                return r.status == 200
        except OSError:
            return False

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=5) as r:
            text = r.read().decode()
            return json.loads(text) if text else None

    def log(self, path_prefix=None):
        entries = self.call("GET", "/test/log")
        if path_prefix:
            entries = [e for e in entries if e["path"].startswith(path_prefix)]
        return entries

    def scenario(self, **changes):
        return self.call("POST", "/test/scenario", changes)

    def agent_token(self, user, password):
        """A token the server issued, as connecting hands it to the agent: a made-up one is
        refused at the agent's first report, which then ends it."""
        credentials = base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
        req = urllib.request.Request(self.base + "/api/hub/x/zeitauswertung/agent/zeigen", data=b"{}",
                                     method="POST", headers={"Content-Type": "application/json",
                                                             "Authorization": "Basic " + credentials})
        with urllib.request.urlopen(req, timeout=5) as r:
            return json.load(r)["token"]

    def stop(self):
        stop_process(self.proc)


class Session:
    """A private desktop: X display, session bus, home folder."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="orda-e2e-")
        self.env = dict(os.environ)
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR",
                    "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "LANGUAGE", "LC_ALL",
                    "LC_MESSAGES"):
            self.env.pop(key, None)
        runtime = os.path.join(self.home, "run")
        os.makedirs(runtime, mode=0o700)
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=runtime, LANG="de_DE.UTF-8",
                        GDK_BACKEND="x11", NO_AT_BRIDGE="1", GTK_A11Y="none",
                        WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS="1",
                        LIBGL_ALWAYS_SOFTWARE="1")
        self.procs = []
        self.app = None
        self._start_x()
        self._start_bus()

    def _start_x(self):
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1400x1000x24",
                                 "-nolisten", "tcp"], pass_fds=(w,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        self.procs.append(xvfb)
        self.env["DISPLAY"] = ":" + _read_line_from(r)

    def _start_bus(self):
        r, w = os.pipe()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                "--print-address=%d" % w], pass_fds=(w,),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        self.procs.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = _read_line_from(r)

    binary = BINARY

    @property
    def config_dir(self):
        return os.path.join(self.home, ".orda-zeit")

    def write_config(self, **fields):
        os.makedirs(self.config_dir, mode=0o700, exist_ok=True)
        path = os.path.join(self.config_dir, "app.json")
        with open(path, "w") as f:
            json.dump(fields, f)
        os.chmod(path, 0o600)

    def hide_browsers(self):
        """Makes the session one without a web browser, whatever this machine has installed:
        every handler of http and https goes into the session's [Removed Associations]."""
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio
        schemes = ("x-scheme-handler/http", "x-scheme-handler/https")
        lines = ["[Removed Associations]"]
        for scheme in schemes:
            ids = sorted({a.get_id() for a in Gio.AppInfo.get_all_for_type(scheme) if a.get_id()})
            lines.append("%s=%s" % (scheme, "".join(i + ";" for i in ids)))
        config = os.path.join(self.home, ".config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("\n".join(lines) + "\n")
        for scheme in schemes:
            shown = subprocess.run(["gio", "mime", scheme], env=dict(self.env, LC_ALL="C"),
                                   capture_output=True, text=True, timeout=30).stdout
            assert "No default application" in shown, "a browser is left: " + shown

    def start_a11y(self):
        """Accessibility on: the session's own AT-SPI bus, which the toolkit's bridge of
        every program started from now on joins. Stopped (with the bus daemon it started)
        when the session closes."""
        for key in ("NO_AT_BRIDGE", "GTK_A11Y"):
            self.env.pop(key, None)
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    env=self.env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, start_new_session=True)
        self._a11y = launcher

        def address():
            r = self.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                          "/org/a11y/bus", "org.a11y.Bus.GetAddress"])
            found = re.search(r'string "([^"]+)"', r.stdout) if r.returncode == 0 else None
            return found.group(1) if found else None
        bus = wait_for(address, what="accessibility bus")
        # The registry up before any program starts: a toolkit bridge whose Embed has to wait
        # for the registry's activation may stay off the desktop for good.
        wait_for(lambda: self.run(["dbus-send", "--bus=" + bus, "--print-reply",
                                   "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                   "org.freedesktop.DBus.Peer.Ping"]).returncode == 0,
                 what="accessibility registry")

    def _stop_a11y(self):
        launcher = getattr(self, "_a11y", None)
        if launcher is None:
            return
        self._a11y = None
        try:
            os.killpg(launcher.pid, signal.SIGTERM)  # with its bus daemon and registry
        except ProcessLookupError:
            pass
        stop_process(launcher)

    def start_app(self, extra_env=None):
        env = dict(self.env)
        env.update(extra_env or {})
        self.app_log = open(os.path.join(self.home, "app.log"), "w")
        self.app = subprocess.Popen([BINARY], env=env, stdout=self.app_log,
                                    stderr=subprocess.STDOUT)
        return self.app

    def run(self, argv, **kw):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30, **kw)

    def atspi(self, *args):
        """atspi_tool.py in this session: the program's accessible objects as a screen reader
        sees them (start_a11y first)."""
        return self.run(["/usr/bin/python3", ATSPI_TOOL, *args])

    def shows(self, name, role=None):
        """Whether an object of this name (and role) shows, over AT-SPI."""
        return self.atspi("find", name, *([role] if role else [])).returncode == 0

    def press(self, name, role=None, timeout=30):
        """Presses the object of this name over AT-SPI, once it is there."""
        wait_for(lambda: self.atspi("press", name, *([role] if role else [])).returncode == 0,
                 timeout=timeout, what="pressing " + name)

    def sign_in_on_page(self, password):
        """Signs in on the demo page in the main window. The page may still be (re)loading:
        the link is followed until the login form shows."""
        def form():
            if self.shows("Passwort", "password text"):
                return True
            self.atspi("press", "Anmelden", "link")
            return False
        wait_for(form, timeout=30, what="login form")
        assert self.atspi("text", "Passwort", password, "password text").returncode == 0
        self.press("Anmelden", "push button")

    def screenshot(self, path):
        self.run(["import", "-window", "root", path])
        return path

    def stop_app(self):
        if self.app:
            stop_process(self.app, grace=10)

    def close(self):
        self.stop_app()
        self._stop_a11y()
        for p in reversed(self.procs):
            stop_process(p)
        if os.environ.get("ORDA_E2E_KEEP"):
            print("kept", self.home)
        else:
            shutil.rmtree(self.home, ignore_errors=True)
