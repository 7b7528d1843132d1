"""Tests of the Quellhof demo server, started as a subprocess on a free loopback port.

Run from the repository root:  python3 -m unittest discover -s tests/server -t .
                          or:  python3 tests/server/test_server.py
"""

import base64
import http.client
import json
import os
import re
import select
import stat
import subprocess
import sys
import tempfile
import time
import unittest
from datetime import date, timedelta

SERVER_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "server")
# A colon and a non-ASCII letter: Basic splits at the first colon only, and secrets are UTF-8.
PASSWORD = "geheim:Öl 42"
TEAM_KEY = "team-xyz"
KINDS = {"projekt", "lead", "kunde", "abteilung"}
TODAY = date.today().isoformat()


def basic(user, password):
    return {"Authorization": "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()}


ADMIN = basic("admin", PASSWORD)
TEAM = {"Authorization": "Bearer " + TEAM_KEY}


class Reply:
    def __init__(self, response):
        self.status = response.status
        self.headers = response.headers
        self.text = response.read().decode("utf-8")
        try:
            self.json = json.loads(self.text)
        except ValueError:
            self.json = None


class Server:
    """server.py as the app starts it: `python3 server.py PORT` in its folder."""

    def __init__(self, env):
        self.stderr = tempfile.TemporaryFile()
        full_env = {k: v for k, v in os.environ.items() if not k.startswith("ORDAZ_")}
        full_env.update(env)
        self.proc = subprocess.Popen([sys.executable, "server.py", "0"], cwd=SERVER_DIR, env=full_env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.stderr)
        # The server prints its address once it listens; wait for that line, bounded.
        ready, _, _ = select.select([self.proc.stdout], [], [], 10)
        line = self.proc.stdout.readline().decode() if ready else ""
        found = re.search(r"http://127\.0\.0\.1:(\d+)/app", line)
        if not found:
            self.stop()
            raise RuntimeError("server did not start: " + line + self.stderr_text())
        self.port = int(found.group(1))

    def request(self, method, path, body=None, headers=None, raw=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            data = raw if raw is not None else (None if body is None else json.dumps(body))
            all_headers = {"Content-Type": "application/json"} if data is not None else {}
            all_headers.update(headers or {})
            conn.request(method, path, body=data.encode() if isinstance(data, str) else data, headers=all_headers)
            return Reply(conn.getresponse())
        finally:
            conn.close()

    def stderr_text(self):
        self.stderr.seek(0)
        return self.stderr.read().decode(errors="replace")

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.stderr.close()


server = None


def setUpModule():
    global server
    server = Server({"ORDAZ_TEST": "1", "ORDAZ_ADMIN_PASSWORD": PASSWORD, "ORDAZ_TEAM_KEY": TEAM_KEY})
    unittest.addModuleCleanup(server.stop)


# Every operation the desktop app calls, with a body that the server accepts.
HUB_OPERATIONS = [
    ("GET", "/api/hub/menubar", None),
    ("GET", "/api/hub/push", None),
    ("GET", "/api/hub/x/fokus/tag?d=" + TODAY, None),
    ("POST", "/api/hub/x/fokus/start", {"task_id": 102}),
    ("POST", "/api/hub/x/fokus/stop", {}),
    ("GET", "/api/hub/x/erfassung/zustand?app=1&karte=1", None),
    ("POST", "/api/hub/x/erfassung/regel", {"id": 1, "an": True}),
    ("POST", "/api/hub/x/erfassung/antwort", {"frage_id": 7, "kanal": "app", "art": "spaeter"}),
    ("GET", "/api/hub/x/buchung/ziele", None),
    ("POST", "/api/hub/x/buchung/task", {"task_id": 103, "art": "projekt", "ziel_id": 12}),
    ("POST", "/api/hub/x/erfassung/ziel", {"art": "projekt", "id": 12, "name": "Kunde A", "ab": 1}),
    ("POST", "/api/hub/x/erfassung/privat", {"an": True}),
    ("POST", "/api/hub/x/zeitauswertung/agent/zeigen", {}),
]


class ServerTest(unittest.TestCase):
    def setUp(self):
        self.assertEqual(server.request("POST", "/test/reset", {}).status, 200)

    def call(self, method, path, body=None, headers=ADMIN, **kw):
        return server.request(method, path, body, headers, **kw)

    def ok(self, method, path, body=None, headers=ADMIN):
        reply = self.call(method, path, body, headers)
        self.assertEqual(reply.status, 200, f"{method} {path}: {reply.text}")
        return reply.json

    def assertError(self, reply, status):
        self.assertEqual(reply.status, status, reply.text)
        self.assertIsInstance(reply.json.get("error"), str)
        self.assertTrue(reply.json["error"])

    def login(self, user="admin", password=PASSWORD):
        reply = server.request("POST", "/api/login", {"user": user, "password": password})
        self.assertEqual(reply.status, 200, reply.text)
        cookie = re.fullmatch(r"ordaz_s=([A-Za-z0-9_-]{20,}); Path=/; HttpOnly", reply.headers["Set-Cookie"])
        self.assertIsNotNone(cookie, reply.headers["Set-Cookie"])
        return cookie.group(1)

    def zustand(self):
        return self.ok("GET", "/api/hub/x/erfassung/zustand?app=1&karte=1")

    def tag(self):
        return self.ok("GET", "/api/hub/x/fokus/tag?d=" + TODAY)

    def scenario(self, data):
        self.ok("POST", "/test/scenario", data, headers={})


class HealthAndLogin(ServerTest):
    def test_health_answers_without_credentials(self):
        reply = server.request("GET", "/health")
        self.assertEqual((reply.status, reply.json), (200, {"ok": True}))

    def test_login_sets_a_session_cookie_only_for_the_right_password(self):
        cases = [
            ("admin", {"user": "admin", "password": PASSWORD}, 200),
            ("any user name", {"user": "mara", "password": PASSWORD}, 200),
            ("wrong password", {"user": "admin", "password": "geheim"}, 401),
            ("password prefix", {"user": "admin", "password": PASSWORD[:-1]}, 401),
            ("no password", {"user": "admin"}, 400),
        ]
        for name, body, status in cases:
            with self.subTest(name):
                reply = server.request("POST", "/api/login", body)
                if status == 200:
                    self.login(body["user"], body["password"])
                else:
                    self.assertError(reply, status)
                    self.assertIsNone(reply.headers["Set-Cookie"])

    def test_each_login_is_its_own_session_until_logout(self):
        first, second = self.login(), self.login()
        self.assertNotEqual(first, second)
        out = server.request("POST", "/api/logout", {}, {"Cookie": "ordaz_s=" + first})
        self.assertEqual(out.status, 200)
        self.assertError(self.call("GET", "/api/hub/menubar", headers={"Cookie": "ordaz_s=" + first}), 401)
        self.ok("GET", "/api/hub/menubar", headers={"Cookie": "ordaz_s=" + second})


class Credentials(ServerTest):
    def test_menubar_accepts_basic_bearer_and_cookie(self):
        token = self.login()
        cases = [
            ("none", {}, 401),
            ("basic", ADMIN, 200),
            ("basic, other user name", basic("mara", PASSWORD), 200),
            ("basic, wrong password", basic("admin", "geheim"), 401),
            ("basic, not base64", {"Authorization": "Basic ***"}, 401),
            ("basic, no colon", {"Authorization": "Basic " + base64.b64encode(PASSWORD.encode()).decode()}, 401),
            ("bearer team key", TEAM, 200),
            ("bearer, wrong key", {"Authorization": "Bearer team-xy"}, 401),
            ("bearer, admin password", {"Authorization": "Bearer " + PASSWORD}, 401),
            ("cookie", {"Cookie": "ordaz_s=" + token}, 200),
            ("cookie among others", {"Cookie": "a=1; ordaz_s=" + token + "; b=2"}, 200),
            ("cookie, unknown token", {"Cookie": "ordaz_s=" + token[:-1]}, 401),
            ("cookie, other name", {"Cookie": "session=" + token}, 401),
        ]
        for name, headers, status in cases:
            with self.subTest(name):
                reply = self.call("GET", "/api/hub/menubar", headers=headers)
                if status == 401:
                    self.assertError(reply, 401)
                else:
                    self.assertEqual(reply.status, status, reply.text)

    def test_every_hub_operation_needs_credentials(self):
        for method, path, body in HUB_OPERATIONS:
            with self.subTest(path):
                self.assertError(self.call(method, path, body, headers={}), 401)
                self.assertNotEqual(self.call(method, path, body, headers=TEAM).status, 401)

    def test_pending_entries_take_basic_only(self):
        cookie = {"Cookie": "ordaz_s=" + self.login()}
        for name, headers, status in [("basic", ADMIN, 200), ("bearer", TEAM, 401), ("cookie", cookie, 401)]:
            with self.subTest(name):
                self.assertEqual(self.call("GET", "/api/admin/pending", headers=headers).status, status)

    def test_posts_need_a_json_object(self):
        posts = [(m, p) for m, p, _ in HUB_OPERATIONS if m == "POST"] + [("POST", "/api/login")]
        for method, path in posts:
            for raw in ["", "{", "[]", "\"text\""]:
                with self.subTest(path=path, body=raw):
                    self.assertError(self.call(method, path, raw=raw), 400)

    def test_posts_from_a_foreign_origin_are_refused(self):
        own = {"Origin": f"http://127.0.0.1:{server.port}", **ADMIN}
        self.assertEqual(self.call("POST", "/api/hub/x/fokus/stop", {}, headers=own).status, 200)
        foreign = {"Origin": "http://example.org", **ADMIN}
        self.assertError(self.call("POST", "/api/hub/x/fokus/start", {"task_id": 101}, headers=foreign), 403)


class MenubarAndHubItems(ServerTest):
    def test_menubar_of_the_demo_reads_kunde_a_with_three_unread(self):
        reply = self.ok("GET", "/api/hub/menubar")
        self.assertEqual((reply["status"], reply["project"], reply["unread"]), ("arbeit", "Kunde A", 3))
        self.assertRegex(reply["since"], r"^\d\d:\d\d$")
        self.assertIs(type(reply["due"]), int)

    def test_hub_items_are_handed_out_once_per_credential(self):
        first = self.ok("GET", "/api/hub/push")["items"]
        self.assertEqual(len(first), 3)
        for item in first:
            self.assertIs(type(item["id"]), int)
            self.assertIsInstance(item["text"], str)
        self.assertEqual(self.ok("GET", "/api/hub/push")["items"], [])
        self.assertEqual(self.ok("GET", "/api/hub/push", headers=TEAM)["items"], first)

        self.scenario({"push": [{"text": "Neu: Rückruf Stadtwerke"}]})
        for headers in (ADMIN, TEAM):
            items = self.ok("GET", "/api/hub/push", headers=headers)["items"]
            self.assertEqual([i["text"] for i in items], ["Neu: Rückruf Stadtwerke"])
        self.assertEqual(self.ok("GET", "/api/hub/menubar")["unread"], 4)

        self.scenario({"push": [{"id": first[0]["id"], "text": "Nochmal"}]})  # a used id is news again
        self.assertEqual(self.ok("GET", "/api/hub/push")["items"], [{"id": first[0]["id"], "text": "Nochmal"}])

    def test_marking_messages_read_clears_the_unread_count(self):
        self.ok("POST", "/api/hub/mitteilungen/gelesen", {})
        self.assertEqual(self.ok("GET", "/api/hub/menubar")["unread"], 0)

    def test_pending_entries_carry_the_announced_fields(self):
        items = self.ok("GET", "/api/admin/pending")["items"]
        self.assertTrue(items)
        for item in items:
            self.assertIs(type(item["id"]), int)
            self.assertIsInstance(item["emp"], str)
            self.assertIsInstance(item["minutes"], (int, float))
            self.assertIsInstance(item["day"], str)


class Fokus(ServerTest):
    def test_today_lists_the_todos_with_one_running(self):
        reply = self.tag()
        ids = [t["task_id"] for t in reply["todos"]]
        self.assertIn(reply["laeuft"]["task_id"], ids)
        self.assertIsInstance(reply["laeuft"]["titel"], str)
        self.assertLessEqual(reply["laeuft"]["seit_ts"], time.time())
        for t in reply["todos"]:
            self.assertIsInstance(t["titel"], str)
            self.assertIsInstance(t["projekt"], str)
            self.assertIsInstance(t["erledigt"], bool)
            self.assertIs(type(t["erfasst_sek"]), int)
            self.assertIs(type(t["geplant_min"]), int)
        self.assertEqual(reply["summe_sek"], sum(t["erfasst_sek"] for t in reply["todos"]))
        self.assertGreaterEqual(reply["ziel"]["minuten"], 1)

    def test_other_days_have_nothing_planned(self):
        yesterday = (date.today() - timedelta(days=1)).isoformat()
        reply = self.ok("GET", "/api/hub/x/fokus/tag?d=" + yesterday)
        self.assertEqual(reply["todos"], [])
        self.assertNotIn("laeuft", reply)

    def test_the_day_must_be_a_date(self):
        for query in ["", "?d=", "?d=2024-5-3", "?d=20240503", "?d=2024-02-30", "?d=heute"]:
            with self.subTest(query):
                self.assertError(self.call("GET", "/api/hub/x/fokus/tag" + query), 400)

    def test_start_switches_the_running_todo_and_stop_ends_it(self):
        before = {t["task_id"]: t["erfasst_sek"] for t in self.tag()["todos"]}
        self.ok("POST", "/api/hub/x/fokus/start", {"task_id": 102})
        reply = self.tag()
        self.assertEqual(reply["laeuft"]["task_id"], 102)
        self.assertGreaterEqual(reply["todos"][0]["erfasst_sek"], before[101])  # time of 101 kept
        self.assertEqual(self.ok("GET", "/api/hub/menubar")["project"], "Website-Relaunch")

        self.ok("POST", "/api/hub/x/fokus/stop", {})
        self.assertNotIn("laeuft", self.tag())
        menubar = self.ok("GET", "/api/hub/menubar")
        self.assertEqual(menubar["status"], "pause")
        self.assertNotIn("project", menubar)
        self.assertError(self.call("POST", "/api/hub/x/fokus/stop", {}), 409)

    def test_start_refusals(self):
        cases = [("unknown", {"task_id": 999}, 404), ("done", {"task_id": 104}, 409),
                 ("id as text", {"task_id": "101"}, 400), ("no id", {}, 400), ("id true", {"task_id": True}, 400)]
        for name, body, status in cases:
            with self.subTest(name):
                self.assertError(self.call("POST", "/api/hub/x/fokus/start", body), status)
        self.assertEqual(self.tag()["laeuft"]["task_id"], 101)


class Erfassung(ServerTest):
    def answer(self, frage_id=7, **answer):
        return self.call("POST", "/api/hub/x/erfassung/antwort", {"frage_id": frage_id, "kanal": "app", **answer})

    def test_state_has_a_question_and_a_hint(self):
        z = self.zustand()
        self.assertIs(type(z["frage"]["id"]), int)
        self.assertTrue(z["frage"]["optionen"])
        for option in z["frage"]["optionen"]:
            self.assertIsInstance(option["label"], str)
            self.assertIsInstance(option["art"], str)
        self.assertIs(type(z["hinweis"]["id"]), int)
        self.assertTrue(z["hinweis"]["ziel"]["name"])
        self.assertNotIn("messfehler", z)  # no agent has reported: nothing to warn about
        self.assertEqual(z["ziel_aktiv"], {"name": "Kunde A"})
        self.assertFalse(z["privat"])
        for entry in z["heute_todos"] + z["abteilungen"]:
            self.assertIs(type(entry.get("task_id", entry.get("id"))), int)

    def test_an_answer_closes_the_question(self):
        option = self.zustand()["frage"]["optionen"][0]
        reply = self.answer(art=option["art"], task_id=option["task_id"])
        self.assertEqual(reply.status, 200, reply.text)
        self.assertNotIn("frage", self.zustand())
        again = self.answer(art="spaeter")
        self.assertError(again, 409)
        self.assertNotEqual(again.json["error"], "ziel")

    def test_answers(self):
        kunde_a = {"art": "projekt", "id": 12, "name": "Kunde A"}
        cases = [
            ("later", {"art": "spaeter"}, 200),
            ("private", {"art": "privat"}, 200),
            ("target", {"art": "ziel", "ziel": kunde_a}, 200),
            ("absence", {"art": "zwischenzeit", "ziel": kunde_a}, 200),
            ("todo with target", {"art": "todo", "task_id": 102}, 200),
            ("todo without target", {"art": "todo", "task_id": 103}, 409),
            ("unknown todo", {"art": "todo", "task_id": 999}, 404),
            ("target of unknown kind", {"art": "ziel", "ziel": {"art": "team", "id": 12}}, 400),
            ("unknown target", {"art": "ziel", "ziel": {"art": "projekt", "id": 999}}, 404),
            ("no kind", {}, 400),
            ("other question", {"frage_id": 8, "art": "spaeter"}, 409),
            ("question id as text", {"frage_id": "7", "art": "spaeter"}, 400),
        ]
        for name, answer, status in cases:
            with self.subTest(name):
                self.setUp()
                reply = self.answer(**answer)
                self.assertEqual(reply.status, status, reply.text)
                # Booking the absence leaves the question about the time since open.
                self.assertEqual("frage" in self.zustand(),
                                 status != 200 or answer.get("art") == "zwischenzeit")

    def test_states_after_answers(self):
        self.answer(art="privat")
        self.assertTrue(self.zustand()["privat"])
        self.assertEqual(self.ok("GET", "/api/hub/menubar")["status"], "privat")
        self.setUp()
        self.answer(art="todo", task_id=102)
        self.assertEqual(self.tag()["laeuft"]["task_id"], 102)

    def test_todo_without_target_can_be_answered_once_it_has_one(self):
        self.assertEqual(self.answer(art="todo", task_id=103).json, {"error": "ziel"})
        self.ok("POST", "/api/hub/x/buchung/task", {"task_id": 103, "art": "projekt", "ziel_id": 13})
        self.assertEqual(self.answer(art="todo", task_id=103).status, 200)
        self.assertEqual(self.tag()["laeuft"]["task_id"], 103)
        self.assertEqual(self.ok("GET", "/api/hub/menubar")["project"], "Website-Relaunch")

    def test_todo_target_refusals(self):
        cases = [("unknown todo", {"task_id": 999, "art": "projekt", "ziel_id": 12}, 404),
                 ("unknown target", {"task_id": 103, "art": "projekt", "ziel_id": 999}, 404),
                 ("unknown kind", {"task_id": 103, "art": "team", "ziel_id": 12}, 400),
                 ("no target id", {"task_id": 103, "art": "projekt"}, 400)]
        for name, body, status in cases:
            with self.subTest(name):
                self.assertError(self.call("POST", "/api/hub/x/buchung/task", body), status)

    def test_a_target_answer_suggests_a_rule_that_can_be_switched(self):
        reply = self.answer(art="ziel", ziel={"art": "projekt", "id": 12, "name": "Kunde A"}).json
        rule = reply["vorschlag"]["id"]
        self.assertIs(type(rule), int)
        self.assertIn("Kunde A", reply["vorschlag"]["frage"])
        for an in (True, False):
            self.ok("POST", "/api/hub/x/erfassung/regel", {"id": rule, "an": an})
        cases = [({"id": rule + 1000, "an": True}, 404), ({"id": rule, "an": "ja"}, 400), ({"an": True}, 400)]
        for body, status in cases:
            with self.subTest(body=body):
                self.assertError(self.call("POST", "/api/hub/x/erfassung/regel", body), status)

    def test_continuing_after_a_long_absence_reports_the_booked_pause(self):
        frage = {"id": 9, "art": "rueckkehr", "lang": True,
                 "optionen": [{"label": "Weiter", "art": "weiter"}]}
        self.scenario({"erfassung": {"frage": frage}})
        self.assertEqual(self.zustand()["frage"], frage)
        reply = self.answer(frage_id=9, art="weiter").json
        self.assertIsInstance(reply["nachtrag"]["hinweis"], str)
        self.assertTrue(reply["nachtrag"]["hinweis"])

    def test_targets_come_in_groups_and_flat(self):
        reply = self.ok("GET", "/api/hub/x/buchung/ziele")
        self.assertTrue(reply["ziele"])
        suggested = [z for g in reply["gruppen"] if g["k"] in ("heute", "zuletzt", "passt") for z in g["ziele"]]
        self.assertTrue(suggested)
        for z in reply["ziele"] + [z for g in reply["gruppen"] for z in g["ziele"]]:
            self.assertIn(z["art"], KINDS)
            self.assertIs(type(z["id"]), int)
            self.assertTrue(z["name"])

    def test_target_and_private_from_now_on(self):
        self.ok("POST", "/api/hub/x/erfassung/ziel",
                {"art": "lead", "id": 21, "name": "Anfrage Stadtwerke", "ab": time.time() - 60})
        self.assertEqual(self.zustand()["ziel_aktiv"], {"name": "Anfrage Stadtwerke"})
        self.assertNotIn("laeuft", self.tag())
        self.assertEqual(self.ok("GET", "/api/hub/menubar")["project"], "Anfrage Stadtwerke")

        self.ok("POST", "/api/hub/x/erfassung/privat", {"an": True})
        self.assertTrue(self.zustand()["privat"])
        self.ok("POST", "/api/hub/x/erfassung/privat", {"an": False})
        self.assertFalse(self.zustand()["privat"])

        cases = [("/api/hub/x/erfassung/ziel", {"art": "lead", "id": 999, "ab": 1}, 404),
                 ("/api/hub/x/erfassung/ziel", {"art": "lead", "id": 21, "ab": "jetzt"}, 400),
                 ("/api/hub/x/erfassung/ziel", {"id": 21, "ab": 1}, 400),
                 ("/api/hub/x/erfassung/privat", {"an": "ja"}, 400)]
        for path, body, status in cases:
            with self.subTest(path=path, body=body):
                self.assertError(self.call("POST", path, body), status)

    def test_agent_access_gives_a_new_token_each_time(self):
        tokens = [self.ok("POST", "/api/hub/x/zeitauswertung/agent/zeigen", {})["token"] for _ in range(2)]
        self.assertTrue(all(isinstance(t, str) and t for t in tokens))
        self.assertNotEqual(*tokens)


class MeasurementWarning(unittest.TestCase):
    """The warning that the agent is not measuring comes only from an agent that has reported
    and then fell silent."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server({"ORDAZ_TEST": "1", "ORDAZ_ADMIN_PASSWORD": PASSWORD, "ORDAZ_MESS_STILL": "1"})
        cls.addClassCleanup(cls.server.stop)

    def zustand(self):
        reply = self.server.request("GET", "/api/hub/x/erfassung/zustand", headers=ADMIN)
        self.assertEqual(reply.status, 200)
        return reply.json

    def report(self, token):
        reply = self.server.request("POST", "/api/agent/bericht", {"app": "firefox", "leerlauf_sek": 0},
                                    {"Authorization": "Bearer " + token})
        self.assertEqual(reply.status, 200, reply.text)

    def test_only_a_silent_agent_that_has_reported_is_warned_about(self):
        token = self.server.request("POST", "/api/hub/x/zeitauswertung/agent/zeigen", {}, ADMIN).json["token"]
        time.sleep(1.2)
        self.assertNotIn("messfehler", self.zustand())  # never connected: no warning
        self.report(token)
        self.assertNotIn("messfehler", self.zustand())
        time.sleep(1.2)
        first = self.zustand()["messfehler"]
        self.assertEqual(self.zustand()["messfehler"], first)  # the same silence, the same warning
        self.report(token)
        self.assertNotIn("messfehler", self.zustand())
        time.sleep(1.2)
        second = self.zustand()["messfehler"]
        self.assertEqual(second["warnung"], first["warnung"] + 1)  # a new silence, a new warning
        self.assertGreater(second["seit"], first["seit"] - 1)

    def test_a_scenario_warning_wins(self):
        self.server.request("POST", "/test/scenario", {"erfassung": {"messfehler": {"warnung": 9, "seit": 5}}})
        self.assertEqual(self.zustand()["messfehler"], {"warnung": 9, "seit": 5})
        self.server.request("POST", "/test/reset", {})
        self.assertNotIn("messfehler", self.zustand())


class Pages(ServerTest):
    def page(self, path, headers=None):
        reply = self.call("GET", path, headers=headers or {})
        self.assertEqual(reply.status, 200, path)
        self.assertTrue(reply.headers["Content-Type"].startswith("text/html"))
        return reply.text

    @staticmethod
    def data(html):
        return json.loads(re.search(r"^var D = (.*);$", html, re.M).group(1))

    def test_pages_define_the_functions_the_app_calls(self):
        for path, headers in [("/app", None), ("/login", None), ("/team", None), ("/admin", ADMIN)]:
            with self.subTest(path):
                html = self.page(path, headers)
                for needle in ["function palette(", "function go(", "function nfOeffnen(", "var view",
                               "'/test/seite'", "DOMContentLoaded", "messageHandlers"]:
                    self.assertIn(needle, html)
                self.assertIsInstance(self.data(html), dict)
                self.assertNotRegex(html, r"https?://")  # no external resources

    def test_app_shows_the_login_link_until_there_is_a_session(self):
        html = self.page("/app")
        self.assertIn('href="/login"', html)
        self.assertIs(self.data(html)["angemeldet"], False)
        data = self.data(self.page("/app", {"Cookie": "ordaz_s=" + self.login()}))
        self.assertIs(data["angemeldet"], True)
        self.assertEqual(data["menubar"]["project"], "Kunde A")

    def test_admin_page_asks_for_basic_credentials(self):
        reply = self.call("GET", "/admin", headers={})
        self.assertEqual(reply.status, 401)
        self.assertTrue(reply.headers["WWW-Authenticate"].startswith("Basic "))
        self.assertIn("Mara Lind", self.page("/admin", {"Cookie": "ordaz_s=" + self.login()}))

    def test_texts_in_the_data_cannot_break_out_of_the_script(self):
        text = "</script><script>alert(1)</script> @@SICHTEN@@"
        self.scenario({"push": [{"text": text}]})
        html = self.page("/app", ADMIN)
        self.assertNotIn("</script><script>alert(1)", html)
        self.assertIn(text, [m["text"] for m in self.data(html)["mitteilungen"]])

    def test_export_is_a_csv_download_linked_from_the_app(self):
        reply = self.call("GET", "/export.csv", headers={})
        self.assertEqual(reply.status, 200)
        self.assertTrue(reply.headers["Content-Type"].startswith("text/csv"))
        self.assertEqual(reply.headers["Content-Disposition"], 'attachment; filename="x.csv"')
        self.assertIn("Angebot schreiben", reply.text)
        self.assertIn('href="/export.csv"', self.page("/app"))


class TestInterface(ServerTest):
    def log(self, since=0):
        return self.ok("GET", f"/test/log?since={since}", headers={})

    def test_log_records_requests_with_their_credentials(self):
        cookie = "ordaz_s=" + self.login()
        self.ok("GET", "/api/hub/x/erfassung/zustand?app=1&karte=1", headers={**ADMIN, "Cookie": cookie})
        self.ok("POST", "/api/hub/x/fokus/start", {"task_id": 102}, headers=TEAM)
        self.call("GET", "/api/hub/menubar", headers={})
        entries = self.log()
        self.assertEqual([e["path"] for e in entries], ["/api/login", "/api/hub/x/erfassung/zustand",
                                                        "/api/hub/x/fokus/start", "/api/hub/menubar"])
        login, get, post, refused = entries
        self.assertEqual(login["json"], {"user": "admin", "password": PASSWORD})
        self.assertEqual((get["method"], get["query"], get["body"], get["status"]), ("GET", "app=1&karte=1", None, 200))
        self.assertEqual(get["headers"]["authorization"], ADMIN["Authorization"])
        self.assertEqual(get["headers"]["cookie"], cookie)
        self.assertEqual((post["method"], post["json"], post["headers"]["authorization"]),
                         ("POST", {"task_id": 102}, TEAM["Authorization"]))
        self.assertEqual(refused["status"], 401)

    def test_log_can_be_read_from_a_point_and_emptied(self):
        self.ok("GET", "/health")
        last = self.log()[-1]["n"]
        self.ok("GET", "/api/hub/push")
        self.assertEqual([e["path"] for e in self.log(since=last)], ["/api/hub/push"])
        self.ok("POST", "/test/reset-log", {}, headers={})
        self.assertEqual(self.log(), [])

    def test_page_reports_are_recorded(self):
        report = {"ereignis": "geladen", "seite": "/app", "klassen": "ordaapp", "ordaf": True, "print": True}
        self.ok("POST", "/test/seite", report, headers={})
        self.assertEqual(self.log()[-1]["json"], report)

    def test_fixed_replies(self):
        cases = [
            ("health", {"health": 503}, "/health", 503, {"ok": False}),
            ("status", {"status": {"/api/hub/menubar": 500}}, "/api/hub/menubar", 500, None),
            ("menubar", {"menubar": {"unread": "3"}}, "/api/hub/menubar", 200, {"unread": "3"}),
            ("reply", {"replies": {"/api/hub/x/buchung/ziele": {"status": 404, "body": {"x": 1}}}},
             "/api/hub/x/buchung/ziele", 404, {"x": 1}),
        ]
        for name, scenario, path, status, body in cases:
            with self.subTest(name):
                self.setUp()
                self.scenario(scenario)
                for _ in range(2):  # fixed: the same reply every time
                    reply = self.call("GET", path, headers={})
                    self.assertEqual(reply.status, status)
                    if body is not None:
                        self.assertEqual(reply.json, body)

    def test_a_raw_reply_is_sent_as_it_is(self):
        self.scenario({"replies": {"/api/hub/push": {"raw": "kein json"}}})
        reply = self.call("GET", "/api/hub/push")
        self.assertEqual((reply.status, reply.text), (200, "kein json"))

    def test_a_list_of_replies_is_used_once_each_then_the_live_reply_returns(self):
        self.scenario({"replies": {"/api/hub/menubar": [{"status": 500}, {"body": {"unread": 9}}]}})
        self.assertEqual(self.call("GET", "/api/hub/menubar").status, 500)
        self.assertEqual(self.ok("GET", "/api/hub/menubar"), {"unread": 9})
        self.assertEqual(self.ok("GET", "/api/hub/menubar")["unread"], 3)

    def test_null_removes_an_override(self):
        self.scenario({"status": {"/health": 500, "/api/hub/push": 500}, "menubar": {}, "health": 503})
        self.scenario({"status": {"/health": None}, "menubar": None, "health": None})
        self.assertEqual(self.call("GET", "/health").status, 200)
        self.assertEqual(self.ok("GET", "/api/hub/menubar")["project"], "Kunde A")
        self.assertEqual(self.call("GET", "/api/hub/push").status, 500)
        self.assertEqual(self.ok("GET", "/test/scenario", headers={})["status"], {"/api/hub/push": 500})

    def test_delay_holds_back_only_its_path(self):
        self.scenario({"delay": {"/api/hub/menubar": 0.4}})
        started = time.monotonic()
        self.ok("GET", "/health")
        self.assertLess(time.monotonic() - started, 0.4)
        self.ok("GET", "/api/hub/menubar")
        self.assertGreaterEqual(time.monotonic() - started, 0.4)

    def test_pending_entries_can_be_replaced(self):
        entries = [{"id": 5, "emp": "Jonas", "minutes": 45.7, "day": "03.05."}, {"emp": "ohne id"}]
        self.scenario({"pending": entries})
        self.assertEqual(self.ok("GET", "/api/admin/pending")["items"], entries)

    def test_bad_scenarios_are_refused_whole(self):
        cases = [{"gibtsnicht": 1}, {"status": {"/x": "500"}}, {"status": {"/x": 99}}, {"delay": {"/x": -1}},
                 {"replies": {"/x": {"statu": 200}}}, {"replies": {"/x": [{"raw": 1}]}}, {"replies": {"/x": []}}, {"push": "x"},
                 {"pending": [1]}, {"menubar": []}, {"health": 503, "gibtsnicht": 1}]
        for scenario in cases:
            with self.subTest(scenario=scenario):
                self.assertError(self.call("POST", "/test/scenario", scenario, headers={}), 400)
        self.assertEqual(self.call("GET", "/health").status, 200)

    def test_reset_restores_the_demo_but_keeps_sessions(self):
        cookie = {"Cookie": "ordaz_s=" + self.login()}
        self.ok("POST", "/api/hub/x/fokus/stop", {})
        self.ok("POST", "/api/hub/x/erfassung/antwort", {"frage_id": 7, "kanal": "app", "art": "spaeter"})
        self.ok("GET", "/api/hub/push")
        self.scenario({"menubar": {}})
        self.ok("POST", "/test/reset", {}, headers={})
        self.assertEqual(self.log(), [])
        self.assertEqual(self.ok("GET", "/api/hub/menubar", headers=cookie)["project"], "Kunde A")
        self.assertEqual(self.tag()["laeuft"]["task_id"], 101)
        self.assertEqual(self.zustand()["frage"]["id"], 7)
        self.assertEqual(len(self.ok("GET", "/api/hub/push")["items"]), 3)


class WithoutTestMode(unittest.TestCase):
    """A second server as the app starts it: no test switch, no password, with an access log."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.log_path = os.path.join(cls.folder.name, "zugriff.log")
        with open(cls.log_path, "w"):
            pass
        os.chmod(cls.log_path, 0o644)  # a file left over from before must become private too
        cls.server = Server({"ORDAZ_LOG": cls.log_path})
        cls.addClassCleanup(cls.folder.cleanup)
        cls.addClassCleanup(cls.server.stop)

    def test_test_paths_do_not_exist(self):
        for method, path in [("GET", "/test/log"), ("POST", "/test/scenario"), ("POST", "/test/reset"),
                             ("POST", "/test/reset-log"), ("POST", "/test/seite"), ("GET", "/test/scenario")]:
            with self.subTest(path):
                self.assertEqual(self.server.request(method, path, {"health": 503}).status, 404)
        self.assertEqual(self.server.request("GET", "/health").status, 200)
        self.assertNotIn("/test/seite", self.server.request("GET", "/app").text)

    def test_access_log_is_private_quiet_and_free_of_secrets(self):
        login = self.server.request("POST", "/api/login", {"user": "admin", "password": "demo"})
        self.assertEqual(login.status, 200)
        token = login.headers["Set-Cookie"].split(";")[0].split("=", 1)[1]
        for headers in (basic("admin", "demo"), {"Authorization": "Bearer team-demo"}, {"Cookie": "ordaz_s=" + token}):
            self.assertEqual(self.server.request("GET", "/api/hub/menubar", headers=headers).status, 200)
        self.server.request("GET", "/api/hub/x/fokus/tag?d=" + TODAY, headers=basic("admin", "demo"))

        self.assertEqual(stat.S_IMODE(os.stat(self.log_path).st_mode), 0o600)
        with open(self.log_path, encoding="utf-8") as f:
            text = f.read()
        self.assertRegex(text, r"GET /api/hub/menubar 200\n")
        for secret in ["demo", token, "team-demo", basic("admin", "demo")["Authorization"][6:], "d="]:
            self.assertNotIn(secret, text)
        self.assertEqual(self.server.stderr_text(), "")


class HinweiseBeimStarten(ServerTest):
    """The hints follow the to-do started and stopped from the tray."""

    def test_a_change_of_target_brings_a_new_hint_once(self):
        first = self.zustand()["hinweis"]
        self.ok("POST", "/api/hub/x/fokus/start", {"task_id": 102})
        hint = self.zustand()["hinweis"]
        self.assertNotEqual(hint["id"], first["id"])
        self.assertEqual(hint["art"], "wechsel")
        self.assertEqual(hint["ziel"], {"art": "projekt", "id": 13, "name": "Website-Relaunch"})
        self.assertLessEqual(abs(hint["seit"] - time.time()), 5)
        self.ok("POST", "/api/hub/x/fokus/start", {"task_id": 102})  # already running
        self.assertEqual(self.zustand()["hinweis"]["id"], hint["id"])

        # A to-do without a target has nothing to announce; a pause neither.
        self.ok("POST", "/api/hub/x/fokus/start", {"task_id": 103})
        self.assertNotIn("hinweis", self.zustand())
        self.ok("POST", "/api/hub/x/fokus/start", {"task_id": 101})
        self.assertEqual(self.zustand()["hinweis"]["ziel"]["name"], "Kunde A")
        self.ok("POST", "/api/hub/x/fokus/stop", {})
        self.assertNotIn("hinweis", self.zustand())

    def test_reminders_every_half_hour_of_one_todo(self):
        import importlib.util
        spec = importlib.util.spec_from_file_location("demo_server", os.path.join(SERVER_DIR, "server.py"))
        demo = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(demo)
        hub = demo.Hub()
        start = hub.laeuft["seit"]  # the demo's to-do has run for 25 minutes
        hub.erinnern(start + 29 * 60)
        self.assertEqual(hub.extra["hinweis"]["id"], 1)
        hub.erinnern(start + 30 * 60)
        reminder = hub.extra["hinweis"]
        self.assertEqual((reminder["art"], reminder["minuten"], reminder["seit"]),
                         ("erinnerung", 30, int(start)))
        self.assertEqual(reminder["ziel"]["name"], "Kunde A")
        hub.erinnern(start + 59 * 60)
        self.assertEqual(hub.extra["hinweis"]["id"], reminder["id"])
        hub.erinnern(start + 60 * 60)
        self.assertEqual(hub.extra["hinweis"]["minuten"], 60)
        self.assertNotEqual(hub.extra["hinweis"]["id"], reminder["id"])
        hub.stop()
        hub.erinnern(start + 120 * 60)
        self.assertNotIn("hinweis", hub.extra)


class DemoQuestions(ServerTest):
    """Questions of every kind, one after the other, and the scenario keys that steer them."""

    KINDS = {"weiter": ("weiter", False), "ohne_todo": ("ohne_todo", False),
             "lang": ("weiter", True), "rueckkehr": ("rueckkehr", False)}

    def answer(self, frage, **answer):
        return self.call("POST", "/api/hub/x/erfassung/antwort",
                         {"frage_id": frage["id"], "kanal": "app", **answer})

    def test_every_kind_of_question(self):
        ids = []
        for kind, (art, lang) in self.KINDS.items():
            with self.subTest(kind):
                self.scenario({"frage_art": kind})
                frage = self.zustand()["frage"]
                self.assertEqual((frage["art"], frage["lang"]), (art, lang))
                self.assertIs(type(frage["id"]), int)
                self.assertTrue(frage["titel"])
                for option in frage["optionen"]:
                    self.assertIsInstance(option["label"], str)
                    self.assertIsInstance(option["art"], str)
                    if "ziel" in option:
                        self.assertIn(option["ziel"]["art"], KINDS)
                ids.append(frage["id"])
        self.assertEqual(len(set(ids)), len(ids))
        self.assertEqual(sorted(ids), ids)

    def test_kinds_carry_what_the_app_treats_specially(self):
        self.scenario({"frage_art": "weiter"})
        weiter = self.zustand()["frage"]
        self.assertIs(weiter["mitteilung"], True)  # also offered as a notification
        self.assertEqual(self.answer(weiter, art="weiter").status, 200)

        self.scenario({"frage_art": "lang"})
        lang = self.zustand()["frage"]
        self.assertIn("zwischenzeit", [o["art"] for o in lang["optionen"]])
        self.assertTrue(lang["mehr"])
        reply = self.answer(lang, art="weiter")
        self.assertTrue(reply.json["nachtrag"]["hinweis"])

        # The to-do without a target: 409 "ziel", then fine once it has one.
        self.scenario({"frage_art": "ohne_todo"})
        ohne = self.zustand()["frage"]
        todo = next(o for o in ohne["optionen"] if o["art"] == "todo")
        reply = self.answer(ohne, art="todo", task_id=todo["task_id"])
        self.assertEqual((reply.status, reply.json["error"]), (409, "ziel"))
        self.ok("POST", "/api/hub/x/buchung/task", {"task_id": todo["task_id"], "art": "abteilung", "ziel_id": 3})
        self.assertEqual(self.answer(ohne, art="todo", task_id=todo["task_id"]).status, 200)

    def test_questions_follow_one_another_once_switched_on(self):
        first = self.zustand()["frage"]
        self.assertEqual(self.answer(first, art="spaeter").status, 200)
        for _ in range(3):
            self.assertNotIn("frage", self.zustand())  # test mode: no follow-up by default

        self.scenario({"frage_folge": 0})

        def next_questions(n):
            seen = []
            for _ in range(n):
                self.assertNotIn("frage", self.zustand())  # the first poll without one starts the wait
                seen.append(self.zustand()["frage"])
                self.assertEqual(self.answer(seen[-1], art="spaeter").status, 200)
            return seen

        def kinds(questions):
            return [(f["art"], f["lang"]) for f in questions]

        # "Angebot schreiben" runs: never "runs without a to-do", and "weiter" names it.
        seen = next_questions(4)
        self.assertEqual(kinds(seen), [self.KINDS[k] for k in ("weiter", "lang", "rueckkehr", "weiter")])
        self.assertEqual(seen[0]["titel"], "Noch bei „Angebot schreiben“?")
        self.ok("POST", "/api/hub/x/fokus/start", {"task_id": 102})
        seen = next_questions(3)
        self.assertEqual(kinds(seen), [self.KINDS[k] for k in ("lang", "rueckkehr", "weiter")])
        self.assertEqual(seen[2]["titel"], "Noch bei „Website-Texte prüfen“?")
        self.assertEqual(seen[2]["optionen"][0],
                         {"label": "Weiter: Website-Texte prüfen", "art": "todo", "task_id": 102})
        # Stopped: no "still at …?", no "Weiter: …" option; the to-do-less question comes up.
        self.ok("POST", "/api/hub/x/fokus/stop", {})
        seen = next_questions(3)
        self.assertEqual(kinds(seen), [self.KINDS[k] for k in ("ohne_todo", "lang", "rueckkehr")])
        self.assertNotIn("todo", [o["art"] for o in seen[2]["optionen"]])

        self.scenario({"frage_folge": None})
        self.zustand()
        self.assertNotIn("frage", self.zustand())

    def test_reset_switches_the_follow_up_off(self):
        self.scenario({"frage_folge": 0})
        self.assertEqual(server.request("POST", "/test/reset", {}).status, 200)
        self.answer(self.zustand()["frage"], art="spaeter")
        self.zustand()
        self.assertNotIn("frage", self.zustand())

    def test_bad_question_scenarios_change_nothing(self):
        before = self.zustand()["frage"]
        for data in ({"frage_art": "mittag"}, {"frage_art": None}, {"frage_folge": -1},
                     {"frage_folge": True}, {"frage_folge": "5"}, {"frage_art": "weiter", "x": 1}):
            with self.subTest(data=data):
                self.assertError(self.call("POST", "/test/scenario", data, headers={}), 400)
        self.assertEqual(self.zustand()["frage"], before)


if __name__ == "__main__":
    unittest.main()
