"""Today's to-dos and the booking-hint mode in the tray menu of the real program, read and
clicked over D-Bus as a panel does, against the demo server."""

import json
import os
import re
import stat
import tempfile
import time
import unittest

from e2e import Server, Session, wait_for
from test_tray import LibDbusmenuWatch
from tray_host import COLUMN_GAP, TrayHost, pump

PASSWORD = "geheim"
APP = "de.tannvolk.OrdaViza"
SCREEN_W = 1400  # the session's Xvfb screen


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def top_level(tree):
    """A menu as dbusmenu_watch.py prints it, as its top-level lines: [label, toggle-state]
    pairs, "---" for separators."""
    return ["---" if n["type"] == "separator" else [n["label"], n["toggle-state"]] for n in tree]


def state_of(tree, left):
    """The toggle state of the top-level line whose left column is `left`, or None."""
    for line in tree:
        if line != "---" and line[0].rsplit(COLUMN_GAP, 1)[0] == left:
            return line[1]
    return None


class Fokus(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server(password=PASSWORD)
        cls.session = Session()
        cls.host = TrayHost(cls.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        cls.session.write_config(url=cls.server.base + "/app", user="admin", password=PASSWORD,
                                 server_dir=None)
        cls.session.start_app()
        cls.item = cls.host.wait_for_item(timeout=20)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.host.stop()
        cls.server.stop()

    def label(self):
        return self.item.prop("XAyatanaLabel")

    def wait_label(self, predicate, what, timeout=30):
        found = pump(lambda: predicate(self.label()), timeout, step=0.1)
        self.assertTrue(found, f"{what}; label is {self.label()!r}")

    def section(self):
        """The to-do lines: from "Heute" to the separator after it."""
        children = self.item.menu().children
        start = next((i for i, c in enumerate(children) if c.text == "Heute"), None)
        if start is None:
            return []
        end = next(i for i in range(start, len(children)) if children[i].is_separator)
        return children[start:end]

    def click(self, text):
        self.item.opened()
        self.item.click(text)
        self.item.closed()

    def test_todos_start_and_stop_from_the_tray(self):
        client = LibDbusmenuWatch(self.session.env, self.item.bus_name, self.item.menu_path)
        self.addCleanup(client.stop)
        lines = wait_for(self.section, timeout=30, what="the to-do section")
        # Right after the separator below the status line (a capture section may stand above).
        children = self.item.menu().texts()
        at = children.index("Heute")
        self.assertEqual(children[at - 1], "---")
        self.assertEqual(children[at + len(lines)], "---")
        self.assertEqual(children[at + len(lines) + 1], "Quellhof öffnen")
        by_name = {line.columns[0]: line for line in lines}
        self.assertEqual(list(by_name), [
            "Heute", "Ziel: Angebote", "Angebot schreiben · Kunde A",
            "Website-Texte prüfen · Website-Relaunch", "Belege sortieren",
            "Team-Runde vorbereiten · Vertrieb",
            "Stoppen"])
        self.assertFalse(by_name["Heute"].enabled)
        self.assertRegex(by_name["Ziel: Angebote"].columns[1], r"^\d+:\d\d / 6:00 \(\d+ %\)$")
        running = by_name["Angebot schreiben · Kunde A"]
        self.assertEqual((running.toggle_type, running.toggle_state), ("checkmark", 1))
        self.assertEqual(running.accessible_desc, "Läuft – klicken zum Stoppen")
        self.assertRegex(running.columns[1], r"^0:\d\d / 2:00$")
        done = by_name["Team-Runde vorbereiten · Vertrieb"]
        self.assertFalse(done.enabled)
        self.assertEqual(done.accessible_desc, "Erledigt")
        self.assertEqual(by_name["Belege sortieren"].columns[1], "0:00 / 0:30")
        self.wait_label(lambda l: l.startswith(" ▶ Angebot schreiben 0:2"), "the running to-do")

        # A click starts another to-do: POST start with its id, then the label follows.
        mark = len(self.server.log())
        self.click("Website-Texte prüfen · Website-Relaunch")
        starts = wait_for(lambda: [e for e in self.server.log()[mark:]
                                   if e["path"] == "/api/hub/x/fokus/start"], what="POST start")
        self.assertEqual(starts[0]["method"], "POST")
        self.assertEqual(starts[0]["json"], {"task_id": 102})
        self.wait_label(lambda l: l == " ▶ Website-Texte prüfen 0:00", "the started to-do")
        wait_for(lambda: {l.columns[0]: l.toggle_state for l in self.section()}
                 .get("Website-Texte prüfen · Website-Relaunch") == 1, what="its check mark")
        self.assertNotEqual({l.columns[0]: l.toggle_state for l in self.section()}
                            ["Angebot schreiben · Kunde A"], 1)
        # A panel on libdbusmenu-glib follows the rebuilt section.
        client.wait(lambda t: state_of(top_level(t), "Website-Texte prüfen · Website-Relaunch") == 1
                    and state_of(top_level(t), "Angebot schreiben · Kunde A") != 1,
                    "the started to-do checked", timeout=20)

        # "Stoppen": no running to-do in the label any more (the capture or status text instead).
        self.click("Stoppen")
        self.wait_label(lambda l: l and not l.startswith(" ▶"), "the label after stopping")
        wait_for(lambda: "Stoppen" not in [l.text for l in self.section()], what="no Stoppen line")
        stops = [e for e in self.server.log()[mark:] if e["path"] == "/api/hub/x/fokus/stop"]
        self.assertEqual([e["json"] for e in stops], [{}])
        client.wait(lambda t: state_of(top_level(t), "Heute") is not None
                    and state_of(top_level(t), "Stoppen") is None
                    and state_of(top_level(t), "Website-Texte prüfen · Website-Relaunch") != 1,
                    "the stopped to-do", timeout=20)

    def test_hint_mode_switches_in_app_json(self):
        path = os.path.join(self.session.config_dir, "app.json")
        before = read_json(path)
        entry = self.item.menu().find("Hinweise zur Buchung")
        self.assertEqual(entry.texts(), ["Aus", "Nur beim Wechsel", "Wechsel und Erinnerung"])
        self.assertEqual(entry.find("Wechsel und Erinnerung").toggle_state, 1)
        for text, mode in [("Nur beim Wechsel", "wechsel"), ("Aus", "aus"),
                           ("Wechsel und Erinnerung", "beides")]:
            with self.subTest(mode):
                self.click(text)
                wait_for(lambda: read_json(path).get("hinweise") == mode,
                         timeout=10, what="hinweise = " + mode)
                written = read_json(path)
                self.assertEqual(list(written), list(before) + ["hinweise"])
                self.assertEqual({k: written[k] for k in before}, before)
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
                checks = wait_for(lambda: [n.toggle_state for n in
                                           self.item.menu().find("Hinweise zur Buchung").children]
                                  if self.item.menu().find(text).toggle_state == 1 else None,
                                  timeout=10, what="check mark on " + text)
                self.assertEqual(checks.count(1), 1)
        # No temporary copy is left beside it.
        self.assertEqual([n for n in os.listdir(self.session.config_dir) if "app.json" in n],
                         ["app.json"])


class Karten(unittest.TestCase):
    """The warning and the hint of the demo's capture state as cards, read and pressed over
    AT-SPI. Screenshots go to ORDA_FOKUS_SHOTS (a temporary folder otherwise)."""

    def setUp(self):
        self.shots = os.environ.get("ORDA_FOKUS_SHOTS") or tempfile.mkdtemp(prefix="orda-fokus-")
        os.makedirs(self.shots, exist_ok=True)
        self.server = Server(password=PASSWORD)
        self.addCleanup(self.server.stop)
        # No open question, so that the hint is not kept waiting behind its card; the agent
        # that stopped measuring ten minutes ago.
        self.server.scenario(erfassung={"frage": None,
                                        "messfehler": {"warnung": 1, "seit": int(time.time()) - 600}})
        self.session = Session()
        self.addCleanup(self.session.close)
        self.session.start_a11y()
        self.session.write_config(url=self.server.base + "/app", user="admin", password=PASSWORD)
        self.session.start_app()
        self.addCleanup(self.session.stop_app)

    def a11y(self, *args):
        return self.session.atspi(*args)

    def shown(self, name, role=None, timeout=30):
        def found():
            r = self.a11y("--app", APP, "dump", "--json")
            objects = json.loads(r.stdout) if r.returncode == 0 else []
            return [o for o in objects if o[1] == name and o[2] and (role is None or o[0] == role)]
        return wait_for(found, timeout=timeout, what="%r over AT-SPI" % name)

    def press(self, name):
        self.shown(name)
        r = self.a11y("--app", APP, "press", name)
        self.assertEqual(r.returncode, 0, "pressing %r: %s" % (name, r.stderr))

    def window(self, title):
        r = self.session.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"])
        return r.stdout.split()

    def shot(self, name):
        pump(None, 0.6)  # the slide-in has ended
        return self.session.screenshot(os.path.join(self.shots, name + ".png"))

    def settings(self):
        path = os.path.join(self.session.home, ".config", "de.tannvolk.OrdaViza", "settings.ini")
        try:
            with open(path, encoding="utf-8") as f:
                return f.read()
        except OSError:
            return ""

    def test_warning_then_hint_then_a_change_of_target(self):
        warning = "Deine Viza wird gerade nicht aufgezeichnet"
        self.shown("Orda Viza: " + warning, role="frame")
        self.assertTrue(self.window("Orda Viza: " + warning))
        self.shown("Verstanden", role="push button")
        self.shot("warnung")
        self.assertNotIn("messwarnung", self.settings())
        self.press("Verstanden")
        wait_for(lambda: re.search(r"^messwarnung=1$", self.settings(), re.M), timeout=10,
                 what="messwarnung stored")
        wait_for(lambda: not self.window("Orda Viza: " + warning), what="the warning to go")

        # The hint of the state comes at the next dispatch, with its one button.
        hint = "Jetzt auf „Kunde A“"
        self.shown("Orda Viza: " + hint, role="frame")
        # The pointer resting on the card holds its 6 seconds (on a slow machine too).
        self.session.run(["xdotool", "mousemove", str(SCREEN_W - 340 - 12 + 60), "30"])
        self.shown("Ändern", role="push button")
        self.shot("hinweis")
        self.press("Ändern")
        self.session.run(["xdotool", "mousemove", "10", "990"])
        self.shown("Orda Viza: Worauf soll die Viza laufen?", role="frame")
        self.shown("Anderes Projekt oder Kunde suchen")
        for button in ("Ab jetzt privat", "Abbrechen"):
            self.shown(button, role="push button")
        self.shot("ziel")
        mark = len(self.server.log())
        self.press("Ab jetzt privat")
        posts = wait_for(lambda: [e for e in self.server.log()[mark:]
                                  if e["path"] == "/api/hub/x/erfassung/privat"], what="POST privat")
        self.assertEqual(posts[0]["json"], {"an": True})
        self.shown("Orda Viza: Privat ab jetzt", role="frame")
        self.shot("privat")
        # The acknowledged warning does not come back; the short card goes by itself.
        wait_for(lambda: not self.window("Orda Viza: Privat ab jetzt"), timeout=15,
                 what="the short card to go")
        self.assertFalse(self.window("Orda Viza: " + warning))


if __name__ == "__main__":
    unittest.main()
