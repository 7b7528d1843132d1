"""First launch without configuration: the setup window, its address field over AT-SPI, the
health check, signing in, and connecting the real tracking agent."""

import json
import os
import stat
import unittest

from e2e import BINARY, SOURCE, Server, Session, wait_for

SHOTS = os.path.dirname(BINARY) if BINARY else os.path.join(SOURCE, "build")


class SetupWindow(unittest.TestCase):
    def setUp(self):
        self.server = Server(password="demo")
        self.server.call("POST", "/test/reset-log")  # without the harness's own health checks
        self.session = Session()
        env = self.session.env
        # Agents that other tests start on this machine are not this session's business.
        env["ORDAZ_PROBE"] = "1"
        env["ORDAZ_TAKT"] = "1"
        self.session.start_a11y()

    def tearDown(self):
        self.session.close()
        self.server.stop()

    def window(self, title):
        found = self.session.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title])
        return found.stdout.split()

    def screenshot(self, title, name):
        window = wait_for(lambda: self.window(title), timeout=30, what=title + " window")[0]
        path = os.path.join(SHOTS, name)
        self.session.run(["xdotool", "windowraise", window])  # the main window may cover it

        def drawn():  # right after a resize the window may still be blank
            self.session.run(["import", "-window", window, path])
            return os.path.exists(path) and os.path.getsize(path) > 4000

        wait_for(drawn, timeout=10, interval=0.3, what="drawn " + title)
        return path

    def app_json(self):
        return os.path.join(self.session.config_dir, "app.json")

    def test_first_launch_to_a_running_agent(self):
        self.session.start_app()
        wait_for(lambda: self.session.shows("Adresse von Quellhof", "text"), timeout=30,
                 what="address field")
        # The row's text follows the first check, which may come a moment after the field.
        wait_for(lambda: self.session.shows("Trag die Adresse ein, die du von Ilvo bekommen hast."),
                 timeout=10, what="the address row's text")
        self.screenshot("Einrichtung", "e2e-setup-de.png")

        self.assertEqual(self.session.atspi("text", "Adresse von Quellhof", self.server.base, "text").returncode, 0)
        self.session.press("Weiter", "push button")
        wait_for(lambda: os.path.exists(self.app_json()), timeout=15, what="app.json")
        self.assertEqual(stat.S_IMODE(os.stat(self.app_json()).st_mode), 0o600)
        with open(self.app_json()) as f:
            self.assertEqual(json.load(f)["url"], self.server.base + "/app")
        health = self.server.log("/health")
        self.assertTrue(health and "authorization" not in health[0]["headers"])
        wait_for(lambda: not self.session.shows("Adresse von Quellhof", "text"), timeout=10,
                 what="address row hidden")

        # Signing in on the web page gives the app its session; then it can connect.
        self.session.press("Anmelden: Mit Quellhof verbinden", "push button")
        self.session.sign_in_on_page("demo")
        self.session.press("Verbinden: Mit Quellhof verbinden", "push button")

        settings = os.path.join(self.session.config_dir, "config.json")
        wait_for(lambda: os.path.exists(settings), timeout=30, what="agent settings")
        self.assertEqual(stat.S_IMODE(os.stat(settings).st_mode), 0o600)
        with open(settings) as f:
            self.assertEqual(json.load(f)["server"], self.server.base)
        wait_for(lambda: self.session.shows("Verbunden. Die Zeiterfassung läuft."), timeout=30,
                 what="agent running")
        reports = wait_for(lambda: self.server.log("/api/agent/bericht"), timeout=30,
                           what="agent report")
        self.assertTrue(reports[0]["headers"]["authorization"].startswith("Bearer agt_"))
        log = os.path.join(self.session.config_dir, "agent.log")
        self.assertEqual(stat.S_IMODE(os.stat(log).st_mode), 0o600)
        self.screenshot("Einrichtung", "e2e-setup-connected.png")

    def test_english_and_a_rejected_address(self):
        self.session.start_app({"LANGUAGE": "en"})
        wait_for(lambda: self.session.shows("Quellhof address", "text"), timeout=30, what="address field")
        self.screenshot("Setup", "e2e-setup-en.png")
        # The main window's menus come from the same catalogue, by their Linux names.
        for menu in ("File", "Edit", "View", "Window"):
            self.assertTrue(self.session.shows(menu, "menu"), menu)
        self.assertFalse(self.session.shows("Datei", "menu"))
        self.session.atspi("text", "Quellhof address", "http://quellhof.example", "text")
        self.session.press("Continue", "push button")
        wait_for(lambda: self.session.shows("This address does not work. It starts with https://"),
                 timeout=10, what="message")
        self.assertFalse(os.path.exists(self.app_json()))
        self.assertFalse(self.server.log("/health"))
        self.screenshot("Setup", "e2e-setup-en-message.png")

        self.session.atspi("text", "Quellhof address", self.server.base, "text")
        self.session.press("Continue", "push button")
        wait_for(lambda: os.path.exists(self.app_json()), timeout=15, what="app.json")
        self.assertTrue(self.session.shows("Sign in: Connect to Quellhof", "push button"))


if __name__ == "__main__":
    unittest.main()
