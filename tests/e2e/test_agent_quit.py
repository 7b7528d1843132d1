"""The real program with the real agent against a server that stalls or refuses it: a connect
ends and says why, quitting never waits for it, and a refused agent says so in its log."""

import json
import os
import signal
import time
import unittest

from e2e import Server, Session, children, wait_for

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
    def test_refused_reports_end_the_agent_with_a_clear_line(self):
        server = Server(password=PASSWORD)
        self.addCleanup(server.stop)
        session = Session()
        self.addCleanup(session.close)
        session.write_config(url=server.base + "/app", user="admin", password=PASSWORD)
        path = os.path.join(session.config_dir, "config.json")
        with open(path, "w") as f:
            json.dump({"server": server.base, "token": "agt_vergessen"}, f)
        os.chmod(path, 0o600)
        session.start_app({"ORDAZ_PROBE": "1"})
        log = os.path.join(session.config_dir, "agent.log")
        wait_for(lambda: "Beendet: ohne gültigen Zugang" in read(log), timeout=40, what="the agent's end")
        self.assertIn("Quellhof antwortet 401 (Zugang abgelehnt; bitte in der App neu verbinden).", read(log))
        self.assertTrue(os.path.exists(path), "the settings stay for reconnecting")


if __name__ == "__main__":
    unittest.main()
