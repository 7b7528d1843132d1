"""The web window of the real program: local server start, downloads, diagnostics."""

import json
import os
import socket
import stat
import time
import unittest

from e2e import SERVER_DIR, Server, Session, free_port, wait_for


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class Diagnostics:
    """Asks the running program for a report through its trigger file."""

    def __init__(self, session):
        self.dir = session.config_dir
        self.report = os.path.join(self.dir, "app-diagnose.txt")
        self.picture = os.path.join(self.dir, "app-fenster.png")

    def take(self, timeout=15):
        for f in (self.report, self.picture):
            if os.path.exists(f):
                os.remove(f)
        trigger = os.path.join(self.dir, "foto-bitte")
        open(trigger, "w").close()
        wait_for(lambda: not os.path.exists(trigger), timeout=timeout, what="trigger taken")
        wait_for(lambda: os.path.exists(self.report), timeout=timeout, what="report")
        return read(self.report)


class LocalServerStart(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.port = free_port()
        self.session.write_config(url="http://127.0.0.1:%d/app" % self.port, user="admin",
                                  password="lokal", server_dir=SERVER_DIR)

    def tearDown(self):
        self.session.close()

    def test_starts_the_server_in_its_folder_and_shows_the_app(self):
        # The server inherits the program's environment: its test log is on.
        self.session.start_app({"ORDAZ_TEST": "1"})
        probe = Server.__new__(Server)
        probe.base = "http://127.0.0.1:%d" % self.port
        wait_for(probe._healthy, timeout=30, what="local server")
        reports = wait_for(lambda: [e["json"] for e in probe.log("/test/seite")
                                    if (e.get("json") or {}).get("ereignis") == "geladen"],
                           timeout=30, what="page loaded")
        self.assertEqual(reports[0]["seite"], "/app")
        # The password reached the server: the app's own login was accepted.
        logins = probe.log("/api/login")
        self.assertEqual([e["status"] for e in logins], [200])

        # Quitting asks the server it started to stop too.
        self.session.stop_app()
        wait_for(lambda: not probe._healthy(), timeout=10, what="server stopped")


class WebWindow(unittest.TestCase):
    def setUp(self):
        self.server = Server(password="geheim")
        self.session = Session()
        self.diag = Diagnostics(self.session)

    def tearDown(self):
        self.session.close()
        self.server.stop()

    def test_csv_download_gets_a_counter_instead_of_overwriting(self):
        downloads = os.path.join(self.session.home, "Ablage")
        os.makedirs(downloads)
        config = os.path.join(self.session.home, ".config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Ablage"\n')
        with open(os.path.join(downloads, "x.csv"), "w") as f:
            f.write("alt\n")
        self.session.write_config(url=self.server.base + "/export.csv", user="", password="")
        self.session.start_app()
        saved = os.path.join(downloads, "1-x.csv")
        wait_for(lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, timeout=30,
                 what="1-x.csv")
        self.assertEqual(read(os.path.join(downloads, "x.csv")), "alt\n")
        self.assertNotEqual(read(saved), "alt\n")

    def test_download_without_destination_shows_the_failure_alert(self):
        # The Downloads folder is a file: no destination can be made there.
        config = os.path.join(self.session.home, ".config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Ablage"\n')
        with open(os.path.join(self.session.home, "Ablage"), "w") as f:
            f.write("keine Mappe\n")
        self.session.write_config(url=self.server.base + "/export.csv", user="", password="")
        self.session.start_app()

        # Under a loaded machine the web processes take their time: first the request,
        # then the alert itself (a dialog window), rather than any two windows.
        wait_for(lambda: self.server.log("/export.csv"), timeout=90, what="the download asked for")

        def visible():
            return self.session.run(["xdotool", "search", "--onlyvisible", "--pid",
                                     str(self.session.app.pid)]).stdout.split()

        def kind(w):
            return self.session.run(["xprop", "-id", w, "_NET_WM_WINDOW_TYPE"]).stdout

        def alert():
            return [w for w in visible() if "_NET_WM_WINDOW_TYPE_DIALOG" in kind(w)]
        found = wait_for(alert, timeout=60, what="the failure alert")
        self.assertEqual(len(found), 1, found)
        names = {self.session.run(["xdotool", "getwindowname", w]).stdout.strip()
                 for w in visible() if w not in found}
        self.assertIn("Orda Viza", names)

    def test_diagnostics_report_and_picture_once_per_trigger(self):
        # With access, so the hub checks in the server's log tell how time goes by.
        self.session.write_config(url=self.server.base + "/app", user="admin", password="geheim")
        self.session.start_app()
        wait_for(lambda: self.server.log("/test/seite"), timeout=30, what="page loaded")
        report = self.diag.take()
        lines = report.split("\n")
        self.assertTrue(lines[0].startswith("Viza: "), report)
        self.assertIn("Fenster sichtbar: true", lines[1])
        self.assertIn("Adresse: %s/app" % self.server.base, lines[1])
        self.assertIn("wartetAufServer: false", lines[1])
        page = json.loads(lines[2])
        self.assertEqual(page["adresse"], self.server.base + "/app")
        self.assertEqual(page["fehler"], [])
        # The picture follows the report.
        wait_for(lambda: os.path.exists(self.diag.picture) and
                 os.path.getsize(self.diag.picture) > 1000, what="picture")
        for f in (self.diag.report, self.diag.picture):
            self.assertEqual(stat.S_IMODE(os.stat(f).st_mode), 0o600, f)
        with open(self.diag.picture, "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

        # Without a new trigger nothing is written again: hub checks come at least 7 s
        # apart, several diagnostics ticks (2 s) happen before the second.
        os.remove(self.diag.report)
        checks = len(self.server.log("/api/hub/push"))
        wait_for(lambda: len(self.server.log("/api/hub/push")) >= checks + 2, timeout=45,
                 interval=0.5, what="two more hub checks")
        self.assertFalse(os.path.exists(self.diag.report))

    def test_unreachable_address_shows_the_unreachable_page(self):
        # A loopback address that is not "this machine" by name, with nothing listening.
        self.session.write_config(url="http://127.0.0.2:%d/app" % free_port(), user="",
                                  password="")
        self.session.start_app()
        deadline = time.monotonic() + 30
        report = ""
        while time.monotonic() < deadline:
            report = self.diag.take()
            if "ist nicht erreichbar" in report:
                break
            time.sleep(0.5)
        self.assertIn("wartetAufServer: true", report)
        self.assertIn("Der Server unter 127.0.0.2 ist nicht erreichbar.", report)


class Recovery(unittest.TestCase):
    """Status pages that promise a way back keep it."""

    def setUp(self):
        self.session = Session()
        self.diag = Diagnostics(self.session)
        self.server = None

    def tearDown(self):
        self.session.close()
        if self.server:
            self.server.stop()

    def page_loads(self):
        return [e for e in self.server.log("/app") if e["method"] == "GET"]

    def shows(self, text):
        wait_for(lambda: text in self.diag.take(), timeout=30, interval=0.5, what=text)

    def test_unreachable_page_without_password_retries_by_itself(self):
        port = free_port()
        # No server folder: nothing is started, the first check shows the page.
        self.session.write_config(url="http://127.0.0.1:%d/app" % port, user="", password="")
        self.session.start_app()
        self.shows("Der Server unter 127.0.0.1 ist nicht erreichbar.")
        # The server comes up at that address; the status poll's schedule finds it.
        self.server = Server(password="geheim", port=port)
        wait_for(self.page_loads, timeout=45, interval=0.5, what="the app loaded by itself")

    def test_ctrl_r_on_the_invalid_address_page_reads_the_file_again(self):
        self.server = Server(password="geheim")
        self.session.write_config(url="kein Ort", user="", password="")
        self.session.start_app()
        self.shows("Die Adresse in ~/.orda-zeit/app.json ist ungültig.")
        self.session.write_config(url=self.server.base + "/app", user="", password="")
        window = wait_for(lambda: self.session.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Orda Viza$"]).stdout.split(),
            timeout=10, what="main window")[0]
        # The setup window may open meanwhile and take the key: it goes again.
        def reloaded():
            if self.page_loads():
                return True
            self.session.run(["xdotool", "windowfocus", "--sync", window, "key", "ctrl+r"])
            return False
        wait_for(reloaded, timeout=30, interval=3, what="the app loaded after Ctrl+R")


class EditMenu(unittest.TestCase):
    """The "Bearbeiten" commands act on the page's focused field; other shortcuts reach
    the page's own handlers."""

    def setUp(self):
        self.server = Server(password="geheim")
        self.session = Session()
        self.session.write_config(url=self.server.base + "/app", user="", password="")
        self.session.start_app()

    def tearDown(self):
        self.session.close()
        self.server.stop()

    def reports(self, kind):
        found = [e["json"] for e in self.server.log("/test/seite")
                 if (e.get("json") or {}).get("ereignis") == kind]
        return sorted(found, key=lambda r: r.get("n", 0))

    def field_reads(self, text, what):
        last = lambda: (self.reports("eingabe") or [{}])[-1].get("wert")
        try:
            wait_for(lambda: last() == text, timeout=10)
        except AssertionError:
            self.fail("%s: the field reads %r, not %r" % (what, last(), text))

    def keys(self, *keys):
        self.session.run(["xdotool", "windowfocus", "--sync", self.window, "key",
                          "--clearmodifiers", *keys])

    def test_edit_commands_act_on_the_focused_field(self):
        wait_for(lambda: self.reports("geladen"), timeout=30, what="page loaded")
        self.window = wait_for(lambda: self.session.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Orda Viza$"]).stdout.split(),
            timeout=10, what="main window")[0]
        self.session.run(["xdotool", "windowfocus", "--sync", self.window])
        wait_for(lambda: self.reports("feldfokus"), timeout=10, what="the note field focused")
        self.session.run(["xdotool", "windowfocus", "--sync", self.window, "type", "eins zwei"])
        self.field_reads("eins zwei", "typed")
        steps = [
            (("ctrl+a", "ctrl+c", "End", "ctrl+v"), "eins zweieins zwei", "copy, paste"),
            (("ctrl+z",), "eins zwei", "undo"),
            (("ctrl+shift+z",), "eins zweieins zwei", "redo"),
            (("ctrl+a", "ctrl+x"), "", "cut"),
            (("ctrl+alt+shift+v",), "eins zweieins zwei", "paste as plain text"),
            (("ctrl+a", "x"), "x", "select all"),
        ]
        for keys, text, what in steps:
            if keys[:2] == ("ctrl+a", "ctrl+c"):
                # The copy is the page's own work: on a loaded machine a paste sent in the
                # same burst can come before the clipboard holds the text.
                self.keys(*keys[:2])
                time.sleep(1)
                keys = keys[2:]
            self.keys(*keys)
            self.field_reads(text, what)
        # The same through the menu itself: F10, then "Bearbeiten" → "Alles auswählen"
        # (the last item but one), then a key that replaces the selection.
        self.keys("y")
        self.field_reads("xy", "typed again")
        self.keys("F10", "Right", "Right", "Up", "Up", "Return")
        self.keys("z")
        self.field_reads("z", "select all from the menu")
        # Shortcuts the program has no menu item for reach the page.
        for key in ("ctrl+e", "alt+g", "ctrl+shift+k"):
            self.keys(key)

        def seen():
            return [(r["taste"], r["strg"]) for r in self.reports("taste")
                    if r["taste"] not in ("Control", "Shift", "Alt", "Meta")]
        wait_for(lambda: seen() == [("e", True), ("g", False), ("K", True)], timeout=10,
                 what="the field's own key handler")
        # Ctrl+K is the page's shortcut for its palette.
        self.keys("ctrl+k")
        wait_for(lambda: self.reports("palette"), timeout=10, what="palette() from Ctrl+K")


if __name__ == "__main__":
    unittest.main()
