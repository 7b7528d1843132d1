"""Capture questions in the real program against the demo server: the question card
pressed over AT-SPI, the tray menu's capture section over D-Bus, and a notification
action from python3-dbusmock's notification daemon. Every answer must reach the server
with the question's id and the channel "app".

Screenshots go to ORDA_CAPTURE_SHOTS (a temporary folder otherwise).
"""

import json
import os
import re
import tempfile
import unittest

from e2e import Server, Session, wait_for
from tray_host import GLib, TrayHost, pump
from test_menubar import NotificationServer

HERE = os.path.dirname(os.path.abspath(__file__))
PASSWORD = "geheim"
SCREEN_W = 1400
ANSWER = "/api/hub/x/erfassung/antwort"


class CaptureSession:
    """The program with a tray host, a notification daemon and AT-SPI, against a demo server."""

    health_down = False
    browser = True  # whatever this machine has

    @classmethod
    def setUpClass(cls):
        cls.shots = os.environ.get("ORDA_CAPTURE_SHOTS") or tempfile.mkdtemp(prefix="orda-capture-")
        os.makedirs(cls.shots, exist_ok=True)
        cls.server = Server(password=PASSWORD)
        if cls.health_down:
            cls.server.scenario(health=503)  # the window keeps a status page
        # Warnings and hints would own the card; these tests are about questions.
        cls.server.scenario(erfassung={"messfehler": None, "hinweis": None})
        cls.session = Session()
        if not cls.browser:
            cls.session.hide_browsers()
        cls.session.start_a11y()
        cls.host = TrayHost(cls.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        cls.notes = NotificationServer(cls.session, cls.host.connection)
        cls.session.write_config(url=cls.server.base + "/app", user="admin", password=PASSWORD)
        cls.session.start_app()
        cls.item = cls.host.wait_for_item(timeout=20)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.notes.stop()
        cls.host.stop()
        cls.server.stop()

    # --- helpers

    def ask(self, kind, **patch):
        """A new demo question of `kind`; waits until the program's menu shows it."""
        self.server.scenario(frage_art=kind, erfassung=patch)
        frage = self.current_question()
        wait_for(lambda: self.menu_texts()[:1] == [frage["titel"]], timeout=40,
                 interval=0.5, what="the question in the tray menu")
        return frage

    def current_question(self):
        # The state as the app reads it, with the same credentials.
        import base64
        import urllib.request
        req = urllib.request.Request(self.server.base + "/api/hub/x/erfassung/zustand",
                                     headers={"Authorization": "Basic " + base64.b64encode(
                                         ("admin:" + PASSWORD).encode()).decode()})
        with urllib.request.urlopen(req, timeout=5) as r:
            return json.loads(r.read())["frage"]

    def menu_texts(self):
        return self.item.menu().texts()

    def answers(self, frage_id):
        return [e["json"] for e in self.server.log(ANSWER)
                if e["method"] == "POST" and (e["json"] or {}).get("frage_id") == frage_id]

    def wait_answer(self, frage_id):
        return wait_for(lambda: self.answers(frage_id), timeout=20, what="the answer at the server")[-1]

    def a11y(self, *args):
        return self.session.atspi(*args)

    def objects(self):
        r = self.a11y("--app", "de.tannvolk.OrdaViza", "dump", "--json")
        if r.returncode != 0:
            r = self.a11y("--app", "Orda Viza", "dump", "--json")
        return json.loads(r.stdout) if r.returncode == 0 else []

    def wait_shown(self, name, role=None):
        def found():
            return [o for o in self.objects()
                    if o[1] == name and o[2] and (role is None or o[0] == role)]
        return wait_for(found, timeout=40, interval=0.5, what="%r over AT-SPI" % name)

    def press(self, name):
        self.wait_shown(name)
        for app in ("de.tannvolk.OrdaViza", "Orda Viza"):
            r = self.a11y("--app", app, "press", name)
            if r.returncode == 0:
                return
        self.fail("pressing %r: %s" % (name, r.stderr))

    def window_at(self, title):
        """The card window's position once it has stopped sliding."""
        last = [None]

        def settled():
            ids = self.session.run(["xdotool", "search", "--name",
                                    "^" + re.escape(title) + "$"]).stdout.split()
            if not ids:
                return None
            geo = self.session.run(["xdotool", "getwindowgeometry", "--shell", ids[-1]]).stdout
            fields = dict(line.split("=", 1) for line in geo.split())
            pos = (int(fields["X"]), int(fields["Y"]), int(fields["WIDTH"]))
            if last[0] == pos:
                return pos
            last[0] = pos
            return None
        return wait_for(settled, timeout=20, interval=0.3, what="window %r at rest" % title)

    def shot(self, name):
        return self.session.screenshot(os.path.join(self.shots, name + ".png"))

    def toolkit_complaints(self):
        """GLib criticals and warnings in the program's log (the C library's missing
        locale aside, which is the test machine's)."""
        with open(os.path.join(self.session.home, "app.log"), errors="replace") as f:
            return [line.strip() for line in f
                    if re.search(r"-(CRITICAL|WARNING) \*\*", line)
                    and "Locale not supported" not in line]



class Capture(CaptureSession, unittest.TestCase):
    def test_a_card_row_answers_and_a_rule_suggestion_follows(self):
        frage = self.ask("rueckkehr")
        title = "Orda Viza: " + frage["titel"]
        self.wait_shown(title, role="frame")
        x, y, width = self.window_at(title)
        self.assertEqual((x + width, y), (SCREEN_W - 12, 12))
        self.shot("frage")

        self.press("Kunde A, Zuletzt gebucht")
        answer = self.wait_answer(frage["id"])
        self.assertEqual(answer, {"art": "ziel", "ziel": {"art": "projekt", "id": 12, "name": "Kunde A"},
                                  "frage_id": frage["id"], "kanal": "app"})

        # The server suggests a rule; "Immer so" switches it on.
        self.wait_shown("Immer so", role="push button")
        self.shot("regel")
        self.press("Immer so")
        rule = wait_for(lambda: [e["json"] for e in self.server.log("/api/hub/x/erfassung/regel")],
                        timeout=20, what="the rule switch")[-1]
        self.assertIs(rule["an"], True)
        self.assertIs(type(rule["id"]), int)

        # Both cards went away inside the AT-SPI action that answered them: the toolkit
        # has nothing to complain about.
        wait_for(lambda: not [o for o in self.objects()
                              if o[0] == "frame" and o[1].startswith("Orda Viza: ") and o[2]],
                 timeout=20, what="the card gone")
        self.assertEqual(self.toolkit_complaints(), [])

    def test_the_menu_section_answers(self):
        frage = self.ask("ohne_todo", nur_menueleiste=True)
        texts = self.menu_texts()
        labels = [o["label"] for o in frage["optionen"]]
        self.assertEqual(texts[:len(labels) + 3], [frage["titel"], *labels, "Anderes …", "---"])
        root = self.item.menu()
        self.assertFalse(root.children[0].enabled)  # the header
        # As a panel does: open the menu, read it, click.
        self.item.opened()
        self.item.click(self.item.menu().find("Später"))
        self.item.closed()
        self.assertEqual(self.wait_answer(frage["id"]),
                         {"art": "spaeter", "frage_id": frage["id"], "kanal": "app"})
        # The answered question leaves the menu.
        wait_for(lambda: frage["titel"] not in self.menu_texts(), timeout=40, interval=0.5,
                 what="the section to go")

    def test_a_notification_action_answers(self):
        # Notified only where no card asks it: in menu-bar-only mode.
        self.addCleanup(self.server.scenario, erfassung={"nur_menueleiste": False})
        frage = self.ask("weiter", nur_menueleiste=True)
        note = wait_for(lambda: [n for n in self.notes.notes() if n[1] == frage["titel"]],
                        timeout=30, what="the question's notification")[-1]
        nid, _, body, actions, _ = note
        self.assertEqual(body, frage["text"])
        pairs = list(zip(actions[::2], actions[1::2]))
        self.assertIn(("o2", "Kurze Pause"), pairs)
        self.assertIn(("anderes", "Anderes …"), pairs)
        self.notes._mock("EmitSignal", GLib.Variant("(sssav)", (
            "org.freedesktop.Notifications", "ActionInvoked", "us",
            [GLib.Variant("u", nid), GLib.Variant("s", "o2")])))
        self.assertEqual(self.wait_answer(frage["id"]),
                         {"art": "pause", "frage_id": frage["id"], "kanal": "app"})
        # The answered question's notification is taken back.
        def closed():
            (calls,) = self.notes._mock("GetCalls")
            return [a for _, m, a in calls if m == "CloseNotification" and a[0] == nid]
        wait_for(closed, timeout=15, what="CloseNotification")

    def test_a_todo_without_target_asks_for_one_and_answers_again(self):
        frage = self.ask("ohne_todo")
        self.press("Belege sortieren, To-do für heute")
        self.wait_shown("Orda Viza: Worauf wird dieses To-do gebucht?", role="frame")
        self.shot("ziel")
        self.press("Website-Relaunch, Bäckerei Korn")
        task = wait_for(lambda: [e["json"] for e in self.server.log("/api/hub/x/buchung/task")],
                        timeout=20, what="the to-do's target")[-1]
        self.assertEqual(task, {"task_id": 103, "art": "projekt", "ziel_id": 13})
        wait_for(lambda: len(self.answers(frage["id"])) == 2, timeout=20, what="the second answer")
        log = [e for e in self.server.log(ANSWER) if (e["json"] or {}).get("frage_id") == frage["id"]]
        self.assertEqual([e["status"] for e in log], [409, 200])
        self.assertEqual(log[0]["json"], log[1]["json"])
        self.assertEqual(log[1]["json"], {"art": "todo", "task_id": 103, "frage_id": frage["id"],
                                          "kanal": "app"})

    def test_an_absence_is_booked_to_its_own_target(self):
        frage = self.ask("lang")
        self.wait_shown("Orda Viza: " + frage["titel"], role="frame")
        self.shot("frage-lang")
        self.press("Zwischenzeit zuordnen …")
        self.wait_shown("Orda Viza: Woran hast du in der Zwischenzeit gearbeitet?", role="frame")
        self.shot("zwischenzeit")
        self.press("Anfrage Stadtwerke, Mail von heute")
        self.assertEqual(self.wait_answer(frage["id"]),
                         {"frage_id": frage["id"], "kanal": "app", "art": "zwischenzeit",
                          "ziel": {"art": "lead", "id": 21, "name": "Anfrage Stadtwerke"}})
        # Back to the question, which is still open.
        self.wait_shown("Orda Viza: " + frage["titel"], role="frame")

    def test_more_opens_the_question_page_and_answers_nothing(self):
        frage = self.ask("weiter")
        self.wait_shown("Orda Viza: " + frage["titel"], role="frame")
        mark = len(self.server.log("/test/seite"))
        self.press("Mehr …")

        def opened():
            reports = [e.get("json") or {} for e in self.server.log("/test/seite")[mark:]]
            return any(r.get("ereignis") == "nfOeffnen" for r in reports)
        wait_for(opened, timeout=20, what="nfOeffnen() in the page")
        self.assertEqual(self.answers(frage["id"]), [])


class Chooser(CaptureSession, unittest.TestCase):
    """Without the web app in the window and without a browser, "Anderes …" opens the
    program's own chooser."""

    health_down = True
    browser = False

    def test_other_opens_the_chooser(self):
        frage = self.ask("ohne_todo", nur_menueleiste=True)
        self.item.opened()
        self.item.click(self.item.menu().find("Anderes …"))
        self.item.closed()
        self.wait_shown("Übernehmen", role="push button")
        for name in ("Später", "Abbrechen", "Auswahl"):
            self.wait_shown(name)
        self.shot("auswahl")
        # The pop-up list: to-dos, then departments, then "Privat", with lines between.
        self.press("Auswahl")
        for name in ("Belege sortieren", "Abteilung: Vertrieb", "Abteilung: Verwaltung", "Privat"):
            self.wait_shown(name)
        self.shot("auswahl-liste")
        self.session.run(["xdotool", "key", "Escape"])
        self.press("Übernehmen")
        self.assertEqual(self.wait_answer(frage["id"]),
                         {"art": "todo", "task_id": 101, "frage_id": frage["id"], "kanal": "app"})


if __name__ == "__main__":
    unittest.main()
