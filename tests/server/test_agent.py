"""The tracking agent against the demo server: its access, its reports, absences becoming
questions, and the agent's own command line (resources/agent/tracker.py)."""

import json
import os
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

from .test_server import Server, basic

PASSWORD = "geheim"
ADMIN = basic("admin", PASSWORD)
TRACKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "agent", "tracker.py")
AWAY = 1.5  # seconds that count as an absence in these tests

server = None


def setUpModule():
    global server
    server = Server({"ORDAZ_TEST": "1", "ORDAZ_ADMIN_PASSWORD": PASSWORD, "ORDAZ_ABWESEND": str(AWAY)})
    unittest.addModuleCleanup(server.stop)


def token():
    reply = server.request("POST", "/api/hub/x/zeitauswertung/agent/zeigen", {}, ADMIN)
    assert reply.status == 200, reply.text
    return reply.json["token"]


def bearer(t):
    return {"Authorization": "Bearer " + t}


class AgentAccess(unittest.TestCase):
    def test_only_issued_tokens_are_accepted(self):
        t = token()
        self.assertTrue(t.startswith("agt_"))
        reply = server.request("GET", "/api/agent/pruefen", headers=bearer(t))
        self.assertEqual((reply.status, reply.json["ok"]), (200, True))
        for headers in ({}, bearer("agt_unbekannt"), ADMIN, {"Authorization": "Bearer"}):
            self.assertEqual(server.request("GET", "/api/agent/pruefen", headers=headers).status, 401)
            self.assertEqual(server.request("POST", "/api/agent/bericht", {"app": "x", "leerlauf_sek": 0},
                                            headers).status, 401)

    def test_reports_are_checked(self):
        h = bearer(token())
        for body in ({"app": 3, "leerlauf_sek": 0}, {"app": "x", "leerlauf_sek": "5"},
                     {"app": "x", "leerlauf_sek": True}, {"app": "x", "leerlauf_sek": -1}, {"app": "x"}):
            self.assertEqual(server.request("POST", "/api/agent/bericht", body, h).status, 400, body)
        self.assertEqual(server.request("POST", "/api/agent/bericht", {"app": None, "leerlauf_sek": 0}, h).status, 200)


class Absence(unittest.TestCase):
    def setUp(self):
        server.request("POST", "/test/reset", {})
        server.request("POST", "/test/scenario", {"erfassung": {"frage": None}})
        self.h = bearer(token())

    def report(self, idle):
        reply = server.request("POST", "/api/agent/bericht", {"app": "firefox", "leerlauf_sek": idle}, self.h)
        self.assertEqual(reply.status, 200, reply.text)
        return reply.json

    def question(self):
        return server.request("GET", "/api/hub/x/erfassung/zustand", headers=ADMIN).json.get("frage")

    def test_idle_time_then_return_asks(self):
        self.assertIsNone(self.report(0)["frage"])
        self.assertIsNone(self.question())
        self.assertTrue(self.report(AWAY + 1)["abwesend"])
        self.assertIsNone(self.question(), "no question while still away")
        asked = self.report(0.2)["frage"]
        frage = self.question()
        self.assertEqual(frage["id"], asked)
        self.assertEqual(frage["art"], "rueckkehr")
        self.assertEqual(frage["text"], "Du warst 1 Minute nicht am Rechner.")
        self.assertIn("spaeter", [o["art"] for o in frage["optionen"]])
        # Answering closes it like any capture question.
        reply = server.request("POST", "/api/hub/x/erfassung/antwort",
                               {"frage_id": asked, "kanal": "karte", "art": "spaeter"}, ADMIN)
        self.assertEqual(reply.status, 200, reply.text)
        self.assertIsNone(self.question())

    def test_silence_counts_as_absence(self):
        self.report(0)
        time.sleep(AWAY + 0.5)
        self.assertIsNotNone(self.report(0)["frage"])

    def test_short_idle_asks_nothing(self):
        self.report(0)
        self.assertIsNone(self.report(AWAY / 3).get("frage"))
        self.assertIsNone(self.question())


class TrackerLanguage(unittest.TestCase):
    """The agent's log lines follow the app's language: English from the catalogue the app
    names, the German texts without one."""

    def test_log_lines_in_the_chosen_language(self):
        with tempfile.TemporaryDirectory() as folder:
            messages = os.path.join(folder, "en", "LC_MESSAGES")
            os.makedirs(messages)
            po = os.path.join(os.path.dirname(TRACKER), "..", "..", "po", "en.po")
            subprocess.run(["msgfmt", "-o", os.path.join(messages, "orda-viza.mo"), po], check=True)
            rows = [
                ({"LANGUAGE": "en_GB:en"}, "Not connected: ORDAZ_CONFIG names no settings file."),
                ({"LANGUAGE": "de"}, "Nicht verbunden: ORDAZ_CONFIG nennt keine Einstellungsdatei."),
                ({"LANGUAGE": "fr:en", "ORDAZ_LOCALEDIR": os.path.join(folder, "leer")},
                 "Nicht verbunden: ORDAZ_CONFIG nennt keine Einstellungsdatei."),
            ]
            for extra, line in rows:
                with self.subTest(extra):
                    env = {k: v for k, v in os.environ.items() if k != "ORDAZ_CONFIG"}
                    env.update({"ORDAZ_LOCALEDIR": folder, "LC_ALL": "", "LC_MESSAGES": ""}, **extra)
                    done = subprocess.run([sys.executable, TRACKER, "run"], env=env,
                                          capture_output=True, text=True, timeout=30)
                    self.assertEqual(done.stdout.split(" ", 2)[2].strip(), line, done.stdout)


class TrackerCommand(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orda-agent-")
        self.config = os.path.join(self.dir, "zeit", "config.json")
        self.base = "http://127.0.0.1:%d" % server.port

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.dir])

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if not k.startswith("ORDAZ_") and k != "DISPLAY"}
        env.update(ORDAZ_CONFIG=self.config, PYTHONDONTWRITEBYTECODE="1")
        env.update(extra)
        return env

    def verbinden(self, address, stdin, env=None):
        return subprocess.run([sys.executable, TRACKER, "verbinden", address, "--neuer-token", "--ohne-app"],
                              input=stdin, capture_output=True, text=True, timeout=30, env=env or self.env())

    def test_connect_writes_private_settings(self):
        t = token()
        done = self.verbinden("127.0.0.1:%d" % server.port, t + "\n", self.env())
        # Without a scheme the address is https, which the demo server does not speak.
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("Nicht umgestellt", done.stdout)
        self.assertFalse(os.path.exists(self.config))

        done = self.verbinden(self.base + "/app", t + "\n")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(self.config).st_mode), 0o600)
        with open(self.config) as f:
            self.assertEqual(json.load(f), {"server": self.base, "token": t})
        self.assertNotIn(t, done.stdout + done.stderr)

    def test_failures_change_nothing(self):
        cases = [
            ("user in address", "http://anna@127.0.0.1:%d" % server.port, token() + "\n", None),
            ("plain http elsewhere", "http://quellhof.example", token() + "\n", None),
            ("no token", self.base, "\n", None),
            ("unknown token", self.base, "agt_falsch\n", None),
            ("no settings path", self.base, token() + "\n", self.env(ORDAZ_CONFIG="")),
        ]
        for name, address, stdin, env in cases:
            with self.subTest(name):
                done = self.verbinden(address, stdin, env)
                self.assertNotEqual(done.returncode, 0)
                lines = [l for l in done.stdout.splitlines() if "Nicht umgestellt" in l]
                self.assertTrue(lines, done.stdout + done.stderr)
                folder = os.path.dirname(self.config)
                self.assertEqual(os.listdir(folder) if os.path.isdir(folder) else [], [], "nothing half-written")

    def test_run_reports_until_terminated(self):
        t = token()
        self.assertEqual(self.verbinden(self.base, t + "\n").returncode, 0)
        server.request("POST", "/test/reset-log", {})
        log = open(os.path.join(self.dir, "agent.log"), "w+")
        proc = subprocess.Popen([sys.executable, TRACKER, "run"], env=self.env(ORDAZ_TAKT="1"),
                                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        try:
            end = time.monotonic() + 15
            reports = []
            while time.monotonic() < end and len(reports) < 2:
                reports = [e for e in server.request("GET", "/test/log").json if e["path"] == "/api/agent/bericht"]
                time.sleep(0.1)
            self.assertGreaterEqual(len(reports), 2)
            self.assertEqual(reports[0]["headers"]["authorization"], "Bearer " + t)
            self.assertEqual(set(reports[0]["json"]), {"app", "leerlauf_sek"}, "no window titles")
        finally:
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(10), 0)
        log.seek(0)
        text = log.read()
        log.close()
        self.assertIn("Kann kein Fenster sehen", text)  # said plainly, without a display
        self.assertIn("Beendet.", text)

    def test_terminate_ends_the_wait_between_reports(self):
        # The agent sleeps through the whole interval: a signal must still end it at once.
        self.assertEqual(self.verbinden(self.base, token() + "\n").returncode, 0)
        server.request("POST", "/test/reset-log", {})
        proc = subprocess.Popen([sys.executable, TRACKER, "run"], env=self.env(ORDAZ_TAKT="600"),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.STDOUT)
        try:
            end = time.monotonic() + 15
            while time.monotonic() < end and not [
                    e for e in server.request("GET", "/test/log").json
                    if e["path"] == "/api/agent/bericht"]:
                time.sleep(0.1)
        finally:
            proc.send_signal(signal.SIGTERM)
            self.assertEqual(proc.wait(5), 0)


if __name__ == "__main__":
    unittest.main()
