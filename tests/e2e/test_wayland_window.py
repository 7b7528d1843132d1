"""The main window on real Wayland compositors, headless, on a private session bus: its
first frame fits a 1280x800 screen, a click on the tray item brings it to the front when
another program has the focus (sway and KWin without a host token, as from waybar; GNOME
with a token its shell made, as a tray extension passes on), and a host's activation
token is spent once.

Each compositor is skipped, with the reason, when it is not installed or cannot start
here. sway refuses to run as root: as root the test runs it as the user "ordaview",
created when missing. kwin_wayland carries a file capability that containers may refuse
to honour; it then runs from a copy without it."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from e2e import Server, Session, stop_process, wait_for
from tray_host import TrayHost

WIDTH, HEIGHT = 1280, 800
SYSTEM_PYTHON = "/usr/bin/python3"
COMPOSITOR_USER = "ordaview"

# Another program that takes the focus, as the user's editor would.
OTHER = r"""
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
w = Gtk.Window(title="Anderes Programm")
w.set_default_size(400, 300)
w.connect("destroy", Gtk.main_quit)
w.show_all()
Gtk.main()
"""


def compositor_user():
    """The user a compositor that refuses root runs as (None: this one)."""
    if os.geteuid() != 0:
        return None
    if subprocess.run(["id", COMPOSITOR_USER], capture_output=True).returncode != 0:
        made = subprocess.run(["useradd", "--create-home", COMPOSITOR_USER], capture_output=True)
        if made.returncode != 0:
            raise unittest.SkipTest("cannot create a user for the compositor: %s" % made.stderr)
    return COMPOSITOR_USER


class Compositor:
    """One headless compositor with its own runtime folder."""

    name = None
    # Whether a window mapped anew gets the focus (GNOME shows "is ready" instead and
    # needs a token), and whether a token the compositor made brings a shown one to the
    # front (none can be had headless from sway and KWin without input devices).
    raises_without_token = True
    raises_with_token = True

    def __init__(self, session):
        self.session = session
        self.run_dir = tempfile.mkdtemp(prefix="orda-wl-")
        os.chmod(self.run_dir, 0o755)
        self.log_path = os.path.join(self.run_dir, "compositor.log")
        self.proc = None

    def log_file(self):
        self._log = open(self.log_path, "w")
        return self._log

    def socket(self):
        return os.path.join(self.run_dir, "wayland-orda")

    def stop(self):
        if os.environ.get("ORDA_E2E_KEEP"):
            print("compositor log", self.log()[-3000:])
        if self.proc:
            try:
                os.killpg(self.proc.pid, 15)
            except ProcessLookupError:
                pass
            stop_process(self.proc)
        if getattr(self, "_log", None):
            self._log.close()
        shutil.rmtree(self.run_dir, ignore_errors=True)

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def windows(self):
        """[{"title", "x", "y", "width", "height", "active"}] of the toplevels."""
        raise NotImplementedError

    def token(self):
        """A token the compositor itself made, as a host on it would pass on (None: none
        to be had here without input devices)."""
        return None

    def window(self, title):
        found = [w for w in self.windows() if w["title"] == title]
        return found[0] if found else None


class Sway(Compositor):
    name = "sway"

    def start(self):
        if not shutil.which("sway"):
            raise unittest.SkipTest("sway is not installed")
        user = compositor_user()
        if user:
            shutil.chown(self.run_dir, user)
        os.chmod(self.run_dir, 0o700)
        config = os.path.join(self.run_dir, "sway.conf")
        with open(config, "w") as f:
            # Floating, so the program's own size counts, as on a stacking desktop.
            f.write("output HEADLESS-1 resolution %dx%d\nxwayland disable\n"
                    "for_window [app_id=\"de.tannvolk.OrdaViza\"] floating enable\n" % (WIDTH, HEIGHT))
        env = "XDG_RUNTIME_DIR=%s WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman" % self.run_dir
        command = "export %s; exec sway -d -c %s" % (env, config)
        argv = ["su", user, "-c", command] if user else ["sh", "-c", command]
        self.proc = subprocess.Popen(argv, stdout=self.log_file(), stderr=subprocess.STDOUT,
                                     start_new_session=True)
        wait_for(lambda: os.path.exists(os.path.join(self.run_dir, "wayland-1")) or self.proc.poll() is not None,
                 timeout=20, what="sway socket")
        if self.proc.poll() is not None:
            raise unittest.SkipTest("sway does not start here: " + self.log()[-500:])
        self.ipc = wait_for(lambda: [os.path.join(self.run_dir, f) for f in os.listdir(self.run_dir)
                                     if f.startswith("sway-ipc")], what="sway ipc")[0]
        return os.path.join(self.run_dir, "wayland-1")

    def msg(self, *args):
        return subprocess.run(["swaymsg", "-s", self.ipc, *args], capture_output=True, text=True,
                              timeout=10).stdout

    def windows(self):
        out = []

        def walk(node):
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                r = node["rect"]
                out.append({"title": node.get("name"), "x": r["x"], "y": r["y"],
                            "width": r["width"], "height": r["height"],
                            "active": bool(node.get("focused"))})
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(self.msg("-t", "get_tree")))
        return out

    def focus(self, title):
        self.msg('[title="%s"] focus' % title)


class KWin(Compositor):
    name = "kwin"

    def start(self):
        binary = shutil.which("kwin_wayland")
        if not binary:
            raise unittest.SkipTest("kwin_wayland is not installed")
        try:
            runs = subprocess.run([binary, "--version"], capture_output=True).returncode == 0
        except PermissionError:
            runs = False
        if not runs:
            # The file capability is refused here: a copy of the same name has none.
            copy = os.path.join(self.run_dir, "bin")
            os.makedirs(copy)
            binary = shutil.copy(binary, os.path.join(copy, "kwin_wayland"))
        env = dict(self.session.env, XDG_RUNTIME_DIR=self.run_dir, QT_QPA_PLATFORM="wayland-org.kde.kwin.qpa",
                   QT_LOGGING_RULES="kwin_scripting=true;js=true")
        env.pop("DISPLAY", None)
        os.chmod(self.run_dir, 0o700)
        self.proc = subprocess.Popen([binary, "--virtual", "--width", str(WIDTH), "--height", str(HEIGHT),
                                      "--socket", "wayland-orda", "--no-lockscreen", "--no-global-shortcuts"],
                                     env=env, stdout=self.log_file(), stderr=subprocess.STDOUT,
                                     start_new_session=True)
        wait_for(lambda: os.path.exists(self.socket()) or self.proc.poll() is not None,
                 timeout=30, what="kwin socket")
        if self.proc.poll() is not None:
            raise unittest.SkipTest("kwin_wayland does not start here: " + self.log()[-500:])
        wait_for(lambda: self.session.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                                           "/Scripting", "org.freedesktop.DBus.Peer.Ping"]).returncode == 0,
                 timeout=30, what="kwin scripting")
        self.scripts = 0
        return self.socket()

    def windows(self):
        # A KWin script reads the frames; print() ends up in the compositor's log.
        mark = "ORDA%d" % (self.scripts + 1)
        code = ("workspace.clientList().forEach(function (c) { if (!c.normalWindow && !c.dialog) return;"
                    " var g = c.frameGeometry; print('%s ' + JSON.stringify({title: c.caption, x: g.x,"
                    " y: g.y, width: g.width, height: g.height, active: c.active})); });"
                    " print('%s END');" % (mark, mark))
        self.script(code)
        wait_for(lambda: mark + " END" in self.log(), timeout=20, what="kwin script output")
        found = re.findall(mark + r" (\{.*\})", self.log())
        self.session.run(["dbus-send", "--session", "--dest=org.kde.KWin", "/Scripting",
                          "org.kde.kwin.Scripting.unloadScript", "string:orda%d" % self.scripts])
        return [json.loads(line) for line in found]

    def focus(self, title):
        self.script("workspace.clientList().forEach(function (c) {"
                    " if (c.caption == %s) workspace.activeClient = c; });" % json.dumps(title))

    def script(self, code):
        self.scripts += 1
        name = "orda%d" % self.scripts
        path = os.path.join(self.run_dir, name + ".js")
        with open(path, "w") as f:
            f.write(code)
        self.session.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                          "org.kde.kwin.Scripting.loadScript", "string:" + path, "string:" + name])
        self.session.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                          "/Scripting", "org.kde.kwin.Scripting.start"])
        return name


class Gnome(Compositor):
    """GNOME Shell with a test extension of ours that reads frames and focus from inside
    the shell. The shell needs logind on a system bus: a private bus with dbusmock's."""

    name = "gnome"
    raises_without_token = False
    raises_with_token = True
    UUID = "orda-test@tannvolk.de"
    EXTENSION = r"""
const { Gio } = imports.gi;
const XML = '<node><interface name="de.tannvolk.OrdaTest">' +
    '<method name="Windows"><arg type="s" direction="out"/></method>' +
    '<method name="Focus"><arg type="s" direction="in"/></method>' +
    '<method name="Token"><arg type="s" direction="out"/></method></interface></node>';
class Ext {
    enable() {
        this._obj = Gio.DBusExportedObject.wrapJSObject(XML, this);
        this._obj.export(Gio.DBus.session, '/de/tannvolk/OrdaTest');
    }
    disable() { this._obj.unexport(); }
    Windows() {
        return JSON.stringify(global.display.list_all_windows().map(w => {
            const r = w.get_frame_rect();
            return {title: w.get_title(), x: r.x, y: r.y, width: r.width, height: r.height,
                    active: w.has_focus()};
        }));
    }
    Focus(title) {
        global.display.list_all_windows().filter(w => w.get_title() == title)
            .forEach(w => w.activate(global.display.get_current_time_roundtrip()));
    }
    Token() {
        // What the shell hands to a program it starts: an activation token of its own.
        const info = Gio.AppInfo.create_from_commandline('true', 'orda-test', 0);
        return global.create_app_launch_context(global.display.get_current_time_roundtrip(), -1)
            .get_startup_notify_id(info, []);
    }
}
function init() { return new Ext(); }
"""

    def start(self):
        if not shutil.which("gnome-shell"):
            raise unittest.SkipTest("gnome-shell is not installed")
        try:
            import dbusmock  # noqa: F401 (python3-dbusmock: logind for the shell)
        except ImportError:
            if subprocess.run([SYSTEM_PYTHON, "-c", "import dbusmock"]).returncode != 0:
                raise unittest.SkipTest("python3-dbusmock is missing (logind for the shell)")
        os.chmod(self.run_dir, 0o700)
        data = os.path.join(self.run_dir, "data")
        config = os.path.join(self.run_dir, "config")
        extension = os.path.join(data, "gnome-shell", "extensions", self.UUID)
        os.makedirs(extension)
        os.makedirs(os.path.join(config, "glib-2.0", "settings"))
        with open(os.path.join(extension, "metadata.json"), "w") as f:
            json.dump({"uuid": self.UUID, "name": "Orda test", "description": "Frames for tests",
                       "shell-version": ["43", "44", "45"]}, f)
        with open(os.path.join(extension, "extension.js"), "w") as f:
            f.write(self.EXTENSION)
        with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w") as f:
            f.write("[org/gnome/shell]\nenabled-extensions=['%s']\ndisable-user-extensions=false\n" % self.UUID)
        r, w = os.pipe()
        self.system_bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                            "--print-address=%d" % w], pass_fds=(w,),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            system = f.readline().strip()
        env = dict(self.session.env, DBUS_SYSTEM_BUS_ADDRESS=system, XDG_RUNTIME_DIR=self.run_dir,
                   XDG_DATA_HOME=data, XDG_CONFIG_HOME=config, GSETTINGS_BACKEND="keyfile")
        env.pop("DISPLAY", None)
        self.logind = subprocess.Popen([SYSTEM_PYTHON, "-m", "dbusmock", "--system", "-t", "logind"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.proc = subprocess.Popen(["gnome-shell", "--wayland", "--headless", "--no-x11",
                                      "--virtual-monitor", "%dx%d" % (WIDTH, HEIGHT),
                                      "--wayland-display", "wayland-orda"],
                                     env=env, stdout=self.log_file(), stderr=subprocess.STDOUT,
                                     start_new_session=True)

        def ready():
            if self.proc.poll() is not None:
                return "gone"
            return self.call("Windows") is not None
        if wait_for(ready, timeout=40, what="gnome-shell and its test extension") == "gone":
            raise unittest.SkipTest("gnome-shell does not start here: " + self.log()[-500:])
        return self.socket()

    def call(self, method, *args):
        r = self.session.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                              "/de/tannvolk/OrdaTest", "--method", "de.tannvolk.OrdaTest." + method, *args])
        return r.stdout if r.returncode == 0 else None

    def windows(self):
        out = self.call("Windows")
        found = re.match(r"\('(.*)',\)", out.strip()) if out else None
        return json.loads(found.group(1)) if found else []

    def focus(self, title):
        self.call("Focus", title)

    def token(self):
        out = self.call("Token")
        found = re.match(r"\('(.*)',\)", out.strip()) if out else None
        return found.group(1) if found else None

    def stop(self):
        super().stop()
        for proc in (getattr(self, "logind", None), getattr(self, "system_bus", None)):
            if proc:
                stop_process(proc)


class WaylandWindow:
    """The checks, for any compositor (a mixin of unittest.TestCase)."""

    compositor_class = None

    def setUp(self):
        self.server = Server(password="demo")
        self.addCleanup(self.server.stop)
        self.session = Session()
        self.addCleanup(self.session.close)
        self.compositor = self.compositor_class(self.session)
        self.addCleanup(self.compositor.stop)
        display = self.compositor.start()
        env = self.session.env
        env.pop("DISPLAY", None)
        env.update(WAYLAND_DISPLAY=display, GDK_BACKEND="wayland", ORDAZ_PROBE="1", ORDAZ_TAKT="1")
        self.session.write_config(url=self.server.base + "/app", user="demo", password="demo")
        self.host = TrayHost(env["DBUS_SESSION_BUS_ADDRESS"])
        self.host.start()
        self.addCleanup(self.host.stop)

    def app_log(self):
        with open(os.path.join(self.session.home, "app.log"), errors="replace") as f:
            return f.read()

    def test_fits_the_screen_comes_to_the_front_and_spends_a_token_once(self):
        began = time.monotonic()
        # The protocol log shows each activation request with its token.
        self.session.start_app({"WAYLAND_DEBUG": "client"})
        item = self.host.wait_for_item(timeout=30)
        main = wait_for(lambda: self.compositor.window("Orda Viza"), timeout=30, what="main window")
        self.assertGreaterEqual(main["x"], 0, main)
        self.assertGreaterEqual(main["y"], 0, main)  # the title bar is on the screen
        self.assertLessEqual(main["x"] + main["width"], WIDTH, main)
        self.assertLessEqual(main["y"] + main["height"], HEIGHT, main)

        other = subprocess.Popen([SYSTEM_PYTHON, "-c", OTHER], env=self.session.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(stop_process, other)
        wait_for(lambda: self.compositor.window("Anderes Programm"), timeout=20, what="the other program")
        def other_in_front():
            # As the user clicking into it, again if a shell still starting up ignored it.
            self.compositor.focus("Anderes Programm")
            return (self.compositor.window("Anderes Programm") or {}).get("active")
        wait_for(other_in_front, timeout=20, interval=1, what="the other program in front")

        item.activate()  # no token, as from waybar
        if self.compositor.raises_without_token:
            wait_for(lambda: (self.compositor.window("Orda Viza") or {}).get("active"), timeout=20,
                     what="main window in front after the tray click")
            wait_for(other_in_front, timeout=20, interval=1, what="the other program in front again")

        # Mapped again and drawn, as it is by the user's next click.
        wait_for(lambda: (self.compositor.window("Orda Viza") or {}).get("width"), timeout=20,
                 what="main window shown")
        time.sleep(0.5)
        # As Plasma's tray does (and a shell extension could): a token, then Activate.
        genuine = self.compositor.token()
        token = genuine or "orda-test-token-1"
        item.provide_token(token)
        item.activate()
        wait_for(lambda: token in self.app_log(), timeout=20, what="the token in use")
        if genuine and self.compositor.raises_with_token:
            wait_for(lambda: (self.compositor.window("Orda Viza") or {}).get("active"), timeout=20,
                     what="main window in front with the token")
        time.sleep(1)
        uses = re.findall(r'xdg_activation_v1@\d+\.activate\("%s"' % re.escape(token), self.app_log())
        self.assertEqual(len(uses), 1, "the host's token is sent once")
        print("%s: %.1f s" % (self.compositor.name, time.monotonic() - began))


class OnSway(WaylandWindow, unittest.TestCase):
    compositor_class = Sway


class OnKWin(WaylandWindow, unittest.TestCase):
    compositor_class = KWin


class OnGnome(WaylandWindow, unittest.TestCase):
    compositor_class = Gnome


if __name__ == "__main__":
    unittest.main()
