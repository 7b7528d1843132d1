"""Headless Wayland compositors for the agent tests, each on a private session bus and
with a fresh home: GNOME Shell, KWin and sway (which refuses root, so it runs as a user of
its own that the tests create). `skip_reason()` says why one cannot run here."""

import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request
import base64

from e2e import ATSPI_TOOL, BINARY, SOURCE, _read_line_from, stop_process, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
AGENT = os.path.join(SOURCE, "resources", "agent")
WINDOW = os.path.join(HERE, "wayland_window.py")
SYSTEM_PYTHON = "/usr/bin/python3"  # has GTK's bindings for the test windows
TEST_USER = "orda-wayland"


def gtk_python():
    done = subprocess.run([SYSTEM_PYTHON, "-c", "import gi; gi.require_version('Gtk', '3.0'); "
                           "from gi.repository import Gtk"], capture_output=True)
    return done.returncode == 0


def test_user():
    """(uid, gid) of the unprivileged user for compositors that refuse root, made when
    missing; None when that is not possible."""
    if os.getuid() != 0:
        return os.getuid(), os.getgid()
    try:
        entry = pwd.getpwnam(TEST_USER)
    except KeyError:
        if subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                           TEST_USER], capture_output=True).returncode != 0:
            return None
        entry = pwd.getpwnam(TEST_USER)
    return entry.pw_uid, entry.pw_gid


class Compositor:
    name = "?"
    as_user = False  # run as the test user instead of root

    def __init__(self):
        self.procs = []
        self.owner = test_user() if self.as_user else (os.getuid(), os.getgid())
        self.home = tempfile.mkdtemp(prefix="orda-wl-")
        os.chmod(self.home, 0o711)
        runtime = os.path.join(self.home, "run")
        os.makedirs(runtime, mode=0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if k in ("PATH", "LANG", "TERM", "ORDA_SOURCE")}
        self.env.update(HOME=self.home, XDG_RUNTIME_DIR=runtime, LANG="de_DE.UTF-8",
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                        XDG_SESSION_TYPE="wayland", LIBGL_ALWAYS_SOFTWARE="1", NO_AT_BRIDGE="1",
                        PYTHONDONTWRITEBYTECODE="1")
        os.makedirs(self.env["XDG_CONFIG_HOME"])
        os.makedirs(self.env["XDG_DATA_HOME"])
        for root, dirs, files in os.walk(self.home):
            for each in [root] + [os.path.join(root, f) for f in files]:
                os.chown(each, *self.owner)
        self._start_bus()

    def popen(self, argv, env=None, **kw):
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.DEVNULL)
        kw.setdefault("stdin", subprocess.DEVNULL)
        if self.owner != (os.getuid(), os.getgid()):
            kw.update(user=self.owner[0], group=self.owner[1], extra_groups=[])
        proc = subprocess.Popen(argv, env=dict(self.env, **(env or {})), cwd=self.home, **kw)
        self.procs.append(proc)
        return proc

    def run(self, argv, timeout=60, env=None):
        kw = {}
        if self.owner != (os.getuid(), os.getgid()):
            kw.update(user=self.owner[0], group=self.owner[1], extra_groups=[])
        return subprocess.run(argv, env=dict(self.env, **(env or {})), cwd=self.home,
                              capture_output=True, text=True, timeout=timeout, **kw)

    def _start_bus(self):
        r, w = os.pipe()
        self.popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=%d" % w],
                   pass_fds=(w,))
        os.close(w)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = _read_line_from(r)

    def _wait_socket(self, timeout=30):
        runtime = self.env["XDG_RUNTIME_DIR"]

        def found():
            for proc in self.procs:
                if proc.poll() is not None:
                    raise AssertionError("%s ended early (%s)" % (self.name, proc.args[0]))
            names = sorted(n for n in os.listdir(runtime) if n.startswith("wayland-") and not n.endswith(".lock"))
            return names[0] if names else None

        self.env["WAYLAND_DISPLAY"] = wait_for(found, timeout=timeout, what=self.name + "'s socket")

    def window(self, app_id):
        """A GTK window with this app id; it takes the focus as it appears."""
        return self.popen([SYSTEM_PYTHON, WINDOW, app_id], env={"GDK_BACKEND": "wayland"})

    def sicht(self, *args):
        """The probe's answer (python3 agent/sicht [einrichten])."""
        done = self.run([SYSTEM_PYTHON, os.path.join(AGENT, "sicht")] + list(args), timeout=60)
        assert done.returncode == 0, done.stderr
        return json.loads(done.stdout)

    def agent(self, server, password):
        """The real agent (tracker.py run), reporting every second to `server`."""
        request = urllib.request.Request(server.base + "/api/hub/x/zeitauswertung/agent/zeigen",
                                         data=b"{}", method="POST", headers={
                                             "Content-Type": "application/json",
                                             "Authorization": "Basic " + base64.b64encode(
                                                 ("admin:" + password).encode()).decode()})
        with urllib.request.urlopen(request, timeout=10) as r:
            token = json.loads(r.read())["token"]
        folder = os.path.join(self.home, ".orda-zeit")
        os.makedirs(folder, mode=0o700, exist_ok=True)
        config = os.path.join(folder, "config.json")
        with open(config, "w") as f:
            json.dump({"server": server.base, "token": token}, f)
        os.chmod(config, 0o600)
        for each in (folder, config):
            os.chown(each, *self.owner)
        self.agent_log = os.path.join(self.home, "agent.log")
        with open(self.agent_log, "w") as log:
            os.chown(self.agent_log, *self.owner)
            return self.popen([SYSTEM_PYTHON, os.path.join(AGENT, "tracker.py"), "run"],
                              env={"ORDAZ_CONFIG": config, "ORDAZ_TAKT": "1"}, stdout=log, stderr=log)

    def start_a11y(self):
        """The session's own AT-SPI bus, for reading the program's windows as a screen reader."""
        self.popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        wait_for(lambda: "unix:" in self.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus",
                                              "--object-path", "/org/a11y/bus", "--method",
                                              "org.a11y.Bus.GetAddress"]).stdout,
                 what="accessibility bus")
        self.env.pop("NO_AT_BRIDGE", None)
        return self

    def start_app(self):
        """The real program as a Wayland client of this compositor."""
        self.app_log = os.path.join(self.home, "app.log")
        with open(self.app_log, "w") as log:
            os.chown(self.app_log, *self.owner)
            # ORDAZ_PROBE: agents of other tests on this machine are not this session's.
            self.app = self.popen([BINARY], env={"GDK_BACKEND": "wayland", "ORDAZ_PROBE": "1",
                                                 "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"},
                                  stdout=log, stderr=log)
        return self.app

    def stop_app(self):
        stop_process(self.app, grace=10)
        self.procs.remove(self.app)

    def shows(self, name, role=None):
        return self.run([SYSTEM_PYTHON, ATSPI_TOOL, "find", name] + ([role] if role else [])).returncode == 0

    def press(self, name, role=None):
        wait_for(lambda: self.run([SYSTEM_PYTHON, ATSPI_TOOL, "press", name] + ([role] if role else [])).returncode == 0,
                 timeout=30, what="pressing " + name)

    def stop_agent(self, proc):
        stop_process(proc)

    def close(self):
        for proc in reversed(self.procs):
            stop_process(proc)
        shutil.rmtree(self.home, ignore_errors=True)


def reports(server):
    """The agent's reports the server received, oldest first."""
    return [json.loads(e["body"]) for e in server.log("/api/agent/bericht") if e.get("body")]


class Sway(Compositor):
    name = "sway"
    as_user = True

    @staticmethod
    def skip_reason():
        if not shutil.which("sway"):
            return "sway is not installed (scripts/install-deps.sh wayland)"
        if os.getuid() == 0 and not shutil.which("useradd"):
            return "sway refuses root and there is no useradd to make a user"
        if test_user() is None:
            return "sway refuses root and the user %s could not be made" % TEST_USER
        return None

    def start(self):
        config = os.path.join(self.home, "sway.conf")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution 1280x800\n")
        self.popen(["sway", "--config", config],
                   env={"WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
                        "WLR_RENDERER": "pixman", "XDG_CURRENT_DESKTOP": "sway"})
        self._wait_socket()
        return self


class KWin(Compositor):
    name = "kwin_wayland"

    @staticmethod
    def skip_reason():
        if not shutil.which("kwin_wayland"):
            return "kwin_wayland is not installed (package kwin-wayland)"
        return None

    def start(self):
        # The installed binary carries a file capability, which a container without that
        # capability refuses to start; a copy without it runs the same (it must keep its name).
        folder = os.path.join(self.home, "bin")
        os.makedirs(folder)
        binary = os.path.join(folder, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), binary)
        self.popen([binary, "--virtual", "--no-lockscreen", "--width", "1280", "--height", "800",
                    "--socket", "wayland-orda"],
                   env={"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true", "QT_QPA_PLATFORM": "offscreen"})
        self._wait_socket()
        wait_for(lambda: "true" in self.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                              "--object-path", "/org/freedesktop/DBus", "--method",
                                              "org.freedesktop.DBus.NameHasOwner", "org.kde.KWin"]).stdout,
                 timeout=30, what="KWin on the bus")
        return self


class Weston(Compositor):
    """A compositor that offers none of the ways in: the agent can only say so."""
    name = "weston"

    @staticmethod
    def skip_reason():
        return None if shutil.which("weston") else "weston is not installed (scripts/install-deps.sh wayland)"

    def start(self):
        self.popen(["weston", "--backend=headless-backend.so", "--socket=wayland-orda", "--width=1280",
                    "--height=800", "--idle-time=0"])
        self._wait_socket()
        return self


class Gnome(Compositor):
    name = "gnome-shell"

    @staticmethod
    def skip_reason():
        if not shutil.which("gnome-shell"):
            return "gnome-shell is not installed (scripts/install-deps.sh wayland)"
        return None

    def start(self):
        if "DBUS_SYSTEM_BUS_ADDRESS" not in self.env:
            # The shell looks for logind on the system bus and stops when there is no bus at
            # all; an empty private one is enough.
            r, w = os.pipe()
            self.popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=%d" % w],
                       pass_fds=(w,))
            os.close(w)
            self.env["DBUS_SYSTEM_BUS_ADDRESS"] = _read_line_from(r)
        self.shell = self.popen(["gnome-shell", "--wayland", "--headless", "--no-x11",
                                 "--virtual-monitor", "1280x800", "--wayland-display", "wayland-orda"],
                                env={"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_DESKTOP": "gnome"})
        self._wait_socket(timeout=60)
        wait_for(lambda: "(true,)" in self.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
             "org.gnome.Shell"]).stdout, timeout=60, what="GNOME Shell on the bus")
        return self

    def with_test_extension(self):
        """Installs and enables the tests' own extension, which leaves the start overview."""
        uuid = "orda-test@tannvolk.de"
        target = os.path.join(self.env["XDG_DATA_HOME"], "gnome-shell", "extensions", uuid)
        shutil.copytree(os.path.join(HERE, "gnome-test-extension"), target)
        for root, dirs, files in os.walk(os.path.join(self.env["XDG_DATA_HOME"], "gnome-shell")):
            for each in [root] + [os.path.join(root, f) for f in files]:
                os.chown(each, *self.owner)
        done = self.run(["gsettings", "set", "org.gnome.shell", "enabled-extensions", "['%s']" % uuid])
        assert done.returncode == 0, done.stderr
        return self

    def restart(self):
        """The next login: the shell starts again and reads the user's extensions."""
        stop_process(self.shell)
        self.procs.remove(self.shell)
        self.env.pop("WAYLAND_DISPLAY", None)
        wait_for(lambda: not os.path.exists(os.path.join(self.env["XDG_RUNTIME_DIR"], "wayland-orda")),
                 timeout=20, what="the old socket gone")
        return self.start()
