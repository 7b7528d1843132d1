"""The real program against faults: a server that is killed and restarted (its sessions
gone), a notification server that appears after launch and answers with or without body
markup, and an app.json or a settings.ini that is a FIFO."""

import os
import subprocess
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from e2e import Server, Session, stop_process, wait_for
from tray_host import GLib, TrayHost, pump
from test_menubar import NotificationServer
from test_web import Diagnostics

PASSWORD = "geheim"


class ServerRestart(unittest.TestCase):
    def setUp(self):
        self.server = Server(password=PASSWORD)
        self.session = Session()
        self.host = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        self.session.write_config(url=self.server.base + "/app", user="admin", password=PASSWORD)

    def tearDown(self):
        self.session.close()
        self.host.stop()
        self.server.stop()

    def status_line(self, timeout):
        # The running to-do or an open question may take the label; the status line stays.
        return pump(lambda: any(t.startswith("Arbeit: Kunde A") for t in self.item.menu().texts()),
                    timeout, step=0.2)

    def test_tray_recovers_within_one_poll_after_a_restart(self):
        self.session.start_app()
        self.item = self.host.wait_for_item(timeout=20)
        # The program logged in and polls with the session cookie.
        wait_for(lambda: [e for e in self.server.log("/api/hub/menubar")
                          if "ordaz_s=" in (e["headers"].get("cookie") or "")],
                 timeout=45, what="a status poll with the session")
        self.assertTrue(self.status_line(30), self.item.menu().texts())

        port = self.server.port
        self.server.stop()
        self.server = Server(password=PASSWORD, port=port)  # knows no session any more

        first = wait_for(lambda: [e for e in self.server.log("/api/hub/") if e["status"] == 401],
                         timeout=40, what="the old session rejected")[0]

        def recovered(path):
            return [e for e in self.server.log(path) if e["n"] > first["n"]
                    and e["status"] == 200
                    and e["headers"].get("authorization", "").startswith("Basic ")]
        # Within one poll (status every 30 s, hub items every 15 s) both fall back to the
        # password and succeed.
        wait_for(lambda: recovered("/api/hub/menubar"), timeout=35, what="status poll recovered")
        wait_for(lambda: recovered("/api/hub/push"), timeout=20, what="hub check recovered")
        later = [e for e in self.server.log("/api/hub/") if e["n"] > first["n"]]
        self.assertLessEqual(len([e for e in later if e["status"] == 401]), 1, later)
        self.assertTrue(self.status_line(10), self.item.menu().texts())
        self.assertTrue(self.item.prop("XAyatanaLabel"))


class WrongPassword(unittest.TestCase):
    def setUp(self):
        self.server = Server(password=PASSWORD)
        self.session = Session()
        self.host = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()

    def tearDown(self):
        self.session.close()
        self.host.stop()
        self.server.stop()

    def test_a_rejected_password_locks_every_poll_until_the_file_changes(self):
        self.session.write_config(url=self.server.base + "/app", user="admin", password="falsch")
        self.session.start_app()
        self.host.wait_for_item(timeout=20)
        hub = lambda: [e for e in self.server.log() if e["path"].startswith(("/api/hub/", "/api/admin/"))]
        wait_for(lambda: [e for e in hub() if e["status"] == 401], timeout=30, what="a 401")
        pump(None, 2)  # replies to requests already in flight
        locked = len(hub())
        self.assertLessEqual(locked, 3, hub())  # the first status, hub and pending check
        pump(None, 35)  # two hub checks and one status poll would be due
        self.assertEqual(len(hub()), locked, hub()[locked:])

        self.session.write_config(url=self.server.base + "/app", user="admin", password=PASSWORD)
        again = wait_for(lambda: [e for e in hub()[locked:] if e["status"] == 200], timeout=35,
                         what="polls with the new password")
        self.assertTrue(again[0]["headers"].get("authorization", "").startswith("Basic "))


class LateNotificationServer(unittest.TestCase):
    """Started at login before the notification server: clicks and markup still right."""

    def setUp(self):
        self.server = Server(password=PASSWORD)
        self.session = Session()
        self.host = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        self.session.write_config(url=self.server.base + "/app", user="admin", password=PASSWORD)
        self.notes = None

    def tearDown(self):
        self.session.close()
        if self.notes:
            self.notes.stop()
        self.host.stop()
        self.server.stop()

    def ours(self):
        (calls,) = self.notes._mock("GetCalls")
        return [args for _, method, args in calls if method == "Notify" and args[0] == "Orda Viza"]

    def test_native_notes_once_the_server_appears_with_escaped_bodies(self):
        self.session.start_app()
        self.host.wait_for_item(timeout=20)
        # The first hub check went out while there was no notification server.
        wait_for(lambda: self.server.log("/api/hub/push"), timeout=30, what="first hub check")
        self.notes = NotificationServer(self.session, self.host.connection)
        self.server.scenario(push=[{"id": 77, "text": "Angebot <Kunde A> & Co"}])
        calls = wait_for(self.ours, timeout=40, what="a Notify from the program")
        body = calls[-1][4]
        self.assertEqual(body, "Angebot &lt;Kunde A&gt; &amp; Co")
        self.assertEqual(list(calls[-1][5][:2]), ["default", "Öffnen"])


class AlertPage(BaseHTTPRequestHandler):
    """A web app whose page opens an alert as soon as it has loaded."""

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/health":
            body, kind = b'{"ok": true}', "application/json"
        else:
            body, kind = (b"<html><body>Seite<script>setTimeout(function(){alert('Halt')},300)"
                          b"</script></body></html>"), "text/html; charset=utf-8"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class ModalAlert(unittest.TestCase):
    def setUp(self):
        self.web = ThreadingHTTPServer(("127.0.0.1", 0), AlertPage)
        threading.Thread(target=self.web.serve_forever, daemon=True).start()
        self.session = Session()
        self.session.write_config(url="http://127.0.0.1:%d/app" % self.web.server_address[1],
                                  user="", password="")

    def tearDown(self):
        self.session.close()
        self.web.shutdown()
        self.web.server_close()

    def windows(self):
        return self.session.run(["xdotool", "search", "--onlyvisible", "--name", "^Orda Viza$"]).stdout.split()

    def test_timers_wait_while_an_alert_is_open_and_catch_up_after(self):
        self.session.start_app()
        wait_for(lambda: len(self.windows()) >= 2, timeout=30, what="the alert over the window")
        trigger = os.path.join(self.session.config_dir, "foto-bitte")
        open(trigger, "w").close()
        pump(None, 5)  # the 2-second diagnostics check would have taken it twice over
        self.assertTrue(os.path.exists(trigger), "a timer ran while the alert was open")

        dialog = self.windows()[-1]
        self.session.run(["xdotool", "windowfocus", "--sync", dialog, "key", "Return"])
        wait_for(lambda: len(self.windows()) == 1, timeout=10, what="the alert closed")
        wait_for(lambda: not os.path.exists(trigger), timeout=5, what="the check caught up")
        wait_for(lambda: os.path.exists(Diagnostics(self.session).report), timeout=10,
                 what="the report")


class HostileConfig(unittest.TestCase):
    def test_a_fifo_as_app_json_neither_blocks_nor_ignores_sigterm(self):
        session = Session()
        host = TrayHost(session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        try:
            os.makedirs(session.config_dir, mode=0o700)
            os.mkfifo(os.path.join(session.config_dir, "app.json"), 0o600)
            app = session.start_app()
            item = host.wait_for_item(timeout=20)
            self.assertEqual(item.prop("Title"), "Orda Viza")
            app.terminate()
            self.assertIsNotNone(app.wait(10))
        finally:
            session.close()
            host.stop()

    def test_a_fifo_as_settings_ini_does_not_hold_up_the_start(self):
        session = Session()
        host = TrayHost(session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        try:
            folder = os.path.join(session.home, ".config", "de.tannvolk.OrdaViza")
            os.makedirs(folder, mode=0o700)
            os.mkfifo(os.path.join(folder, "settings.ini"), 0o600)
            app = session.start_app()
            item = host.wait_for_item(timeout=20)
            self.assertEqual(item.prop("Title"), "Orda Viza")
            app.terminate()
            self.assertIsNotNone(app.wait(10))
            with open(os.path.join(session.home, "app.log"), errors="replace") as log:
                self.assertIn("settings.ini ignored", log.read())
        finally:
            session.close()
            host.stop()


if __name__ == "__main__":
    unittest.main()
