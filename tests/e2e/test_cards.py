"""The card panel in the real GTK adapter, driven by card_driver (cards built by the
card builder from cards.json), read and pressed over AT-SPI like assistive technology.

Screenshots of every card kind go to ORDA_CARD_SHOTS (a temporary folder otherwise).
The driver's path comes from ORDA_CARD_DRIVER; without it the tests are skipped.
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

from e2e import ChildLines, Session, stop_process, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
DRIVER = os.environ.get("ORDA_CARD_DRIVER", "")
SCREEN_W = 1400  # the session's Xvfb screen


class CardDriver(ChildLines):
    def __init__(self, session):
        self.session = session
        super().__init__([DRIVER, os.path.join(HERE, "cards.json")], session.env, quiet=True)
        self.answers = []
        assert self.next(10) == "ready"

    def _take(self, line):
        if line.startswith("wahl "):
            rest = line[5:]
            self.answers.append(None if rest == "none" else json.loads(rest))
            return True
        return False

    def send(self, *args):
        self.write("\t".join(args) + "\n")
        while True:
            line = self.next(5)
            if line is None:
                raise AssertionError("driver gave no answer to %r" % (args,))
            if not self._take(line):
                if line.startswith("error"):
                    raise AssertionError("driver answered %r to %r" % (line, args))
                return line

    def answer(self, timeout=10):
        """The next answer a card hands back."""
        def got():
            for line in self.drain():
                self._take(line)
            return bool(self.answers)
        wait_for(got, timeout=timeout, what="a card's answer")
        return self.answers.pop(0)

    def stop(self):
        super().stop(goodbye="quit\n")


@unittest.skipUnless(DRIVER, "ORDA_CARD_DRIVER not set")
class CardPanelTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shots = os.environ.get("ORDA_CARD_SHOTS") or tempfile.mkdtemp(prefix="orda-cards-")
        os.makedirs(cls.shots, exist_ok=True)

    def setUp(self):
        self.session = Session()
        self.session.start_a11y()
        self.driver = CardDriver(self.session)

    def tearDown(self):
        self.driver.stop()
        if getattr(self, "compositor", None):
            stop_process(self.compositor)
        self.session.close()

    def a11y(self, *args):
        return self.session.atspi(*args)

    def objects(self):
        r = self.a11y("--app", "card_driver", "dump", "--json")
        return json.loads(r.stdout) if r.returncode == 0 else []

    def wait_shown(self, name, role=None):
        def found():
            return [o for o in self.objects()
                    if o[1] == name and o[2] and (role is None or o[0] == role)]
        try:
            return wait_for(found, what="%r over AT-SPI" % name)
        except AssertionError as e:
            seen = self.a11y("dump")
            raise AssertionError("%s; the desktop shows (exit %d):\n%s%s"
                                 % (e, seen.returncode, seen.stdout[-3000:], seen.stderr[-1000:]))

    def press(self, name):
        self.wait_shown(name)
        r = self.a11y("--app", "card_driver", "press", name)
        self.assertEqual(r.returncode, 0, "pressing %r: %s" % (name, r.stderr))

    def window_at(self, title):
        """The card window's position once it has stopped sliding."""
        return self.window_geometry(title)[:3]

    def window_geometry(self, title):
        """The card window's position, width and height once it has stopped sliding."""
        self.wait_shown(title, role="frame")

        def settled():
            # The one visible card window (its title is checked over AT-SPI: window names
            # with characters beyond Latin-1 do not match in the X server's names).
            r = self.session.run(["xdotool", "search", "--onlyvisible", "--class", "card_driver"])
            ids = r.stdout.split()
            if not ids:
                return None
            geo = self.session.run(["xdotool", "getwindowgeometry", "--shell", ids[-1]]).stdout
            fields = dict(line.split("=", 1) for line in geo.split())
            pos = (int(fields["X"]), int(fields["Y"]), int(fields["WIDTH"]), int(fields["HEIGHT"]))
            if getattr(self, "_last", None) == pos:
                return pos
            self._last = pos
            return None
        self._last = None
        return wait_for(settled, interval=0.3, what="window %r at rest" % title)

    def shot(self, name):
        return self.session.screenshot(os.path.join(self.shots, name + ".png"))

    def test_a_question_card_answers_through_its_accessible_row(self):
        self.driver.send("show", "frage")
        self.wait_shown("Orda Viza: Willkommen zurück", role="frame")
        self.wait_shown("Anderes Projekt oder Kunde suchen")
        self.wait_shown("Mehr Optionen, eingeklappt")
        for button in ("Privat", "Pause", "Später", "Mehr …"):
            self.wait_shown(button, role="push button")
        x, y, width = self.window_at("Orda Viza: Willkommen zurück")
        self.assertEqual((x, y, width), (SCREEN_W - 340 - 12, 12, 340))
        self.shot("frage")

        self.press("Umbau Lindenstraße, Familie Müller")
        self.assertEqual(self.driver.answer(),
                         {"art": "ziel", "ziel": {"art": "projekt", "id": 12,
                                                  "name": "Umbau Lindenstraße"}})
        wait_for(lambda: "offen=0" in self.driver.send("state"), what="the card to go")

    def test_the_toggle_unfolds_further_rows(self):
        self.driver.send("show", "frage")
        self.window_at("Orda Viza: Willkommen zurück")
        self.press("Mehr Optionen, eingeklappt")
        self.wait_shown("Mehr Optionen, ausgeklappt")
        self.wait_shown("Zwischendurch etwas anderes, Nur die Abwesenheit")
        self.shot("frage-mehr")
        self.press("Das war Pause")
        self.assertEqual(self.driver.answer(), {"art": "pause"})

    def test_a_parked_question_comes_back_from_its_tab(self):
        self.driver.send("show", "frage")
        self.wait_shown("Privat")
        full = self.window_geometry("Orda Viza: Willkommen zurück")
        self.driver.send("dismiss")
        tab = "Willkommen zurück – Frage öffnen"
        self.wait_shown(tab)
        x, y, width = self.window_at("Orda Viza: Willkommen zurück")
        self.assertEqual((x, y, width), (SCREEN_W - 34, 60, 34))
        self.shot("tab")
        self.assertIn("geparkt=1", self.driver.send("state"))
        self.press(tab)
        self.wait_shown("Umbau Lindenstraße, Familie Müller")
        # Back at its old place and no taller than before it was parked.
        self.assertEqual(self.window_geometry("Orda Viza: Willkommen zurück"), full)
        self.shot("tab-zurueck")
        self.assertIn("geparkt=0", self.driver.send("state"))
        self.assertEqual(self.driver.answers, [])

    def test_target_hint_and_warning_cards(self):
        self.driver.send("show", "ziel")
        self.wait_shown("Anfrage Dachausbau, passt zur Seite")
        self.window_at("Orda Viza: Worauf wird dieses To-do gebucht?")
        self.shot("ziel")
        self.driver.send("show", "hinweis")
        self.assertIsNone(self.driver.answer())  # the replaced card got none
        self.wait_shown("Ändern", role="push button")
        self.assertEqual(self.window_at("Orda Viza: Weiter auf „Umbau Lindenstraße“")[:2],
                         (SCREEN_W - 340 - 12, 12))
        self.shot("hinweis")
        self.press("Ändern")
        self.assertEqual(self.driver.answer(), {"art": "aendern"})

        self.driver.send("show", "warnung")
        self.wait_shown("Verstanden", role="push button")
        x, y, width = self.window_at("Orda Viza: Deine Viza wird gerade nicht aufgezeichnet")
        self.shot("warnung")
        # A rightward horizontal scroll over the card is the swipe: dismissed with none.
        self.session.run(["xdotool", "mousemove", str(x + 100), str(y + 20)])
        for _ in range(3):
            self.session.run(["xdotool", "click", "7"])
        self.assertIsNone(self.driver.answer())
        self.assertIn("offen=0", self.driver.send("state"))

        # Escape on a card without a search field dismisses it too.
        self.driver.send("show", "warnung")
        self.wait_shown("Verstanden", role="push button")
        x, y, width = self.window_at("Orda Viza: Deine Viza wird gerade nicht aufgezeichnet")
        self.session.run(["xdotool", "mousemove", str(x + 100), str(y + 20)])
        self.session.run(["xdotool", "key", "Escape"])
        self.assertIsNone(self.driver.answer())

    def test_with_a_compositor_the_card_is_translucent_and_placed_by_its_edge(self):
        # A new driver on a composited screen: its windows get the RGBA visual and a shadow.
        self.driver.stop()
        self.compositor = subprocess.Popen(["xcompmgr"], env=self.session.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self.composited, what="compositor")
        self.driver = CardDriver(self.session)
        self.driver.send("show", "frage")
        self.wait_shown("Umbau Lindenstraße, Familie Müller")
        x, y, width = self.window_at("Orda Viza: Willkommen zurück")
        # The window holds the card and the room for its shadow around it.
        pad = (width - 340) // 2
        self.assertGreater(pad, 0)
        self.assertEqual((x + pad, y + pad), (SCREEN_W - 340 - 12, 12))
        self.shot("frage-composited")
        self.press("Privat")
        self.assertEqual(self.driver.answer(), {"art": "privat"})

    def start_user_program(self):
        """A window the user types in, focused by the window manager."""
        prog = ("import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk\n"
                "w = Gtk.Window(title='Schreibprogramm'); w.add(Gtk.Entry()); w.set_default_size(500, 300)\n"
                "w.connect('destroy', Gtk.main_quit); w.show_all(); w.present(); Gtk.main()\n")
        self.user = subprocess.Popen(["/usr/bin/python3", "-c", prog], env=self.session.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: self.active() == "Schreibprogramm", what="the user's window to be active")

    def active(self):
        return self.session.run(["xdotool", "getactivewindow", "getwindowname"]).stdout.strip()

    def where(self, name):
        _, x, y, w, h = self.driver.send("where", name).split()
        return int(x), int(y), int(w), int(h)

    def click(self, name):
        x, y, w, h = self.where(name)
        self.session.run(["xdotool", "mousemove", str(x + min(20, w // 2)), str(y + h // 2), "click", "1"])

    def test_on_a_window_manager_the_card_leaves_the_keyboard_alone_until_clicked(self):
        # xfwm4 honours focus hints and composites: the shadow margin is declared, so the
        # visible card, not its shadow, sits 12/12 from the corner.
        self.driver.stop()
        self.compositor = subprocess.Popen(["xfwm4", "--compositor=on"], env=self.session.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self.composited, what="compositing window manager")
        self.start_user_program()
        try:
            self.driver = CardDriver(self.session)
            self.driver.send("show", "frage")
            x, y, width, height = self.window_geometry("Orda Viza: Willkommen zurück")
            ids = self.session.run(["xdotool", "search", "--onlyvisible", "--class", "card_driver"]).stdout.split()
            extents = self.session.run(["xprop", "-id", ids[-1], "_GTK_FRAME_EXTENTS"]).stdout
            pad = (width - 340) // 2
            self.assertIn("= %d, %d, %d, %d" % (pad, pad, pad, pad), extents)
            self.assertEqual((x + pad, y + pad), (SCREEN_W - 340 - 12, 12))
            self.assertEqual(self.active(), "Schreibprogramm")

            # Another window closing hands the focus on, never to the card.
            other = subprocess.Popen(["/usr/bin/python3", "-c",
                                      "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk, GLib\n"
                                      "w = Gtk.Window(title='Kurz'); w.show_all(); w.present()\n"
                                      "GLib.timeout_add(1500, Gtk.main_quit); Gtk.main()\n"],
                                     env=self.session.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: self.active() == "Kurz", what="the short window to be active")
            other.wait(10)
            wait_for(lambda: self.active() != "Kurz", what="the short window to go")
            self.assertNotIn("Orda Viza", self.active())
            self.assertEqual(self.driver.send("focus").split()[1], "0")

            # A click into the search field: now the card has the keyboard, there.
            self.click("Anderes Projekt oder Kunde suchen")
            wait_for(lambda: self.driver.send("focus") == "focus 1 Anderes Projekt oder Kunde suchen",
                     what="the search field to have the keyboard")
            self.session.run(["xdotool", "type", "--delay", "50", "Dach"])
            wait_for(lambda: self.session.shows("Anfrage Dachausbau", "push button") and
                     not self.session.shows("Bäckerei Weiß, zuletzt gestern"), what="the search hit")
            # Down leads from the search field into the results; the ring shows where.
            self.session.run(["xdotool", "key", "Down"])
            wait_for(lambda: self.driver.send("focus") == "focus 1 Anfrage Dachausbau",
                     what="the first result to have the focus")
            self.shot("frage-tastatur")
            self.session.run(["xdotool", "key", "Return"])
            self.assertEqual(self.driver.answer(),
                             {"art": "ziel", "ziel": {"art": "lead", "id": 3, "name": "Anfrage Dachausbau"}})
        finally:
            stop_process(self.user)

    def test_reached_from_the_keyboard_a_card_answers_by_keys_from_its_first_control(self):
        # What the tray item, the window menu and the global shortcut do: on a window
        # manager that honours focus the card takes the keyboard, on its first control.
        self.driver.stop()
        self.compositor = subprocess.Popen(["xfwm4", "--compositor=off"], env=self.session.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: "window id" in self.session.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout,
                 what="the window manager")
        self.start_user_program()
        with open(os.path.join(HERE, "cards.json")) as f:
            fixture = json.load(f)
        fixture["frage"]["zustand"] = {}
        fixture["frage"]["ziele"] = {"gruppen": []}  # nothing to search: no search field
        path = os.path.join(self.session.home, "ohne-suche.json")
        with open(path, "w") as f:
            json.dump(fixture, f)
        try:
            self.driver = CardDriver(self.session)
            self.driver.send("load", path)
            cases = (("hinweis", "Ändern", {"art": "aendern"}),
                     ("warnung", "Verstanden", {"art": "ok"}),
                     ("frage", "Angebot schreiben, Weiter wie zuletzt", {"art": "todo", "task_id": 45}))
            for kind, first, answer in cases:
                with self.subTest(kind):
                    self.session.run(["xdotool", "search", "--name", "^Schreibprogramm$", "windowactivate"])
                    wait_for(lambda: self.active() == "Schreibprogramm", what="the user's window to be active")
                    self.driver.send("show", kind)
                    self.wait_shown(first)
                    self.assertEqual(self.active(), "Schreibprogramm")
                    self.driver.send("reach")
                    wait_for(lambda: self.driver.send("focus") == "focus 1 " + first,
                             what="%r to have the keyboard" % first)
                    self.session.run(["xdotool", "key", "Return"])
                    self.assertEqual(self.driver.answer(), answer)
                    # Answered, the card hands the keyboard back where it was.
                    wait_for(lambda: self.active() == "Schreibprogramm",
                             what="the keyboard back in the user's window")

            # Escape parks a question; the tab does not keep the keyboard from the user.
            self.driver.send("load", os.path.join(HERE, "cards.json"))
            self.driver.send("show", "frage")
            self.wait_shown("Anderes Projekt oder Kunde suchen")
            self.driver.send("reach")
            wait_for(lambda: self.driver.send("focus") == "focus 1 Anderes Projekt oder Kunde suchen",
                     what="the search field to have the keyboard")
            self.session.run(["xdotool", "key", "Escape"])
            wait_for(lambda: self.driver.send("state").startswith("state offen=1 geparkt=1"), what="the tab")
            wait_for(lambda: self.active() == "Schreibprogramm", what="the keyboard back in the user's window")
        finally:
            stop_process(self.user)

    def test_long_labels_and_long_lists_keep_the_card_on_the_screen(self):
        with open(os.path.join(HERE, "cards.json")) as f:
            fixture = json.load(f)
        frage = fixture["frage"]["frage"]
        frage["optionen"][2]["label"] = "Später erinnern"
        path = os.path.join(self.session.home, "lang.json")
        with open(path, "w") as f:
            json.dump(fixture, f)
        self.driver.send("load", path)
        self.driver.send("show", "frage")
        self.wait_shown("Später erinnern", role="push button")
        x, y, width = self.window_at("Orda Viza: Willkommen zurück")
        self.assertEqual((x, y, width), (SCREEN_W - 340 - 12, 12, 340))
        self.shot("frage-lang")

        # 10^5 footer options and "mehr" entries: the card shows a few of each, at once.
        frage["optionen"] = [{"art": "privat", "label": "Privat %d" % i} for i in range(100000)]
        frage["mehr"] = [{"art": "zwischenzeit", "label": "Mehr %d" % i} for i in range(100000)]
        with open(path, "w") as f:
            json.dump(fixture, f)
        self.driver.send("load", path)
        self.driver.send("show", "frage")
        self.assertIsNone(self.driver.answer())  # the card it replaced
        self.wait_shown("Privat 2", role="push button")
        x, y, width = self.window_at("Orda Viza: Willkommen zurück")
        self.assertEqual((x, width), (SCREEN_W - 340 - 12, 340))
        names = [o[1] for o in self.objects()]
        self.assertNotIn("Privat 3", names)
        self.assertIn("Mehr 7", names)
        self.assertNotIn("Mehr 8", names)
        self.shot("frage-viele")

    def test_in_a_dark_theme_the_card_stays_light_search_field_included(self):
        self.driver.stop()
        self.session.env["GTK_THEME"] = "Adwaita:dark"
        self.driver = CardDriver(self.session)
        self.driver.send("show", "frage")
        self.window_at("Orda Viza: Willkommen zurück")
        x, y, w, h = self.where("Anderes Projekt oder Kunde suchen")
        shot = self.shot("frage-dunkel")
        import gi
        gi.require_version("GdkPixbuf", "2.0")
        from gi.repository import GdkPixbuf
        pix = GdkPixbuf.Pixbuf.new_from_file(shot)
        data, stride, n = pix.get_pixels(), pix.get_rowstride(), pix.get_n_channels()

        def brightness(px, py):
            p = py * stride + px * n
            return sum(data[p:p + 3]) / 3
        # Inside the field, right of the placeholder text; and the card beside the field.
        self.assertGreater(brightness(x + w - 12, y + h // 2), 200, "the search field turned dark")
        self.assertGreater(brightness(x + w // 2, y - 4), 200, "the card turned dark")

    def composited(self):
        r = self.session.run([sys.executable, "-c",
                              "import gi, sys; gi.require_version('Gtk', '3.0');"
                              "from gi.repository import Gtk, Gdk; Gtk.init_check();"
                              "sys.exit(0 if Gdk.Screen.get_default().is_composited() else 1)"])
        return r.returncode == 0


if __name__ == "__main__":
    unittest.main()
