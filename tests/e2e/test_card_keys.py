"""A question card reached and answered with the keyboard alone, in the real program on a
window manager that honours focus (xfwm4): the card leaves the keyboard with the program
the user types in until the tray menu's item, the window menu's key (Ctrl+2) or the
global shortcut asks for it; then key presses answer it and the answer reaches the
server. The global shortcut comes from a stand-in for the desktop portal
(portal_stub.py) on the session's bus; a forged Activated from another connection does
nothing.

Screenshots go to ORDA_CARD_KEYS_SHOTS (a temporary folder otherwise).
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

from e2e import ChildLines, Server, Session, stop_process, wait_for
from tray_host import TrayHost

HERE = os.path.dirname(os.path.abspath(__file__))
PASSWORD = "geheim"
ANSWER = "/api/hub/x/erfassung/antwort"
USER_WINDOW = "Schreibprogramm"
SHORTCUT = "karte-beantworten"


class CardKeys(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shots = os.environ.get("ORDA_CARD_KEYS_SHOTS") or tempfile.mkdtemp(prefix="orda-card-keys-")
        os.makedirs(cls.shots, exist_ok=True)
        cls.server = Server(password=PASSWORD)
        # Warnings and hints would own the card; these tests are about questions.
        cls.server.scenario(erfassung={"messfehler": None, "hinweis": None})
        cls.session = Session()
        cls.portal = ChildLines(["/usr/bin/python3", os.path.join(HERE, "portal_stub.py")],
                                env=cls.session.env, parse=json.loads)
        ready = cls.portal.next(timeout=10)
        assert ready and "ready" in ready, ready
        cls.wm = subprocess.Popen(["xfwm4", "--compositor=off"], env=cls.session.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.host = TrayHost(cls.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        cls.session.write_config(url=cls.server.base + "/app", user="admin", password=PASSWORD)
        cls.session.start_app()
        cls.item = cls.host.wait_for_item(timeout=20)
        cls.user = None

    @classmethod
    def tearDownClass(cls):
        if cls.user:
            stop_process(cls.user)
        cls.session.close()
        cls.host.stop()
        cls.portal.stop(goodbye="quit\n")
        stop_process(cls.wm)
        cls.server.stop()

    # --- helpers

    def run_x(self, *argv):
        return self.session.run(["xdotool", *argv]).stdout.strip()

    def xprop(self, *argv):
        return subprocess.run(["xprop", *argv], env=dict(self.session.env, LC_ALL="C.UTF-8"),
                              capture_output=True, text=True, timeout=30).stdout

    def window_name(self, wid):
        """_NET_WM_NAME: the program runs in the C locale here (the German one is not on
        every machine), where WM_NAME cannot hold „…“, so xdotool's names would be empty."""
        found = re.search(r'= "(.*)"', self.xprop("-id", wid, "_NET_WM_NAME"))
        if not found:
            return ""
        raw = found.group(1)
        # xprop escapes bytes it deems unprintable as octal.
        data = re.sub(rb"\\([0-7]{3})", lambda m: bytes([int(m.group(1), 8)]), raw.encode())
        return data.decode("utf-8", "replace").replace('\\"', '"')

    def windows(self, name):
        listed = re.findall(r"0x[0-9a-f]+", self.xprop("-root", "_NET_CLIENT_LIST"))
        return [w for w in listed if self.window_name(w) == name]

    def active(self):
        found = re.findall(r"0x[0-9a-f]+", self.xprop("-root", "_NET_ACTIVE_WINDOW"))
        return self.window_name(found[0]) if found and found[0] != "0x0" else ""

    def user_types_elsewhere(self):
        """The user's own program has the keyboard, as it has when a question comes."""
        if type(self).user is None:
            prog = ("import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk\n"
                    "w = Gtk.Window(title=%r); w.add(Gtk.Entry()); w.set_default_size(300, 100)\n"
                    "w.connect('destroy', Gtk.main_quit); w.show_all(); w.present(); Gtk.main()\n"
                    % USER_WINDOW)
            type(self).user = subprocess.Popen(["/usr/bin/python3", "-c", prog], env=self.session.env,
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ids = wait_for(lambda: self.windows(USER_WINDOW), what="the user's window")

        def in_front():
            self.run_x("windowactivate", str(int(ids[-1], 16)))
            return self.active() == USER_WINDOW
        wait_for(in_front, timeout=20, interval=0.5, what="the user's window to be active")

    def ask(self, kind):
        """A new demo question of `kind`; waits for its card. Returns the question and the
        card's window title."""
        self.server.scenario(frage_art=kind)
        frage = self.current_question()
        title = "Orda Viza: " + frage["titel"]
        wait_for(lambda: self.windows(title), timeout=40, interval=0.5, what="the question's card")
        return frage, title

    def current_question(self):
        import base64
        import urllib.request
        req = urllib.request.Request(self.server.base + "/api/hub/x/erfassung/zustand",
                                     headers={"Authorization": "Basic " + base64.b64encode(
                                         ("admin:" + PASSWORD).encode()).decode()})
        with urllib.request.urlopen(req, timeout=5) as r:
            return json.loads(r.read())["frage"]

    def keeps_keyboard_away(self, seconds=2.0):
        """For a while the card stays without the keyboard."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertEqual(self.active(), USER_WINDOW)
            time.sleep(0.2)

    def answer_by_keys(self, frage, title, search, expected):
        """The card has the keyboard, in its search field: type, Return; the server gets
        the first hit."""
        wait_for(lambda: self.active() == title, timeout=20, what="the card to have the keyboard")
        self.session.run(["xdotool", "type", "--delay", "60", search])
        time.sleep(0.5)  # the list follows the field on the main loop
        self.shot("tastatur-" + frage["art"])
        self.session.run(["xdotool", "key", "Return"])
        answer = wait_for(lambda: [e["json"] for e in self.server.log(ANSWER)
                                   if e["method"] == "POST" and (e["json"] or {}).get("frage_id") == frage["id"]],
                          timeout=20, what="the answer at the server")[-1]
        self.assertEqual(answer["ziel"], expected)
        self.assertEqual(answer["kanal"], "app")

    def shot(self, name):
        return self.session.screenshot(os.path.join(self.shots, name + ".png"))

    # --- tests

    def test_a_the_tray_item_gives_the_card_the_keyboard(self):
        self.user_types_elsewhere()
        frage, title = self.ask("rueckkehr")
        self.keeps_keyboard_away()
        texts = wait_for(lambda: [t for t in [self.item.menu().texts()] if "Auf der Karte beantworten" in t],
                         timeout=20, interval=0.5, what="the card's item in the tray menu")[0]
        # In the question's section, after its own answers.
        self.assertEqual(texts[0], frage["titel"])
        self.assertEqual(texts[texts.index("Auf der Karte beantworten") - 1], "Anderes …")
        self.item.opened()
        self.item.click(self.item.menu().find("Auf der Karte beantworten"))
        self.item.closed()
        self.answer_by_keys(frage, title, "Stadtwerke",
                            {"art": "lead", "id": 21, "name": "Anfrage Stadtwerke"})
        # The card went with its answer, and its item with it.
        wait_for(lambda: "Auf der Karte beantworten" not in self.item.menu().texts(),
                 timeout=20, interval=0.5, what="the item to go")

    def test_b_the_window_menu_key_gives_the_card_the_keyboard(self):
        self.user_types_elsewhere()
        frage, title = self.ask("ohne_todo")
        self.keeps_keyboard_away(1.0)
        main = wait_for(lambda: self.windows("Orda Viza"), what="the main window")

        def main_in_front():
            self.run_x("windowactivate", str(int(main[-1], 16)))
            return self.active() == "Orda Viza"
        wait_for(main_in_front, timeout=20, interval=0.5, what="the main window to be active")
        self.session.run(["xdotool", "key", "ctrl+2"])
        self.answer_by_keys(frage, title, "Vertrieb", {"art": "abteilung", "id": 3, "name": "Vertrieb"})

    def test_c_the_global_shortcut_gives_the_card_the_keyboard(self):
        calls = []
        deadline = time.monotonic() + 30
        while len(calls) < 2 and time.monotonic() < deadline:
            line = self.portal.next(timeout=1)
            if line and "call" in line:
                calls.append(line)
        self.assertEqual([c["call"] for c in calls], ["CreateSession", "BindShortcuts"])
        bind = calls[1]
        self.assertEqual(bind["shortcuts"], [[SHORTCUT, {"description": "Zur Karte wechseln",
                                                         "preferred_trigger": "CTRL+ALT+o"}]])
        self.assertTrue(bind["session"].endswith("/" + calls[0]["options"]["session_handle_token"]))

        self.user_types_elsewhere()
        frage, title = self.ask("weiter")
        # The same signal from anyone but the portal is not the desktop's shortcut.
        forged = self.session.run(["gdbus", "emit", "--session", "--object-path",
                                   "/org/freedesktop/portal/desktop", "--signal",
                                   "org.freedesktop.portal.GlobalShortcuts.Activated",
                                   bind["session"], SHORTCUT, "uint64 0", "@a{sv} {}"])
        self.assertEqual(forged.returncode, 0, forged.stderr)
        self.keeps_keyboard_away()
        self.portal.write("activate andere-taste\n")  # not ours
        self.keeps_keyboard_away(1.0)
        self.portal.write("activate %s\n" % SHORTCUT)
        self.answer_by_keys(frage, title, "Verwaltung", {"art": "abteilung", "id": 4, "name": "Verwaltung"})


if __name__ == "__main__":
    unittest.main()
