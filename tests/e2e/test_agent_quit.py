"""The real program with the real agent against a server that stalls or refuses it: a connect
ends and says why, quitting never waits for it, and a refused agent says so in its log."""

import json
import os
import signal
import time
import unittest

from e2e import Server, Session, children, wait_for
from tray_host import TrayHost

PASSWORD = "demo"


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def connecting(pid):
    return [p for p, argv in children(pid) if "verbinden" in argv and any(a.endswith("tracker.py") for a in argv)]


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class StalledConnect(unittest.TestCase):
    def setUp(self):
        self.server = Server(password=PASSWORD)
        self.addCleanup(self.server.stop)
        self.session = Session()
        self.addCleanup(self.session.close)
        self.session.write_config(url=self.server.base + "/app", user="admin", password=PASSWORD)
        # The check of the new token answers only after 30 s.
        self.server.scenario(delay={"/api/agent/pruefen": 30})
        self.session.start_a11y()
        self.app = self.session.start_app({"ORDAZ_PROBE": "1"})

    def connect(self):
        self.session.press("Verbinden: Mit Quellhof verbinden", "push button", timeout=60)
        return wait_for(lambda: connecting(self.app.pid), timeout=30, what="the connect child")[0]

    def test_connect_ends_at_its_deadline_and_says_why(self):
        child = self.connect()
        started = time.monotonic()
        # The switches the program sets for a moment of its start reach no program it starts.
        with open("/proc/%d/environ" % child, "rb") as f:
            names = {v.split(b"=", 1)[0].decode() for v in f.read().split(b"\0") if v}
        self.assertEqual(names & {"GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER",
                                  "WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR"}, set())
        # A server that says nothing at all meets the time-out of one read (10 s).
        text = "Nicht umgestellt: Quellhof hat nicht innerhalb von 10 s geantwortet."
        wait_for(lambda: text in self.session.atspi("dump").stdout, timeout=40, interval=0.5,
                 what="the reason")
        took = time.monotonic() - started
        print("connect gave up after %.1f s" % took)
        self.assertLess(took, 25)
        self.assertFalse(alive(child))
        self.assertFalse(os.path.exists(os.path.join(self.session.config_dir, "config.json")))

    def test_quitting_while_connecting_ends_the_child_at_once(self):
        child = self.connect()
        time.sleep(1)
        started = time.monotonic()
        self.app.send_signal(signal.SIGTERM)
        self.app.wait(20)
        took = time.monotonic() - started
        print("program ended %.1f s after SIGTERM, status %d" % (took, self.app.returncode))
        self.assertLess(took, 5)
        self.assertEqual(self.app.returncode, 0)
        wait_for(lambda: not alive(child), timeout=3, what="the connect child gone")


class RefusedAgent(unittest.TestCase):
    """The server forgot the agent's token: the agent ends saying so, the program stops
    restarting it, the setup window and the tray say that tracking does not run, and
    connecting again from the setup window brings it back without touching any file."""

    def test_refused_is_said_everywhere_and_connecting_again_recovers(self):
        server = Server(password=PASSWORD)
        self.addCleanup(server.stop)
        session = Session()
        self.addCleanup(session.close)
        session.write_config(url=server.base + "/app", user="admin", password=PASSWORD)
        path = os.path.join(session.config_dir, "config.json")
        with open(path, "w") as f:
            json.dump({"server": server.base, "token": "agt_vergessen"}, f)
        os.chmod(path, 0o600)
        session.start_a11y()
        host = TrayHost(session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        self.addCleanup(host.stop)
        app = session.start_app({"ORDAZ_PROBE": "1"})
        self.addCleanup(session.stop_app)
        item = host.wait_for_item(timeout=20)
        log = os.path.join(session.config_dir, "agent.log")
        wait_for(lambda: "Beendet: ohne gültigen Zugang" in read(log), timeout=40, what="the agent's end")
        self.assertIn("Quellhof antwortet 401 (Zugang abgelehnt; bitte in der App neu verbinden).", read(log))
        self.assertTrue(os.path.exists(path), "the settings stay for reconnecting")

        row = ("Quellhof hat den Zugang dieses Computers abgelehnt, die Zeiterfassung läuft nicht. "
               "Bitte neu verbinden.")
        wait_for(lambda: row in session.atspi("dump").stdout, timeout=20, what="the setup row")
        line = "Zeiterfassung läuft nicht: Zugang abgelehnt, bitte neu verbinden"
        wait_for(lambda: line in item.menu().texts(), timeout=20, interval=0.5, what="the tray line")
        time.sleep(25)  # longer than the first restart delay: not restarted into the refusal
        runs = [p for p, argv in children(app.pid) if argv[-1:] == ["run"]]
        self.assertEqual(runs, [])

        # Signed in on the page, "Verbinden" fetches a fresh token and the agent runs again.
        session.sign_in_on_page(PASSWORD)
        session.press("Verbinden: Mit Quellhof verbinden", "push button", timeout=60)
        wait_for(lambda: "agt_vergessen" not in read(path), timeout=30, what="a new token")
        wait_for(lambda: [p for p, argv in children(app.pid) if argv[-1:] == ["run"]], timeout=30,
                 what="the agent running again")
        wait_for(lambda: server.log("/api/agent/bericht") and
                 server.log("/api/agent/bericht")[-1]["status"] == 200, timeout=60,
                 what="a report the server accepts")
        wait_for(lambda: line not in item.menu().texts(), timeout=40, interval=0.5,
                 what="the tray line back to the server's")


if __name__ == "__main__":
    unittest.main()
