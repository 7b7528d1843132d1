"""The tray item of the real program on a private session bus: its menu and label as a
panel reads them, opening the window from the menu, and notifications for hub items and
pending entries, recorded by python3-dbusmock's notification daemon."""

import os
import subprocess
import time
import unittest

from e2e import Server, Session, stop_process, wait_for
from tray_host import Gio, GLib, GnomeLikeMenu, TrayHost, pump
from test_tray import LibDbusmenuWatch, line
from test_web import Diagnostics

PASSWORD = "geheim"
NOTIFY_PATH = "/org/freedesktop/Notifications"


class NotificationServer:
    """python3-dbusmock's notification daemon on the session's bus, asked over its
    org.freedesktop.DBus.Mock interface."""

    def __init__(self, session, connection):
        self.connection = connection
        python = os.environ.get("ORDA_PYTHON", "/usr/bin/python3")
        self.proc = subprocess.Popen([python, "-m", "dbusmock", "--session", "-t",
                                      "notification_daemon"], env=session.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self._owned, timeout=15, what="notification daemon")

    def _owned(self):
        (has,) = self._bus("NameHasOwner", GLib.Variant("(s)", ("org.freedesktop.Notifications",)))
        return has

    def _bus(self, method, args):
        return self.connection.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
            args, None, Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def _mock(self, method, args=None):
        return self.connection.call_sync(
            "org.freedesktop.Notifications", NOTIFY_PATH, "org.freedesktop.DBus.Mock", method,
            args, None, Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def notes(self):
        """Each Notify call as (id the daemon gave it, summary, body, actions, hints)."""
        (calls,) = self._mock("GetCalls")
        out, next_id = [], 1
        for _, method, args in calls:
            if method != "Notify":
                continue
            _, replaces, _, summary, body, actions, hints, _ = args
            if replaces:
                nid = replaces
            else:
                nid, next_id = next_id, next_id + 1
            out.append((nid, summary, body, list(actions), dict(hints)))
        return out

    def click(self, nid):
        self._mock("EmitSignal", GLib.Variant("(sssav)", (
            "org.freedesktop.Notifications", "ActionInvoked", "us",
            [GLib.Variant("u", nid), GLib.Variant("s", "default")])))

    def stop(self):
        stop_process(self.proc)


class MenuBar(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server(password=PASSWORD)
        # Without to-dos and capture state the label and lines come from the status poll alone.
        cls.server.scenario(status={"/api/hub/x/erfassung/zustand": 404,
                                    "/api/hub/x/fokus/tag": 404})
        cls.session = Session()
        address = cls.session.env["DBUS_SESSION_BUS_ADDRESS"]
        cls.host = TrayHost(address).start()  # a panel that is there before the program
        cls.notes = NotificationServer(cls.session, cls.host.connection)
        cls.session.write_config(url=cls.server.base + "/app", user="admin", password=PASSWORD)
        cls.session.start_app()
        cls.item = cls.host.wait_for_item(timeout=20)
        # Two more panels that read the menu once now and then follow its signals.
        cls.gnome = GnomeLikeMenu(cls.item)
        cls.watch = LibDbusmenuWatch(cls.session.env, cls.item.bus_name, cls.item.menu_path)

    @classmethod
    def tearDownClass(cls):
        cls.watch.stop()
        cls.gnome.close()
        cls.session.close()
        cls.notes.stop()
        cls.host.stop()
        cls.server.stop()

    def label(self, want, timeout=30):
        return pump(lambda: self.item.prop("XAyatanaLabel") == want, timeout, step=0.1)

    def test_menu_lines_and_label_follow_the_status(self):
        self.assertTrue(self.label(" Kunde A · 3"), self.item.prop("XAyatanaLabel"))
        texts = self.item.menu().texts()
        # The tooltip carries the label and the status line; the symbol says "tracking".
        self.assertEqual(self.item.prop("ToolTip")[3].split("\n"), ["Kunde A · 3", texts[0]])
        self.assertEqual(self.item.prop("IconName"), "de.tannvolk.OrdaViza-tray-tracking-symbolic")
        self.assertEqual(len(texts), 10, texts)
        self.assertRegex(texts[0], r"^Arbeit: Kunde A · seit \d\d:\d\d$")
        self.assertEqual(texts[1:], [
            "---", "Quellhof öffnen", "Suchen …", "Mitteilungen · 3 neu", "Aufgaben · 3 fällig",
            "---", "Hinweise zur Buchung", "Beim Anmelden starten", "Beenden"])
        # The panels that read the first lines at start-up see the current ones.
        self.assertTrue(pump(lambda: self.gnome.tree().texts() == texts, 10),
                        self.gnome.tree().dump())
        tree = self.watch.wait(lambda t: line(t, texts[0]) and line(t, texts[4]),
                               "the status lines")
        self.assertEqual([n["label"] for n in tree if n["type"] != "separator"],
                         [t for t in texts if t != "---"])

    def test_open_line_presents_the_hidden_window(self):
        diag = Diagnostics(self.session)
        wait_for(lambda: self.server.log("/test/seite"), timeout=30, what="page loaded")
        window = self.session.run(["xdotool", "search", "--onlyvisible", "--name", "^Orda Viza$"]).stdout.split()
        self.assertTrue(window, "no main window on the display")
        # Closing the window only hides it.
        self.close_by_key(window[0], diag)
        # A click in the panel a moment after the last key the window saw.
        click = self.user_time(window[0]) + 700
        self.item.opened()
        self.item.event("Quellhof öffnen", "clicked", timestamp=click)
        self.item.closed()
        wait_for(lambda: "Fenster sichtbar: true" in diag.take(), timeout=15, what="window shown")
        # Shown with the time of the click, which window managers weigh against focus
        # stealing (0 would be refused).
        self.assertEqual(self.user_time(window[0]), click)

        # Activate carries no time: the X server's current time stands in. The click was
        # stamped 0.7 s ahead; the diagnosis now answers at once, so let the clock pass it.
        self.close_by_key(window[0], diag)
        time.sleep(0.8)
        self.item.activate()
        wait_for(lambda: "Fenster sichtbar: true" in diag.take(), timeout=15, what="window shown")
        self.assertGreater(self.user_time(window[0]), click)

    def close_by_key(self, window, diag):
        # The setup window may open meanwhile and take the key: it goes again until the
        # main window says it is hidden.
        def hidden():
            self.session.run(["xdotool", "windowfocus", "--sync", window, "key", "ctrl+w"])
            return "Fenster sichtbar: false" in diag.take()
        wait_for(hidden, timeout=20, interval=1, what="main window hidden")

    def user_time(self, window):
        out = self.session.run(["xprop", "-id", window, "_NET_WM_USER_TIME"]).stdout
        return int(out.rsplit("=", 1)[1])

    def test_notifications_for_hub_items_and_pending_entries(self):
        want = {
            "Mara: Schaffst du das Angebot für Kunde A bis 14 Uhr?",
            "Neue Aufgabe: Website-Texte prüfen (heute fällig)",
            "Jonas hat dich in „Team-Runde“ erwähnt.",
        }
        wait_for(lambda: len(self.notes.notes()) >= 4, timeout=30, what="four notifications")
        notes = self.notes.notes()
        hub = [n for n in notes if n[1] == "Quellhof"]
        self.assertEqual({n[2] for n in hub}, want)
        pending = [n for n in notes if n[1] == "Orda Viza"]
        self.assertEqual(len(pending), 1, notes)
        self.assertRegex(pending[0][2],
                         r"^Mara Lind hat 1:30 h für \d\d\.\d\d\. nachgetragen\. Bitte bestätigen\.$")
        for nid, _, _, actions, hints in notes:
            self.assertEqual(actions[:2], ["default", "Öffnen"])
            self.assertEqual(hints.get("desktop-entry"), "de.tannvolk.OrdaViza")

        # A new hub item is announced once, at the next check.
        self.server.scenario(push=[{"id": 40, "text": "Neu: Rückruf bei Kunde B"}])
        wait_for(lambda: any(n[2] == "Neu: Rückruf bei Kunde B" for n in self.notes.notes()),
                 timeout=30, what="notification of the new item")
        # Two more hub checks: the first of them has been answered once the second is sent.
        checks = len(self.server.log("/api/hub/push"))
        wait_for(lambda: len(self.server.log("/api/hub/push")) >= checks + 2, timeout=45,
                 interval=0.5, what="two more hub checks")
        bodies = [n[2] for n in self.notes.notes()]
        self.assertEqual(bodies.count("Neu: Rückruf bei Kunde B"), 1, bodies)
        self.assertEqual(len(bodies), len(set(bodies)), bodies)

        # A click on a hub notification opens the messages in the page.
        mark = len(self.server.log("/test/seite"))
        self.notes.click(hub[0][0])

        def shown():
            reports = [e.get("json") or {} for e in self.server.log("/test/seite")[mark:]]
            return any(r.get("ereignis") == "go" and r.get("view") == "mitteilungen"
                       for r in reports)
        wait_for(shown, timeout=15, what="go('mitteilungen')")


class MenuBarInEnglish(unittest.TestCase):
    """Under LANGUAGE=en the tray's own lines come from the English catalogue."""

    def test_lines_in_english(self):
        server = Server(password=PASSWORD)
        server.scenario(status={"/api/hub/x/erfassung/zustand": 404,
                                "/api/hub/x/fokus/tag": 404})
        session = Session()
        host = TrayHost(session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        try:
            session.write_config(url=server.base + "/app", user="admin", password=PASSWORD)
            session.start_app({"LANGUAGE": "en"})
            item = host.wait_for_item(timeout=20)
            self.assertTrue(pump(lambda: item.menu().texts()[4:6] == [
                "Notifications · 3 new", "Tasks · 3 due"], 30), item.menu().texts())
            texts = item.menu().texts()
            self.assertRegex(texts[0], r"^Work: Kunde A · since \d\d:\d\d$")
            self.assertEqual(texts[1:4], ["---", "Open Quellhof", "Find …"])
            self.assertEqual(texts[-3:], ["Booking hints", "Open at login", "Quit"])
        finally:
            session.close()
            host.stop()
            server.stop()


if __name__ == "__main__":
    unittest.main()
