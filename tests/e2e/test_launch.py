"""The real program starts, loads the web app with its scripts and sends credentials."""

import base64
import os
import stat
import time
import unittest

from e2e import Server, Session, wait_for


class FirstLaunch(unittest.TestCase):
    def setUp(self):
        self.session = Session()

    def tearDown(self):
        self.session.close()

    def test_without_configuration_creates_only_the_private_folder(self):
        app = self.session.start_app()
        folder = self.session.config_dir
        wait_for(lambda: os.path.isdir(folder), what="~/.orda-zeit")
        time.sleep(2)
        self.assertIsNone(app.poll(), "the program must keep running")
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        self.assertFalse(os.path.exists(os.path.join(folder, "app.json")))


class ConfiguredLaunch(unittest.TestCase):
    def setUp(self):
        self.server = Server(password="geheim")
        self.session = Session()
        self.session.write_config(url=self.server.base + "/app", user="admin", password="geheim")
        self.session.start_app()

    def tearDown(self):
        self.session.close()
        self.server.stop()

    def page_reports(self):
        return [e["json"] for e in self.server.log("/test/seite") if e.get("json")]

    def test_page_has_the_injected_scripts(self):
        report = wait_for(lambda: next((r for r in self.page_reports()
                                        if r.get("ereignis") == "geladen"), None),
                          timeout=30, what="page load report")
        self.assertIn("ordaapp", report["klassen"].split())
        self.assertTrue(report["ordaf"], "error list missing")
        self.assertTrue(report["print"], "print function not replaced")

    def test_hub_requests_carry_credentials(self):
        basic = "Basic " + base64.b64encode(b"admin:geheim").decode()
        pending = wait_for(lambda: self.server.log("/api/admin/pending"), timeout=30,
                           what="pending poll")
        self.assertEqual(pending[0]["headers"].get("authorization"), basic)

        # The app logged in itself; the hub polls then carry that session cookie.
        login = self.server.log("/api/login")
        self.assertEqual(len(login), 1)
        self.assertEqual(login[0]["json"], {"user": "admin", "password": "geheim"})
        status = wait_for(lambda: self.server.log("/api/hub/menubar"), timeout=30,
                          what="status poll")
        cookie = status[0]["headers"].get("cookie", "")
        self.assertTrue(cookie.startswith("ordaz_s="), status[0]["headers"])
        self.assertNotIn("authorization", status[0]["headers"])

    def visible_windows(self):
        found = self.session.run(["xdotool", "search", "--onlyvisible", "--name", "^Orda Viza$"])
        return found.stdout.split()

    def test_second_launch_brings_back_the_closed_window(self):
        # No tray on this bus: the window and a second launch are the way back.
        wait_for(self.visible_windows, timeout=30, what="main window")

        # The setup window may open meanwhile and take the focus: the key goes again to
        # the main window until it has closed.
        def close_by_key():
            shown = self.visible_windows()
            if shown:
                self.session.run(["xdotool", "windowfocus", "--sync", shown[0], "key", "ctrl+w"])
            return not shown
        wait_for(close_by_key, timeout=20, interval=1, what="window closed")
        self.assertIsNone(self.session.app.poll(), "closing the window must not quit")
        second = self.session.run([self.session.binary])
        self.assertEqual(second.returncode, 0, second.stdout + second.stderr)
        wait_for(self.visible_windows, timeout=10, what="window shown again")
        self.assertIsNone(self.session.app.poll())


if __name__ == "__main__":
    unittest.main()


class LaunchOrder(unittest.TestCase):
    """The page comes first; the setup window (and the tray item) after it, but never later
    than a hanging page allows."""

    def setUp(self):
        self.server = Server(password="demo")
        self.server.call("POST", "/test/reset-log")  # without the harness's own health checks
        self.session = Session()
        # Agents that other tests start on this machine are not this session's business.
        self.session.env["ORDAZ_PROBE"] = "1"
        self.session.write_config(url=self.server.base + "/app", user="", password="")

    def tearDown(self):
        self.session.close()
        self.server.stop()

    def setup_window(self):
        found = self.session.run(["xdotool", "search", "--onlyvisible", "--name", "^Einrichtung$"])
        return found.stdout.split()

    def loaded(self):
        return any((e.get("json") or {}).get("ereignis") == "geladen"
                   for e in self.server.log("/test/seite"))

    def test_page_once_then_the_setup_window(self):
        self.session.start_app()
        deadline = time.monotonic() + 30
        while not self.setup_window():
            self.assertLess(time.monotonic(), deadline, "no setup window")
            time.sleep(0.05)
        self.assertTrue(self.loaded(), "the setup window came before the page had loaded")
        # The empty start document is replaced, not loaded again after the page.
        self.assertEqual(len(self.server.log("/app")), 1)

    def test_a_hanging_page_does_not_hold_the_setup_window(self):
        self.server.scenario(delay={"/app": 20})
        start = time.monotonic()
        self.session.start_app()
        wait_for(self.setup_window, timeout=15, what="setup window")
        self.assertLess(time.monotonic() - start, 10)
        self.assertFalse(self.loaded())
