"""Cards on real Wayland compositors, started headless by the tests on a private bus:
card_driver (the card panel alone, cards from cards.json) beside a window the user types
in ("Schreibprogramm", which prints when it gains or loses the keyboard).

- sway (WLR_BACKENDS=headless): the card is a layer-shell surface. sway refuses to run
  as root, so as root the test runs it as the system user "ordakarten" (created once);
  clicks come from sway's own seat commands, pictures from grim.
- GNOME Shell (--wayland --headless --virtual-monitor): no layer-shell, so the cards go to
  the shell's Xwayland; a small test extension (gnome_test_extension/) reports the window
  frames, the focus, the stacking and the Alt+Tab list from inside the shell over D-Bus.
- KWin (kwin_wayland --virtual): a layer-shell surface again; a KWin script reports the
  windows' frames and which one is active.

The headless backends have no pointer: a click is made inside card_driver ("click"), the
keyboard moving between the windows is the compositor's own doing.

Each compositor missing on this machine skips its tests with the reason.
"""

import json
import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

from e2e import ChildLines, stop_process, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
DRIVER = os.environ.get("ORDA_CARD_DRIVER", "")
SWAY_USER = "ordakarten"
W, H = 1280, 800
CARD_W = 340

USER_PROGRAM = """
import gi, sys
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk
w = Gtk.Window(title='Schreibprogramm')
w.add(Gtk.Entry())
w.set_default_size(400, 300)
w.connect('notify::is-active', lambda w, p: print('active', int(w.is_active()), flush=True))
w.connect('destroy', Gtk.main_quit)
w.show_all()
w.present()
Gtk.main()
"""


def has(program):
    return shutil.which(program) is not None


class Driver(ChildLines):
    def __init__(self, env):
        super().__init__([DRIVER, os.path.join(HERE, "cards.json")], env, quiet=True)
        self.answers = []
        assert self.next(15) == "ready"

    def send(self, *args):
        self.write("\t".join(args) + "\n")
        while True:
            line = self.next(10)
            assert line is not None, "driver gave no answer to %r" % (args,)
            if line.startswith("wahl "):
                self.answers.append(None if line[5:] == "none" else json.loads(line[5:]))
                continue
            assert not line.startswith("error"), "driver answered %r to %r" % (line, args)
            return line

    def shows(self, name):
        try:
            return self.send("where", name).startswith("where ")
        except AssertionError:
            return False

    def stop(self):
        super().stop(goodbye="quit\n")


class UserProgram(ChildLines):
    def __init__(self, env):
        super().__init__(["/usr/bin/python3", "-c", USER_PROGRAM], env, quiet=True)
        self.active = False

    def is_active(self):
        for line in self.drain():
            self.active = line == "active 1"
        return self.active


def card_box(png):
    """The visible card in a picture of the screen: the bounding box of what is not the
    black background in the right half (the card's shadow is black too)."""
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    pix = GdkPixbuf.Pixbuf.new_from_file(png)
    data, stride, n = pix.get_pixels(), pix.get_rowstride(), pix.get_n_channels()
    xs, ys = [], []
    for y in range(0, pix.get_height()):
        row = y * stride
        for x in range(pix.get_width() // 2, pix.get_width()):
            p = row + x * n
            if data[p] > 40 or data[p + 1] > 40 or data[p + 2] > 40:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def start_bus(env):
    r, w = os.pipe()
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                            "--print-address=%d" % w], pass_fds=(w,), env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        env["DBUS_SESSION_BUS_ADDRESS"] = f.readline().strip()
    return bus


def base_env(home):
    env = dict(os.environ)
    for key in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY",
                "SWAYSOCK", "LANGUAGE", "LC_ALL"):
        env.pop(key, None)
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env.update(HOME=home, XDG_RUNTIME_DIR=runtime, LANG="de_DE.UTF-8", NO_AT_BRIDGE="1",
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local/share"))
    return env


class Sway:
    """sway on the headless backend, as a user of its own when this runs as root."""

    def __init__(self, outputs=1):
        self.home = tempfile.mkdtemp(prefix="orda-sway-")
        os.chmod(self.home, 0o755)
        self.run_dir = os.path.join(self.home, "sway-run")
        os.makedirs(self.run_dir, mode=0o700)
        as_user = []
        if os.geteuid() == 0:
            if subprocess.run(["id", SWAY_USER], capture_output=True).returncode:
                subprocess.run(["useradd", "--system", "--no-create-home",
                                "--shell", "/usr/sbin/nologin", SWAY_USER], check=True)
            pw = pwd.getpwnam(SWAY_USER)
            os.chown(self.run_dir, pw.pw_uid, pw.pw_gid)
            as_user = ["setpriv", "--reuid=%d" % pw.pw_uid, "--regid=%d" % pw.pw_gid,
                       "--clear-groups"]
        config = os.path.join(self.home, "sway.conf")
        with open(config, "w") as f:
            for i in range(outputs):
                f.write("output HEADLESS-%d resolution %dx%d position %d 0 bg #000000 solid_color\n"
                        % (i + 1, W, H, i * W))
            f.write("default_border none\n"
                    "for_window [title=\"Schreibprogramm\"] floating enable, "
                    "resize set 400 300, move position 0 0\n")
        senv = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.run_dir,
                "XDG_RUNTIME_DIR": self.run_dir, "WLR_BACKENDS": "headless",
                "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
                "WLR_HEADLESS_OUTPUTS": str(outputs)}
        self.log = open(os.path.join(self.home, "sway.log"), "w")
        self.proc = subprocess.Popen(as_user + ["sway", "-c", config], env=senv,
                                     stdout=self.log, stderr=subprocess.STDOUT)

        def socket(prefix):
            if self.proc.poll() is not None:
                raise AssertionError("sway ended: " + open(self.log.name).read()[-2000:])
            names = [f for f in os.listdir(self.run_dir)
                     if f.startswith(prefix) and not f.endswith(".lock")]
            return os.path.join(self.run_dir, names[0]) if names else None
        wayland = wait_for(lambda: socket("wayland-"), what="sway's Wayland socket")
        ipc = wait_for(lambda: socket("sway-ipc"), what="sway's IPC socket")
        self.env = base_env(self.home)
        self.env.update(WAYLAND_DISPLAY=wayland, SWAYSOCK=ipc, GDK_BACKEND="wayland")
        self.bus = start_bus(self.env)
        # The headless backend has no keyboard: a virtual one (wtype, waiting ten
        # minutes) gives the seat one, so that windows gain and lose the keyboard.
        self.keyboard = subprocess.Popen(["wtype", "-s", "600000", " "], env=self.env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def msg(self, *args):
        return subprocess.run(["swaymsg", *args], env=self.env, capture_output=True,
                              text=True, timeout=10)

    def click(self, x, y):
        self.msg("seat", "-", "cursor", "set", str(x), str(y))
        self.msg("seat", "-", "cursor", "press", "button1")
        self.msg("seat", "-", "cursor", "release", "button1")

    def screenshot(self, path):
        subprocess.run(["grim", path], env=self.env, capture_output=True, timeout=20)
        return path

    def close(self):
        stop_process(self.keyboard)
        stop_process(self.bus)
        stop_process(self.proc)
        self.log.close()
        if not os.environ.get("ORDA_E2E_KEEP"):
            shutil.rmtree(self.home, ignore_errors=True)


SWAY_SKIPS = [
    unittest.skipUnless(DRIVER, "ORDA_CARD_DRIVER not set"),
    unittest.skipUnless(has("sway") and has("swaymsg") and has("grim") and has("wtype"),
                        "sway, swaymsg, grim or wtype not installed (scripts/install-deps.sh wayland)"),
    unittest.skipUnless(has("setpriv") or os.geteuid() != 0, "sway refuses root and setpriv is missing"),
]


def sway_test(cls):
    for skip in SWAY_SKIPS:
        cls = skip(cls)
    return cls


class SwayBase(unittest.TestCase):
    outputs = 1

    def setUp(self):
        self.sway = Sway(self.outputs)
        self.user = UserProgram(self.sway.env)
        wait_for(self.user.is_active, what="the user's window to have the keyboard")
        self.driver = Driver(self.sway.env)

    def tearDown(self):
        self.driver.stop()
        self.user.stop()
        self.sway.close()

    def settled_box(self, name):
        shot = os.path.join(self.sway.home, name + ".png")
        last = [None]

        def same():
            box = card_box(self.sway.screenshot(shot))
            if box and box == last[0]:
                return box
            last[0] = box
            return None
        return wait_for(same, interval=0.4, what="the card at rest")


@sway_test
class SwayCardTest(SwayBase):
    def test_a_layer_card_sits_in_the_corner_and_takes_the_keyboard_only_when_clicked(self):
        self.driver.send("show", "frage")
        x, y, w, h = self.settled_box("frage")
        # The visible card, not its shadow, 12/12 from the top right.
        self.assertEqual((x + w, y, w), (W - 12, 12, CARD_W))
        self.assertTrue(self.user.is_active(), "the card took the keyboard when it appeared")
        self.assertEqual(self.driver.send("focus").split()[1], "0")

        # A click into the search field gives the card the keyboard, typing searches.
        # (The headless backend has no pointer: the click is made inside the program; the
        # keyboard moving between the windows is the compositor's.)
        self.driver.send("click", "Anderes Projekt oder Kunde suchen")
        wait_for(lambda: self.driver.send("focus") == "focus 1 Anderes Projekt oder Kunde suchen",
                 what="the search field to have the keyboard")
        wait_for(lambda: not self.user.is_active(), what="the user's window to give up the keyboard")
        subprocess.run(["wtype", "Dach"], env=self.sway.env, timeout=10)
        wait_for(lambda: self.driver.shows("Anfrage Dachausbau") and
                 not self.driver.shows("Bäckerei Weiß, zuletzt gestern"), what="the search hit")

        # The pointer leaves the card: the keyboard goes back to the user's window.
        self.driver.send("leave")
        wait_for(self.user.is_active, timeout=10, what="the keyboard back in the user's window")
        self.assertEqual(self.driver.send("focus").split()[1], "0")

        # Parked, the tab sits flush right and leaves the keyboard alone.
        self.driver.send("dismiss")
        tx, ty, tw, th = self.settled_box("tab")
        self.assertEqual((tx + tw, ty), (W, 60))
        self.assertTrue(self.user.is_active())

        # Reached from the keyboard (the tray item, the window menu, the global shortcut):
        # the card unfolds and takes the keyboard in its search field, where typing searches.
        # (Return is not tried here: wtype's named keys do not arrive on this headless seat,
        # letters do; test_card_keys.py answers by Return on X11.)
        self.driver.send("reach")
        wait_for(lambda: self.driver.send("focus") == "focus 1 Anderes Projekt oder Kunde suchen",
                 what="the reached card's search field to have the keyboard")
        wait_for(lambda: not self.user.is_active(), what="the user's window to give up the keyboard")
        subprocess.run(["wtype", "Dach"], env=self.sway.env, timeout=10)
        wait_for(lambda: self.driver.shows("Anfrage Dachausbau"), what="the search hit")


@sway_test
class SwayTwoOutputsTest(SwayBase):
    """Two outputs side by side: the card goes where the user works."""
    outputs = 2

    def test_the_card_comes_on_the_output_the_user_works_on(self):
        self.sway.msg("focus", "output", "HEADLESS-2")
        self.driver.send("show", "hinweis")
        x, y, w, h = self.settled_box("zweiter")
        self.assertEqual((x + w, y, w), (2 * W - 12, 12, CARD_W))


class GnomeShell:
    """GNOME Shell headless on a virtual monitor with the test extension enabled; its
    Xwayland is the one the shell starts for older programs."""

    UUID = "orda-test@tannvolk.de"

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="orda-gnome-")
        self.env = base_env(self.home)
        self.bus = start_bus(self.env)
        extensions = os.path.join(self.env["XDG_DATA_HOME"], "gnome-shell", "extensions")
        shutil.copytree(os.path.join(HERE, "gnome_test_extension"), os.path.join(extensions, self.UUID))
        for key, value in (("enabled-extensions", "['%s']" % self.UUID),
                           ("disable-user-extensions", "false"),
                           ("disable-extension-version-validation", "true")):
            subprocess.run(["gsettings", "set", "org.gnome.shell", key, value], env=self.env,
                           capture_output=True, timeout=20, check=True)
        self.log = open(os.path.join(self.home, "shell.log"), "w")
        # No system bus here: the shell's login manager gets the private bus instead.
        shell_env = dict(self.env, DBUS_SYSTEM_BUS_ADDRESS=self.env["DBUS_SESSION_BUS_ADDRESS"])
        shell_env.pop("GDK_BACKEND", None)
        self.proc = subprocess.Popen(["gnome-shell", "--wayland", "--headless",
                                      "--virtual-monitor", "%dx%d" % (W, H)],
                                     env=shell_env, stdout=self.log, stderr=subprocess.STDOUT)

        def env():
            if self.proc.poll() is not None:
                raise AssertionError("gnome-shell ended: " + open(self.log.name).read()[-3000:])
            return self.call("Env")
        shown = wait_for(env, timeout=60, what="the test extension in the shell")
        self.env.update(shown)
        self.env["WAYLAND_DISPLAY"] = os.path.join(self.env["XDG_RUNTIME_DIR"], "wayland-0")

    def call(self, method, *args):
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio, GLib
        if not getattr(self, "_bus", None):
            self._bus = Gio.DBusConnection.new_for_address_sync(
                self.env["DBUS_SESSION_BUS_ADDRESS"],
                Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
                Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        try:
            reply = self._bus.call_sync("org.tannvolk.OrdaTest", "/org/tannvolk/OrdaTest",
                                        "org.tannvolk.OrdaTest", method,
                                        GLib.Variant("(s)", args) if args else None,
                                        GLib.VariantType.new("(s)" if not args else "()"), Gio.DBusCallFlags.NONE,
                                        10000, None)
        except GLib.Error:
            return None
        return json.loads(reply.unpack()[0]) if not args else True

    def windows(self):
        return self.call("Windows")

    def close(self):
        if getattr(self, "_bus", None):
            self._bus.close_sync(None)
        stop_process(self.proc, grace=10)
        stop_process(self.bus)
        self.log.close()
        if not os.environ.get("ORDA_E2E_KEEP"):
            shutil.rmtree(self.home, ignore_errors=True)


@unittest.skipUnless(DRIVER, "ORDA_CARD_DRIVER not set")
@unittest.skipUnless(has("gnome-shell") and has("Xwayland") and has("gsettings"),
                     "gnome-shell or Xwayland not installed (scripts/install-deps.sh wayland)")
class GnomeCardTest(unittest.TestCase):
    def setUp(self):
        self.shell = GnomeShell()
        user_env = dict(self.shell.env, GDK_BACKEND="wayland")
        self.user = UserProgram(user_env)
        # The headless shell has no keyboard: its focus window is what counts.
        def focused():
            self.shell.call("Activate", "Schreibprogramm")
            return (self.shell.windows() or {}).get("focus") == "Schreibprogramm"
        wait_for(focused, interval=0.5,
                 what="the user's window to have the focus")
        # As the program runs on GNOME: Wayland first, X11 allowed.
        driver_env = dict(self.shell.env)
        driver_env.pop("GDK_BACKEND", None)
        self.driver = Driver(driver_env)

    def tearDown(self):
        self.driver.stop()
        self.user.stop()
        self.shell.close()

    def card(self, title):
        """The shell's view of the card window once it has stopped moving."""
        last = [None]

        def settled():
            seen = self.shell.windows()
            found = [w for w in seen["windows"] if w["title"] == title] if seen else []
            if found and last[0] and found[0]["frame"] == last[0][1]["frame"]:
                return seen, found[0]
            last[0] = (seen, found[0]) if found else None
            return None
        return wait_for(settled, interval=0.4, what="the card %r at rest in the shell" % title)

    def test_the_card_goes_to_xwayland_and_sits_in_the_corner_above_without_the_keyboard(self):
        self.driver.send("show", "frage")
        title = "Orda Viza: Willkommen zurück"
        seen, card = self.card(title)
        wx, wy, ww, wh = seen["workArea"]
        x, y, w, h = card["frame"]
        # The frame the shell keeps is the visible card: the shadow margin is declared.
        self.assertTrue(card["x11"], "the card is not on Xwayland")
        self.assertEqual((x + w, y, w), (wx + ww - 12, wy + 12, CARD_W))
        self.assertTrue(card["above"])
        self.assertFalse(card["tabList"], "the card is in Alt+Tab")
        self.assertTrue(card["skipTaskbar"])
        user = [win for win in seen["windows"] if win["title"] == "Schreibprogramm"][0]
        self.assertGreater(card["stack"], user["stack"])
        self.assertEqual(seen["focus"], "Schreibprogramm", "the card took the focus when it appeared")

        # Parked: the tab flush with the right edge, still without the keyboard.
        self.driver.send("dismiss")
        wait_for(lambda: self.driver.shows("Willkommen zurück – Frage öffnen"), what="the tab")
        seen, tab = self.card(title)
        x, y, w, h = tab["frame"]
        self.assertEqual((x + w, y), (wx + ww, wy + 60))
        self.assertEqual(seen["focus"], "Schreibprogramm")

        # Reached from the keyboard, the card unfolds and has the focus, in its search field.
        self.driver.send("reach")
        wait_for(lambda: self.driver.send("focus") == "focus 1 Anderes Projekt oder Kunde suchen",
                 what="the reached card's search field to have the keyboard")
        wait_for(lambda: (self.shell.windows() or {}).get("focus") == title, interval=0.5,
                 what="the shell to give the card the focus")


KWIN_PROBE = """
var ws = workspace.clientList();
for (var i = 0; i < ws.length; i++) {
    var c = ws[i], g = c.frameGeometry;
    print("ORDA " + JSON.stringify({caption: c.caption, pid: c.pid, frame: [g.x, g.y, g.width, g.height],
                                    active: c.active, skipSwitcher: c.skipSwitcher,
                                    skipTaskbar: c.skipTaskbar, layer: c.layer}));
}
var a = workspace.clientArea(KWin.MaximizeArea, 0, 1);
print("ORDA " + JSON.stringify({area: [a.x, a.y, a.width, a.height]}));
print("ORDA end");
"""


class Kwin:
    """kwin_wayland on its virtual backend; KWin scripting reports the windows."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="orda-kwin-")
        self.env = base_env(self.home)
        self.bus = start_bus(self.env)
        # The installed binary carries a file capability that a container may not grant
        # (exec fails with EPERM); a copy has none and runs alike.
        binary = os.path.join(self.home, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), binary)
        self.log_path = os.path.join(self.home, "kwin.log")
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen([binary, "--virtual", "--width", str(W), "--height", str(H),
                                      "--socket", "wayland-orda", "--no-lockscreen",
                                      "--no-global-shortcuts"],
                                     env=dict(self.env, QT_QPA_PLATFORM="offscreen"),
                                     stdout=self.log, stderr=subprocess.STDOUT)
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], "wayland-orda")

        def up():
            if self.proc.poll() is not None:
                raise AssertionError("kwin_wayland ended: " + open(self.log_path).read()[-3000:])
            return os.path.exists(socket)
        wait_for(up, what="KWin's Wayland socket")
        self.env.update(WAYLAND_DISPLAY=socket, GDK_BACKEND="wayland")
        self.script = os.path.join(self.home, "probe.js")
        with open(self.script, "w") as f:
            f.write(KWIN_PROBE)
        self.runs = 0

    def gdbus(self, path, method, *args):
        return subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin",
                               "--object-path", path, "--method", method, *args],
                              env=self.env, capture_output=True, text=True, timeout=20)

    def windows(self):
        """(work area, windows) as KWin's scripting sees them."""
        self.runs += 1
        name = "orda%d" % self.runs
        r = self.gdbus("/Scripting", "org.kde.kwin.Scripting.loadScript", self.script, name)
        if r.returncode:
            return None
        sid = r.stdout.strip().strip("(),")
        if self.gdbus("/" + sid, "org.kde.kwin.Script.run").returncode:
            self.gdbus("/Scripting/Script" + sid, "org.kde.kwin.Script.run")

        def report():
            lines = [l.split("ORDA ", 1)[1] for l in open(self.log_path).read().splitlines()
                     if "js: ORDA " in l]
            ends = [i for i, l in enumerate(lines) if l == "end"]
            if len(ends) < self.runs:
                return None
            start = ends[-2] + 1 if len(ends) > 1 else 0
            return [json.loads(l) for l in lines[start:ends[-1]]]
        found = wait_for(report, what="KWin's script output")
        self.gdbus("/Scripting", "org.kde.kwin.Scripting.unloadScript", name)
        return found[-1]["area"], found[:-1]

    def close(self):
        stop_process(self.proc, grace=10)
        stop_process(self.bus)
        self.log.close()
        if not os.environ.get("ORDA_E2E_KEEP"):
            shutil.rmtree(self.home, ignore_errors=True)


@unittest.skipUnless(DRIVER, "ORDA_CARD_DRIVER not set")
@unittest.skipUnless(has("kwin_wayland") and has("gdbus"), "kwin_wayland not installed (package kwin-wayland)")
class KwinCardTest(unittest.TestCase):
    def setUp(self):
        self.kwin = Kwin()
        self.user = UserProgram(self.kwin.env)
        wait_for(self.user.is_active, what="the user's window to have the keyboard")
        self.driver = Driver(self.kwin.env)

    def tearDown(self):
        self.driver.stop()
        self.user.stop()
        self.kwin.close()

    def card(self):
        last = [None]

        def settled():
            area, windows = self.kwin.windows()
            found = [w for w in windows if w["pid"] == self.driver.proc.pid]
            if found and last[0] == found[0]["frame"]:
                return area, found[0]
            last[0] = found[0]["frame"] if found else None
            return None
        return wait_for(settled, interval=0.3, what="the card at rest in KWin")

    def test_a_layer_card_sits_in_the_corner_and_takes_the_keyboard_only_when_clicked(self):
        self.driver.send("show", "frage")
        (ax, ay, aw, ah), card = self.card()
        x, y, w, h = card["frame"]
        # The layer surface holds the card and its shadow margin around it.
        pad = (w - CARD_W) // 2
        self.assertEqual((x + w - pad, y + pad), (ax + aw - 12, ay + 12))
        self.assertTrue(card["skipSwitcher"] and card["skipTaskbar"])
        self.assertTrue(self.user.is_active(), "the card took the keyboard when it appeared")

        self.driver.send("click", "Anderes Projekt oder Kunde suchen")
        wait_for(lambda: self.driver.send("focus") == "focus 1 Anderes Projekt oder Kunde suchen",
                 what="the search field to have the keyboard")
        wait_for(lambda: not self.user.is_active(), what="the user's window to give up the keyboard")
        self.driver.send("leave")
        wait_for(self.user.is_active, timeout=10, what="the keyboard back in the user's window")
        wait_for(self.user.is_active, timeout=10, what="the keyboard back in the user's window")

        self.driver.send("dismiss")
        wait_for(lambda: self.driver.shows("Willkommen zurück – Frage öffnen"), what="the tab")
        (ax, ay, aw, ah), tab = self.card()
        x, y, w, h = tab["frame"]
        pad = (w - 34) // 2
        self.assertEqual((x + w - pad, y + pad), (ax + aw, ay + 60))
        self.assertTrue(self.user.is_active())

        # Reached from the keyboard, the card unfolds and takes the keyboard.
        self.driver.send("reach")
        wait_for(lambda: self.driver.send("focus") == "focus 1 Anderes Projekt oder Kunde suchen",
                 what="the reached card's search field to have the keyboard")
        wait_for(lambda: not self.user.is_active(), what="the user's window to give up the keyboard")


if __name__ == "__main__":
    unittest.main()
