"""The tray item on a real Plasma panel: plasmashell on a headless KWin, with a private
session bus and home, in the light and the dark Breeze colour scheme.

The states come from tray_driver (the real adapter and the shipped icons, steered over
stdin); one case starts the real program, not set up. The panel is read back as pixels
through KWin's screenshot interface. With ORDA_SHOT_DIR set, every picture taken is also
saved there as PNG (what docs/platform.md describes was seen that way).
"""

import os
import shutil
import subprocess
import sys
import threading
import time
import unittest

from e2e import BINARY, wait_for
from panel_tray import DRIVER, STATES, Driver, changed_box, luminance, union
from wayland_sessions import KWin

try:
    import dbus
except ImportError:  # the system's python3-dbus, for an interpreter that does not see it
    sys.path.append("/usr/lib/python3/dist-packages")
    try:
        import dbus
    except ImportError:
        dbus = None

SHOT_DIR = os.environ.get("ORDA_SHOT_DIR", "")
LIBEXEC = "/usr/lib/x86_64-linux-gnu/libexec"
QT_WAYLAND = "/usr/lib/x86_64-linux-gnu/qt5/plugins/platforms/libqwayland-generic.so"
HEIGHT = 800
# The default panel runs along the bottom edge; the tray sits at its right end, left of
# the clock (which is left out: its minutes change).
STRIP = (700, HEIGHT - 60, 450, 60)


def skip_reason():
    missing = [p for p in ("plasmashell", "kded5", "plasma-apply-colorscheme") if not shutil.which(p)]
    if not os.path.exists(os.path.join(LIBEXEC, "kactivitymanagerd")):
        missing.append("kactivitymanagerd")
    if not os.path.exists(QT_WAYLAND):
        missing.append("qtwayland5")
    if missing:
        return "Plasma is not installed (scripts/install-deps.sh plasma): " + ", ".join(missing)
    if KWin.skip_reason():
        return KWin.skip_reason()
    if dbus is None:
        return "python3-dbus is missing"
    if not DRIVER:
        return "ORDA_TRAY_DRIVER not set"
    return None


class Image:
    """A screenshot: width × height pixels of (r, g, b)."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def pixel(self, x, y):
        b, g, r = self.rows[y][4 * x:4 * x + 3]
        return r, g, b

    def crop(self, x, y, w, h):
        return Image(w, h, [row[4 * x:4 * (x + w)] for row in self.rows[y:y + h]])

    def save(self, path):
        subprocess.run(["convert", "-size", "%dx%d" % (self.width, self.height), "-depth", "8",
                        "bgra:-", path], input=b"".join(self.rows), check=True)


class Plasma(KWin):
    """plasmashell with the services a Plasma session starts before it: the activity
    manager (the shell refuses to load without it) and kded5 (the tray's watcher)."""
    name = "plasmashell"

    def start(self):
        # Lets this session's screenshots be taken without a desktop file naming the caller.
        self.env["KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"] = "1"
        super().start()
        self.env.update(XDG_CURRENT_DESKTOP="KDE", KDE_FULL_SESSION="true", KDE_SESSION_VERSION="5",
                        QT_QPA_PLATFORM="wayland")
        self.bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        self.popen([os.path.join(LIBEXEC, "kactivitymanagerd")])
        self.popen(["kded5"])
        self.popen(["plasmashell", "--no-respawn"])
        wait_for(lambda: self.watcher_prop("IsStatusNotifierHostRegistered"), timeout=120,
                 interval=0.5, what="Plasma's system tray")
        return self

    def watcher_prop(self, name):
        try:
            watcher = self.bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
            return watcher.Get("org.kde.StatusNotifierWatcher", name,
                               dbus_interface="org.freedesktop.DBus.Properties")
        except dbus.DBusException:
            return None

    def screen(self):
        """The whole screen through org.kde.KWin.ScreenShot2 (raw pixels over a pipe)."""
        shots = dbus.Interface(self.bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                               "org.kde.KWin.ScreenShot2")
        r, w = os.pipe()
        data = []
        def read():
            with os.fdopen(r, "rb") as f:
                data.append(f.read())
        reader = threading.Thread(target=read)
        reader.start()
        try:
            meta = shots.CaptureActiveScreen({"native-resolution": True}, dbus.types.UnixFd(w))
        finally:
            os.close(w)
            reader.join(10)
        width, height, stride = int(meta["width"]), int(meta["height"]), int(meta["stride"])
        raw = data[0]
        return Image(width, height, [raw[y * stride:y * stride + 4 * width] for y in range(height)])

    def strip(self):
        return self.screen().crop(*STRIP)

    def colour_scheme(self, scheme):
        """Switches the session's colour scheme; False when that failed."""
        done = self.run(["plasma-apply-colorscheme", scheme])
        return done.returncode == 0 or "already set" in done.stdout + done.stderr


@unittest.skipIf(skip_reason(), skip_reason())
class PlasmaTray(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.plasma = Plasma()
        try:
            cls.plasma.start()
        except BaseException:
            cls.plasma.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.plasma.close()

    def registered(self):
        return [str(n) for n in self.plasma.watcher_prop("RegisteredStatusNotifierItems") or []]

    def settled_strip(self, name, differs_from=None):
        """The panel strip once it stops changing (and, if given, differs from a picture)."""
        def steady():
            first = self.plasma.strip()
            time.sleep(0.4)
            second = self.plasma.strip()
            if changed_box(first, second, 30) is not None:
                return None  # the attention state pulses: wait for two alike frames
            if differs_from is not None and changed_box(differs_from, second, 20) is None:
                return None
            return second
        image = wait_for(steady, timeout=20, interval=0.2, what="the panel after " + name)
        if SHOT_DIR:
            os.makedirs(SHOT_DIR, exist_ok=True)
            image.save(os.path.join(SHOT_DIR, "plasma-" + name + ".png"))
        return image

    def icon_contrast(self, image, box):
        """How far the icon's strongest pixel stands off the panel behind it."""
        x, y, w, h = box
        pixels = [luminance(image.pixel(x + i, y + j)) for i in range(w) for j in range(h)]
        background = luminance(image.pixel(max(x - 3, 0), y + h // 2))
        return max(abs(p - background) for p in pixels), background

    def test_every_state_is_its_own_icon_in_the_panels_text_colour(self):
        for scheme, dark in (("BreezeLight", False), ("BreezeDark", True)):
            with self.subTest(scheme=scheme):
                before = self.plasma.strip()
                self.assertTrue(self.plasma.colour_scheme(scheme))
                # Plasma starts light; the switch to dark redraws the panel.
                before = self.settled_strip(scheme + "-empty", before if dark else None)
                driver = Driver(self.plasma)
                try:
                    wait_for(lambda: any("StatusNotifierItem-%d-" % driver.proc.pid in n
                                         for n in self.registered()), what="the item registered")
                    shown = {}
                    last = before
                    for state in STATES:
                        driver.send("state", state, "Status " + state)
                        last = shown[state] = self.settled_strip("%s-%s" % (scheme, state), last)
                    # Where the item sits: what changes between the states (the panel
                    # without it differs more widely, as the tray's row moves over for it).
                    self.assertIsNotNone(changed_box(before, shown["idle"]))
                    box = union(changed_box(shown["idle"], shown[s], 20) for s in STATES[1:])
                    self.assertLessEqual(max(box[2], box[3]), 32, box)  # within one icon
                    for state, image in shown.items():
                        contrast, background = self.icon_contrast(image, box)
                        self.assertEqual(background < 0.5, dark, (state, background))
                        # The pale grey shape of old stood off a light panel by 0.08.
                        self.assertGreater(contrast, 0.55, state)
                    for a in STATES:
                        for b in STATES[STATES.index(a) + 1:]:
                            self.assertIsNotNone(changed_box(shown[a].crop(*box), shown[b].crop(*box), 40),
                                                 "%s and %s look alike" % (a, b))
                finally:
                    driver.stop()
                wait_for(lambda: not any("-%d-" % driver.proc.pid in n for n in self.registered()),
                         what="the item gone")

    def test_the_program_shows_its_item_in_the_tray(self):
        # Not set up: the program's own item is registered with Plasma and drawn.
        if not BINARY:
            self.skipTest("ORDA_BINARY not set")
        before = self.settled_strip("program-before")
        app = self.plasma.start_app()
        try:
            wait_for(lambda: any("StatusNotifierItem-%d-" % app.pid in n for n in self.registered()),
                     timeout=60, what="the program's item registered")
            after = self.settled_strip("program-setup", before)
            box = changed_box(before, after)
            self.assertIsNotNone(box)
        finally:
            self.plasma.stop_app()


if __name__ == "__main__":
    unittest.main()
