"""The tray item in waybar's tray under sway (headless, as an unprivileged user, with a
private session bus): waybar is the StatusNotifierWatcher and host, grim reads the bar
back as pixels.

The states come from tray_driver (the real adapter and the shipped icons); one case
starts the real program, not set up. With ORDA_SHOT_DIR set, the pictures taken
are also saved there as PNG.
"""

import json
import os
import shutil
import subprocess
import time
import unittest

from e2e import BINARY, wait_for
from wayland_sessions import Sway
from panel_tray import DRIVER, STATES, Driver, changed_box, union

SHOT_DIR = os.environ.get("ORDA_SHOT_DIR", "")
BAR_HEIGHT = 30
# Only the tray on the bar's right end: nothing else there changes by itself.
CONFIG = {"layer": "top", "position": "top", "height": BAR_HEIGHT, "modules-left": [],
          "modules-center": [], "modules-right": ["tray"], "tray": {"icon-size": 22, "spacing": 8}}


def skip_reason():
    for program, package in (("waybar", "waybar"), ("grim", "grim")):
        if not shutil.which(program):
            return "%s is not installed (scripts/install-deps.sh wayland)" % package
    if Sway.skip_reason():
        return Sway.skip_reason()
    if not DRIVER:
        return "ORDA_TRAY_DRIVER not set"
    return None


class Picture:
    """A PPM from grim: width × height pixels of (r, g, b)."""

    def __init__(self, data):
        header, rest = data.split(b"\n", 3)[:3], data.split(b"\n", 3)[3]
        assert header[0] == b"P6" and header[2] == b"255", header
        self.width, self.height = (int(v) for v in header[1].split())
        self.data = rest

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def crop(self, x, y, w, h):
        out = Picture.__new__(Picture)
        out.width, out.height = w, h
        out.data = b"".join(self.data[3 * ((y + j) * self.width + x):3 * ((y + j) * self.width + x + w)]
                            for j in range(h))
        return out

    def save(self, path):
        ppm = b"P6\n%d %d\n255\n" % (self.width, self.height) + self.data
        subprocess.run(["convert", "ppm:-", path], input=ppm, check=True)


class SwayWithBar(Sway):
    name = "sway+waybar"

    def start(self):
        super().start()
        config = os.path.join(self.home, "waybar.json")
        with open(config, "w") as f:
            json.dump(CONFIG, f)
        os.chown(config, *self.owner)
        self.popen(["waybar", "--config", config])
        wait_for(lambda: "true" in self.watcher("IsStatusNotifierHostRegistered"), timeout=60,
                 interval=0.3, what="waybar's tray host")
        return self

    def watcher(self, prop):
        """The watcher's property as gdbus prints it ("" when there is no answer)."""
        done = self.run(["gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher",
                         "--object-path", "/StatusNotifierWatcher", "--method",
                         "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher", prop])
        return done.stdout if done.returncode == 0 else ""

    def items(self):
        return self.watcher("RegisteredStatusNotifierItems")

    def bar(self):
        done = subprocess.run(["grim", "-t", "ppm", "-g", "0,0 1280x%d" % BAR_HEIGHT, "-"],
                              env=self.env, capture_output=True, timeout=30,
                              user=self.owner[0], group=self.owner[1], extra_groups=[])
        assert done.returncode == 0, done.stderr.decode(errors="replace")
        return Picture(done.stdout)


@unittest.skipIf(skip_reason(), skip_reason())
class WaybarTray(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sway = SwayWithBar()
        try:
            cls.sway.start()
        except BaseException:
            cls.sway.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.sway.close()

    def settled(self, name, differs_from=None):
        """The bar once it stops changing (and, if given, differs from a picture)."""
        def steady():
            first = self.sway.bar()
            time.sleep(0.3)
            second = self.sway.bar()
            if changed_box(first, second, 20) is not None:
                return None
            if differs_from is not None and changed_box(differs_from, second, 20) is None:
                return None
            return second
        picture = wait_for(steady, timeout=20, interval=0.2, what="the bar after " + name)
        if SHOT_DIR:
            os.makedirs(SHOT_DIR, exist_ok=True)
            picture.save(os.path.join(SHOT_DIR, "waybar-" + name + ".png"))
        return picture

    def test_every_state_is_its_own_visible_icon(self):
        before = self.settled("empty")
        driver = Driver(self.sway)
        try:
            wait_for(lambda: "StatusNotifierItem-%d-" % driver.proc.pid in self.sway.items(),
                     what="the item registered")
            shown = {}
            last = before
            for state in STATES:
                driver.send("state", state, "Status " + state)
                last = shown[state] = self.settled(state, last)
            self.assertIsNotNone(changed_box(before, shown["idle"]))
            box = union(changed_box(shown["idle"], shown[s], 20) for s in STATES[1:])
            self.assertLessEqual(box[2], 24, box)  # within one icon
            x, y, w, h = box
            for state, picture in shown.items():
                # waybar draws the icon in the SVG's own grey (it does not tint symbolic
                # icons); it stands off the tray's blue by hue more than by brightness.
                background = picture.pixel(max(x - 3, 0), y + h // 2)
                distance = max(max(abs(p - q) for p, q in zip(picture.pixel(x + i, y + j), background))
                               for i in range(w) for j in range(h))
                self.assertGreater(distance, 90, state)
            # NeedsAttention: waybar's style gives the item a red ground of the bar's height.
            attention = changed_box(shown["idle"], shown["question"], 20)
            self.assertEqual(attention[3], BAR_HEIGHT, attention)
            for a in STATES:
                for b in STATES[STATES.index(a) + 1:]:
                    self.assertIsNotNone(changed_box(shown[a].crop(*box), shown[b].crop(*box), 40),
                                         "%s and %s look alike" % (a, b))
        finally:
            driver.stop()
        wait_for(lambda: "-%d-" % driver.proc.pid not in self.sway.items(), what="the item gone")

    def test_the_program_shows_its_item_in_the_bar(self):
        # Not set up: the program's own item is listed by waybar's watcher and drawn.
        if not BINARY:
            self.skipTest("ORDA_BINARY not set")
        before = self.settled("program-before")
        app = self.sway.start_app()
        try:
            wait_for(lambda: "StatusNotifierItem-%d-" % app.pid in self.sway.items(), timeout=60,
                     what="the program's item registered")
            self.settled("program-setup", before)
        finally:
            self.sway.stop_app()


if __name__ == "__main__":
    unittest.main()
