#!/usr/bin/env python3
"""Quellhof demo server for Orda Viza: development, tests and the demo.

Usage:  python3 server.py [PORT]        (default 8800; 0 picks a free port)

Listens on 127.0.0.1 only and prints one line "Quellhof-Demo: http://127.0.0.1:PORT/app" once it
accepts connections. Python 3 standard library only; all state lives in memory.

Environment
  ORDAZ_ADMIN_PASSWORD  password for POST /api/login and for Basic authentication. The demo has one
                        account ("admin"), so any user name is accepted with this password.
                        Unset or empty: "demo" (the login page then shows that hint).
  ORDAZ_TEAM_KEY        team key accepted as "Authorization: Bearer KEY"; default "team-demo",
                        empty switches team access off.
  ORDAZ_LOG             optional access log file, created with mode 0600; "-" means stderr. One
                        line per request: time, method, path, status. It never holds queries,
                        headers or bodies, so no password or token ends up in it.
  ORDAZ_TEST=1          switches the test interface below on.
  ORDAZ_ABWESEND        seconds without activity that count as an absence (default 180).
  ORDAZ_MESS_STILL      seconds without a report from an agent that has reported before, after
                        which the capture state carries a measurement warning (default 120).

Credentials, checked on every /api/hub/ operation: Basic (user:password), Bearer (team key) or the
session cookie "ordaz_s" that POST /api/login sets. GET /api/admin/pending accepts Basic only.
A request without valid credentials answers 401 {"error": ...}. Every POST needs a JSON object as
body (else 400); a POST whose Origin header names another host than its Host header answers 403.

Besides the operations the desktop app calls, the web app uses POST /api/logout and
POST /api/hub/mitteilungen/gelesen (marks all messages read).

Tracking agent: POST /api/hub/x/zeitauswertung/agent/zeigen hands out an agent token; the agent
sends it as "Authorization: Bearer TOKEN" to GET /api/agent/pruefen (its connect check) and
POST /api/agent/bericht {"app": "firefox", "leerlauf_sek": 12}. Window titles never reach the
server. An absence (idle time, or no report, longer than ORDAZ_ABWESEND) that has ended becomes
the open capture question.

Web app: /app, /team (team key in the fragment: /team#KEY), /admin (asks for Basic credentials
unless there is a session), /login; /export.csv downloads today's to-dos (demo data, no
credentials needed). The pages define palette(), go(view), nfOeffnen() and the globals D and view.

Test interface (only with ORDAZ_TEST=1; otherwise /test/ paths answer 404 and nothing is recorded)
  GET  /test/log[?since=N]   recorded requests, oldest first, each
         {"n": 1, "method": "GET", "path": "/api/hub/menubar", "query": "d=2024-05-03",
          "headers": {"authorization": "Basic ...", "cookie": "ordaz_s=..."},  (names lower-cased)
          "body": raw text or null, "json": parsed body or null, "status": 200}
         The log keeps the requests unchanged, credentials included: tests check them. It lives
         in memory only. Calls of /test/log, /test/reset-log, /test/reset, /test/scenario are left
         out; the pages' reports to /test/seite are recorded.
  POST /test/reset-log       empties the log.
  POST /test/reset           demo state again, no overrides, empty log (sessions stay valid).
  GET  /test/scenario        the current overrides.
  POST /test/scenario        a JSON object; each key changes one thing and leaves the rest:
         "health": 503                  status of GET /health, body {"ok": false} (null: normal)
         "menubar": {...}               fixed reply body of GET /api/hub/menubar (null: live)
         "status": {"/path": 500}       fixed status with {"error": ...} for a path
         "delay": {"/path": 1.5}        seconds to wait before answering a path (at most 30)
         "replies": {"/path": R | [R, ...]}
                                        R is {"status": 200, "body": {...}} or
                                        {"status": 200, "raw": "not json"}. A single R answers
                                        until removed; a list answers each R once, in order, and
                                        then the live reply is back.
         "push": [{"id": 9, "text": "..."}]   new hub items (id optional), handed out once per
                                        credential like all hub items (a reused id counts as
                                        new) and counted as unread
         "pending": [{...}]             replaces the pending entries
         "erfassung": {"frage": {...}, "messfehler": null}
                                        patches the capture state (null removes a key); patched
                                        keys win over the computed "privat", "ziel_aktiv" and
                                        "heute_todos"
         "frage_art": "weiter"          a new demo question of that kind with a fresh id:
                                        "weiter", "ohne_todo", "lang" (long absence) or
                                        "rueckkehr"
         "frage_folge": 5               seconds after an answer until the next demo question
                                        comes up (counted from the first poll without one;
                                        null: none, the default in test mode)
         In "status", "delay" and "replies" a null value removes that path's override. The
         reply is the current overrides; an unknown key or a bad value answers 400 and changes
         nothing. Overrides match the exact path (no query) and come before authentication, in
         this order: delay, health or status, replies, menubar.
  POST /test/seite           in test mode the pages carry a hook that reports here on load and
                             on go(), palette() and nfOeffnen():
         {"ereignis": "geladen", "seite": "/app", "klassen": document.documentElement.className,
          "ordaf": whether window.__ordaf exists, "print": whether window.print was replaced by
          the desktop app (it calls messageHandlers), "view": ...}
"""

import base64
import csv
import hmac
import io
import json
import os
import re
import secrets
import sys
import threading
import time
import traceback
from datetime import date, timedelta
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

COOKIE = "ordaz_s"
MAX_BODY = 1 << 20
MAX_DELAY = 30.0
MAX_SESSIONS = 1000
MAX_LOG = 5000
KINDS = ("projekt", "lead", "kunde", "abteilung")
MESS_STILL_SEK = 120.0  # an agent silent this long (it reports every 30 s) is not measuring
# Test-interface calls that would only clutter the log they inspect.
UNLOGGED = {"/test/log", "/test/reset-log", "/test/reset", "/test/scenario"}

TARGETS = [
    {"art": "projekt", "id": 12, "name": "Kunde A", "grund": "", "unter": "Müller GmbH"},
    {"art": "projekt", "id": 13, "name": "Website-Relaunch", "grund": "", "unter": "Bäckerei Korn"},
    {"art": "lead", "id": 21, "name": "Anfrage Stadtwerke", "grund": "Mail von heute", "unter": ""},
    {"art": "kunde", "id": 31, "name": "Bäckerei Korn", "grund": "", "unter": ""},
    {"art": "abteilung", "id": 3, "name": "Vertrieb", "grund": "", "unter": ""},
    {"art": "abteilung", "id": 4, "name": "Verwaltung", "grund": "", "unter": ""},
]


# After an answer the demo asks its next question this many seconds after the first poll
# without one (off in test mode unless a scenario sets "frage_folge").
FRAGE_PAUSE = 30.0
FRAGE_FOLGE = ("weiter", "ohne_todo", "lang", "rueckkehr")


def demo_frage(art, id_, laufend=None):
    """A question of one kind as the capture state carries it; `laufend` is the running
    to-do's (title, id), which "weiter" asks about."""
    titel, task_id = laufend or ("Angebot schreiben", 101)
    if art == "weiter":
        return {"id": id_, "titel": f"Noch bei „{titel}“?",
                "text": "Seit 50 Minuten läuft die Viza darauf.", "art": "weiter", "lang": False,
                "mitteilung": True,
                "optionen": [{"label": "Weiter: " + titel, "art": "todo", "task_id": task_id},
                             {"label": "Kunde A", "art": "ziel", "grund": "Passt zum Fenster",
                              "ziel": {"art": "projekt", "id": 12, "name": "Kunde A"}},
                             {"label": "Kurze Pause", "art": "pause"},
                             {"label": "Später", "art": "spaeter"}]}
    if art == "ohne_todo":
        return {"id": id_, "titel": "Die Viza läuft ohne To-do",
                "text": "Worauf soll sie laufen?", "art": "ohne_todo", "lang": False,
                "optionen": [{"label": "Belege sortieren", "art": "todo", "task_id": 103},
                             {"label": "Privat", "art": "privat"},
                             {"label": "Später", "art": "spaeter"}]}
    if art == "lang":
        return {"id": id_, "titel": "Du warst zwei Stunden weg",
                "text": "Die Zeit läuft bis zur Antwort als Arbeit weiter.", "art": "weiter",
                "lang": True,
                "optionen": [{"label": "Weiter wie vorher", "art": "weiter"},
                             {"label": "Zwischenzeit zuordnen …", "art": "zwischenzeit"},
                             {"label": "Privat", "art": "privat"},
                             {"label": "Später", "art": "spaeter"}],
                "mehr": [{"art": "pause", "label": "Das war Pause", "grund": "Nichts buchen"},
                         {"art": "meeting", "label": "Das war ein Termin", "grund": "Extern"}]}
    weiter = [{"label": "Weiter: " + titel, "art": "todo", "task_id": task_id}] if laufend else []
    return {"id": id_, "titel": "Willkommen zurück! Woran hast du gearbeitet?",
            "text": "Du warst 25 Minuten nicht am Rechner.", "art": "rueckkehr", "lang": False,
            "optionen": weiter + [
                         {"label": "Kunde A", "art": "ziel", "grund": "Zuletzt gebucht",
                          "ziel": {"art": "projekt", "id": 12, "name": "Kunde A"}},
                         {"label": "Zwischenzeit zuordnen …", "art": "zwischenzeit"},
                         {"label": "Privat", "art": "privat"},
                         {"label": "Später", "art": "spaeter"}],
            "mehr": [{"art": "pause", "label": "Das war Pause", "grund": "Nichts buchen"}]}


def target(art, id_):
    return next((t for t in TARGETS if t["art"] == art and t["id"] == id_), None)


def hhmm(ts):
    return time.strftime("%H:%M", time.localtime(ts))


def same(a, b):
    return hmac.compare_digest(a.encode("utf-8"), b.encode("utf-8"))


def is_int(v):
    return type(v) is int  # bool is an int subclass, but true is no id


class Fehler(Exception):
    """A request the server refuses; becomes {"error": text} with the status."""

    def __init__(self, status, text):
        super().__init__(text)
        self.status, self.text = status, text


def need_int(body, key):
    if not is_int(body.get(key)):
        raise Fehler(400, f"„{key}“ muss eine ganze Zahl sein.")
    return body[key]


def need_bool(body, key):
    if not isinstance(body.get(key), bool):
        raise Fehler(400, f"„{key}“ muss true oder false sein.")
    return body[key]


# --------------------------------------------------------------------------------------------
# The demo user's day


class Hub:
    """To-dos, capture state, messages and pending entries of the one demo account."""

    def __init__(self):
        self.reset()

    def reset(self):
        now = time.time()
        started = now - 25 * 60
        self.todos = [
            {"task_id": 101, "titel": "Angebot schreiben", "ziel": target("projekt", 12),
             "erledigt": False, "erfasst_sek": 1800, "geplant_min": 120},
            {"task_id": 102, "titel": "Website-Texte prüfen", "ziel": target("projekt", 13),
             "erledigt": False, "erfasst_sek": 0, "geplant_min": 60},
            {"task_id": 103, "titel": "Belege sortieren", "ziel": None,
             "erledigt": False, "erfasst_sek": 0, "geplant_min": 30},
            {"task_id": 104, "titel": "Team-Runde vorbereiten", "ziel": target("abteilung", 3),
             "erledigt": True, "erfasst_sek": 900, "geplant_min": 15},
        ]
        self.tagesziel = {"minuten": 360, "text": "Angebote"}
        # What the time runs to: a to-do, else an explicit target; privat and pause are states.
        self.laeuft = {"task_id": 101, "seit": started}
        self.ziel, self.ziel_seit = None, None
        self.privat_seit = None
        self.pause_seit = None
        self.messages = [
            {"id": 1, "text": "Mara: Schaffst du das Angebot für Kunde A bis 14 Uhr?", "gelesen": False},
            {"id": 2, "text": "Neue Aufgabe: Website-Texte prüfen (heute fällig)", "gelesen": False},
            {"id": 3, "text": "Jonas hat dich in „Team-Runde“ erwähnt.", "gelesen": False},
        ]
        self.delivered = {}  # credential key -> ids of hub items already handed out
        yesterday = (date.today() - timedelta(days=1)).strftime("%d.%m.")
        self.pending = [{"id": 1, "emp": "Mara Lind", "minutes": 90, "day": yesterday}]
        self.extra = {
            "frage": {
                "id": 7, "titel": "Willkommen zurück! Woran hast du gearbeitet?",
                "text": "Du warst 25 Minuten nicht am Rechner.", "art": "rueckkehr", "lang": False,
                "optionen": [
                    {"label": "Weiter: Angebot schreiben", "art": "todo", "task_id": 101},
                    {"label": "Kunde A", "art": "ziel", "grund": "Zuletzt gebucht",
                     "ziel": {"art": "projekt", "id": 12, "name": "Kunde A"}},
                    {"label": "Zwischenzeit zuordnen …", "art": "zwischenzeit"},
                    {"label": "Privat", "art": "privat"},
                    {"label": "Später", "art": "spaeter"},
                ],
                "mehr": [{"art": "pause", "label": "Das war Pause", "grund": "Nichts buchen"}],
            },
            "hinweis": {"id": 1, "art": "wechsel", "minuten": 25, "seit": int(started),
                        "ziel": {"art": "projekt", "id": 12, "name": "Kunde A"}},
            "abteilungen": [{"id": 3, "name": "Vertrieb"}, {"id": 4, "name": "Verwaltung"}],
            "nur_menueleiste": False,
        }
        self.gepatcht = set()  # capture-state keys a scenario set or removed: they win
        self.still = (None, 0)  # (last report of the silence warned about, its number)
        self.rules = {}
        self.next_id = 100
        self.hinweis_um = started  # when the last hint came
        self.frage_n, self.frage_um = 0, None
        self.__dict__.pop("folge_sek", None)  # back to the class default: no follow-up

    def new_id(self):
        self.next_id += 1
        return self.next_id

    # -- to-dos

    def todo(self, task_id):
        for t in self.todos:
            if t["task_id"] == task_id:
                return t
        raise Fehler(404, "To-do nicht gefunden.")

    def erfasst(self, t, now):
        running = self.laeuft and self.laeuft["task_id"] == t["task_id"]
        return t["erfasst_sek"] + (int(now - self.laeuft["seit"]) if running else 0)

    def book(self, now):
        """Ends the running to-do's stretch and adds it to the to-do's time."""
        if self.laeuft:
            t = self.todo(self.laeuft["task_id"])
            t["erfasst_sek"] = self.erfasst(t, now)
            self.laeuft = None

    def start(self, task_id):
        t, now = self.todo(task_id), time.time()
        if t["erledigt"]:
            raise Fehler(409, "Dieses To-do ist schon erledigt.")
        if not (self.laeuft and self.laeuft["task_id"] == task_id):
            self.book(now)
            self.laeuft = {"task_id": task_id, "seit": now}
            self.wechsel_hinweis(t["ziel"], now)
        self.ziel = self.privat_seit = self.pause_seit = None

    def stop(self):
        if not self.laeuft:
            raise Fehler(409, "Gerade läuft kein To-do.")
        now = time.time()
        self.book(now)
        self.pause_seit = now
        self.extra.pop("hinweis", None)  # nothing is booked during the pause

    def wechsel_hinweis(self, ziel, seit):
        """A to-do with another target announces the change once: a new hint id each time."""
        self.hinweis_um = seit
        if ziel:
            self.extra["hinweis"] = {"id": self.new_id(), "art": "wechsel", "minuten": 0,
                                     "seit": int(seit), "ziel": {k: ziel[k] for k in ("art", "id", "name")}}
        else:
            self.extra.pop("hinweis", None)

    def erinnern(self, now):
        """Every 30 minutes on the same to-do a reminder (a new hint id) says how long it runs;
        its "seit" is the to-do's start, from which a change of target would apply."""
        h = self.extra.get("hinweis")
        if not (self.laeuft and isinstance(h, dict) and isinstance(h.get("ziel"), dict)):
            return
        if now - max(self.hinweis_um, self.laeuft["seit"]) >= 30 * 60:
            self.hinweis_um = now
            self.extra["hinweis"] = dict(h, id=self.new_id(), art="erinnerung",
                                         minuten=int(now - self.laeuft["seit"]) // 60,
                                         seit=int(self.laeuft["seit"]))

    def set_ziel(self, ziel, seit):
        self.book(time.time())
        self.ziel, self.ziel_seit = ziel, seit
        self.privat_seit = self.pause_seit = None

    def set_privat(self, an):
        if an:
            now = time.time()
            self.book(now)
            self.ziel, self.pause_seit = None, None
            self.privat_seit = self.privat_seit or now
        else:
            self.privat_seit = None

    def tag(self, day):
        if day != date.today().isoformat():
            return {"tag": day, "todos": [], "summe_sek": 0}
        now = time.time()
        todos = [{"task_id": t["task_id"], "titel": t["titel"],
                  "projekt": t["ziel"]["name"] if t["ziel"] else "", "erledigt": t["erledigt"],
                  "erfasst_sek": self.erfasst(t, now), "geplant_min": t["geplant_min"]}
                 for t in self.todos]
        reply = {"tag": day, "todos": todos, "summe_sek": sum(t["erfasst_sek"] for t in todos),
                 "ziel": dict(self.tagesziel)}
        if self.laeuft:
            seit = self.laeuft["seit"]
            reply["laeuft"] = {"task_id": self.laeuft["task_id"],
                               "titel": self.todo(self.laeuft["task_id"])["titel"],
                               "seit_ts": int(seit), "seit": hhmm(seit)}
        return reply

    def csv(self):
        out = io.StringIO()
        w = csv.writer(out, delimiter=";", lineterminator="\r\n")
        w.writerow(["Tag", "To-do", "Projekt", "Minuten", "Erledigt"])
        now, today = time.time(), date.today().isoformat()
        for t in self.todos:
            w.writerow([today, t["titel"], t["ziel"]["name"] if t["ziel"] else "",
                        self.erfasst(t, now) // 60, "ja" if t["erledigt"] else "nein"])
        return out.getvalue()

    # -- menu-bar status and hub items

    def aktiv_name(self):
        if self.laeuft:
            t = self.todo(self.laeuft["task_id"])
            return t["ziel"]["name"] if t["ziel"] else t["titel"]
        return self.ziel["name"] if self.ziel else None

    def menubar(self):
        reply = {}
        if self.privat_seit:
            reply.update(status="privat", since=hhmm(self.privat_seit))
        elif self.laeuft or self.ziel:
            seit = self.laeuft["seit"] if self.laeuft else self.ziel_seit
            reply.update(status="arbeit", project=self.aktiv_name(), since=hhmm(seit))
        elif self.pause_seit:
            reply.update(status="pause", since=hhmm(self.pause_seit))
        reply["unread"] = sum(not m["gelesen"] for m in self.messages)
        reply["due"] = sum(not t["erledigt"] for t in self.todos)
        return reply

    def push(self, key):
        seen = self.delivered.setdefault(key, set())
        items = [{"id": m["id"], "text": m["text"]} for m in self.messages if m["id"] not in seen]
        seen.update(i["id"] for i in items)
        return {"items": items}

    def add_messages(self, items):
        for item in items:
            id_ = item.get("id") if is_int(item.get("id")) else self.new_id()
            text = item.get("text") if isinstance(item.get("text"), str) else ""
            self.messages = [m for m in self.messages if m["id"] != id_]
            self.messages.append({"id": id_, "text": text, "gelesen": False})
            for seen in self.delivered.values():  # an injected item is news for everyone
                seen.discard(id_)

    # -- capture

    folge_sek = None  # seconds until the next demo question; None: no follow-up

    def frage_setzen(self, art):
        self.extra["frage"] = demo_frage(art, self.new_id(), self.laufend())

    def laufend(self):
        if not self.laeuft:
            return None
        return self.todo(self.laeuft["task_id"])["titel"], self.laeuft["task_id"]

    def passt(self, art):
        """Whether a demo question of this kind tells the truth now: "weiter" asks about the
        running to-do, "ohne_todo" says that none runs."""
        if art == "weiter":
            return self.laeuft is not None
        if art == "ohne_todo":
            return self.laeuft is None
        return True

    def frage_nachlegen(self, now):
        """Once a question is answered, the next kind comes up after folge_sek."""
        if "frage" in self.extra or self.folge_sek is None:
            self.frage_um = None
        elif self.frage_um is None:
            self.frage_um = now + self.folge_sek
        elif now >= self.frage_um:
            while not self.passt(FRAGE_FOLGE[self.frage_n % len(FRAGE_FOLGE)]):
                self.frage_n += 1
            self.frage_setzen(FRAGE_FOLGE[self.frage_n % len(FRAGE_FOLGE)])
            self.frage_n, self.frage_um = self.frage_n + 1, None

    def messfehler(self, letzter_bericht, still_sek, now):
        """The measurement warning of the live state: only once an agent has reported, while
        its reports have stopped for still_sek; each silence is a new warning."""
        if letzter_bericht is None or now - letzter_bericht <= still_sek:
            return None
        seit, nummer = self.still
        if seit != letzter_bericht:
            self.still = seit, nummer = letzter_bericht, nummer + 1
        return {"warnung": nummer, "seit": int(letzter_bericht)}

    def zustand(self, letzter_bericht=None, still_sek=MESS_STILL_SEK):
        now = time.time()
        self.erinnern(now)
        self.frage_nachlegen(now)
        z = {"privat": self.privat_seit is not None}
        if self.aktiv_name():
            z["ziel_aktiv"] = {"name": self.aktiv_name()}
        z["heute_todos"] = [{"task_id": t["task_id"], "titel": t["titel"]}
                            for t in self.todos if not t["erledigt"]]
        if "messfehler" not in self.gepatcht:
            warnung = self.messfehler(letzter_bericht, still_sek, now)
            if warnung:
                z["messfehler"] = warnung
        z.update(json.loads(json.dumps(self.extra)))
        return z

    def find_target(self, obj):
        if not isinstance(obj, dict) or obj.get("art") not in KINDS or not is_int(obj.get("id")):
            raise Fehler(400, "Ziel fehlt oder ist unvollständig.")
        found = target(obj["art"], obj["id"])
        if not found:
            raise Fehler(404, "Ziel nicht gefunden.")
        return found

    def antwort(self, body):
        frage_id = need_int(body, "frage_id")
        art = body.get("art")
        if not isinstance(art, str) or not art:
            raise Fehler(400, "„art“ fehlt.")
        frage = self.extra.get("frage")
        if not isinstance(frage, dict) or frage.get("id") != frage_id:
            # 409 lets the app refresh quietly when two answers crossed.
            raise Fehler(409, "Diese Frage ist schon beantwortet.")
        reply = {"ok": True}
        if art == "todo":
            t = self.todo(need_int(body, "task_id"))
            if t["ziel"] is None:
                raise Fehler(409, "ziel")  # the app then asks for the to-do's target and retries
            self.start(t["task_id"])
        elif art == "ziel":
            ziel = self.find_target(body.get("ziel"))
            self.set_ziel(ziel, time.time())
            rule = self.new_id()
            self.rules[rule] = {"ziel": ziel, "an": None}
            reply["vorschlag"] = {"id": rule,
                                  "frage": f"Immer „{ziel['name']}“ buchen, wenn dieses Fenster vorne ist?"}
        elif art == "zwischenzeit":
            # The absence is booked there; the question about the time since stays open.
            self.find_target(body.get("ziel"))
            return reply
        elif art == "privat":
            self.set_privat(True)
        elif art == "pausiert" and self.laeuft:
            self.stop()
        elif art == "weiter" and frage.get("lang") is True:
            reply["nachtrag"] = {"hinweis": "Deine Abwesenheit wurde als Arbeit eingetragen. "
                                            "War es Pause, korrigiere es in „Mein Tag“."}
        # "spaeter", "pause" and kinds the demo does not model just close the question.
        self.extra.pop("frage", None)
        return reply

    def regel(self, body):
        rule, an = need_int(body, "id"), need_bool(body, "an")
        if rule not in self.rules:
            raise Fehler(404, "Regel nicht gefunden.")
        self.rules[rule]["an"] = an

    def patch(self, changes):
        for key, value in changes.items():
            self.gepatcht.add(key)
            if value is None:
                self.extra.pop(key, None)
            else:
                self.extra[key] = value

    def ziele(self):
        heute = []
        for t in self.todos:
            if t["ziel"] and not t["erledigt"] and t["ziel"] not in heute:
                heute.append(t["ziel"])
        zuletzt = [target("lead", 21), target("projekt", 12)]
        return {"gruppen": [{"k": "heute", "ziele": heute}, {"k": "zuletzt", "ziele": zuletzt},
                            {"k": "passt", "ziele": [target("kunde", 31)]},
                            {"k": "alle", "ziele": TARGETS}],
                "ziele": TARGETS}


# --------------------------------------------------------------------------------------------
# Test overrides


def is_status(v):
    return is_int(v) and 100 <= v <= 599


def is_reply(r):
    return (isinstance(r, dict) and set(r) <= {"status", "body", "raw"}
            and is_status(r.get("status", 200)) and isinstance(r.get("raw", ""), str))


def per_path(check):
    return lambda v: isinstance(v, dict) and all(x is None or check(x) for x in v.values())


def objects(v):
    return isinstance(v, list) and all(isinstance(i, dict) for i in v)


class Szenario:
    CHECKS = {
        "health": lambda v: v is None or is_status(v),
        "menubar": lambda v: v is None or isinstance(v, dict),
        "status": per_path(is_status),
        "delay": per_path(lambda v: isinstance(v, (int, float)) and not isinstance(v, bool) and v >= 0),
        "replies": per_path(lambda v: is_reply(v) or (objects(v) and v and all(map(is_reply, v)))),
        "push": objects,
        "pending": objects,
        "erfassung": lambda v: isinstance(v, dict),
        "frage_art": lambda v: v in FRAGE_FOLGE,
        "frage_folge": lambda v: v is None or (isinstance(v, (int, float)) and not isinstance(v, bool) and v >= 0),
    }

    def __init__(self):
        self.clear()

    def clear(self):
        self.health, self.menubar = None, None
        self.status, self.delay, self.replies = {}, {}, {}

    def as_json(self):
        return {"health": self.health, "menubar": self.menubar, "status": self.status,
                "delay": self.delay, "replies": self.replies}

    def apply(self, data, hub):
        # Everything is checked first, so that a bad scenario changes nothing.
        for key, value in data.items():
            if key not in self.CHECKS:
                raise Fehler(400, f"Unbekannter Schlüssel: {key}")
            if not self.CHECKS[key](value):
                raise Fehler(400, f"„{key}“ ist ungültig.")
        for key in ("status", "delay", "replies"):
            overrides = getattr(self, key)
            for path, v in data.get(key, {}).items():
                if v is None:
                    overrides.pop(path, None)
                else:
                    overrides[path] = min(float(v), MAX_DELAY) if key == "delay" else v
        if "health" in data:
            self.health = data["health"]
        if "menubar" in data:
            self.menubar = data["menubar"]
        hub.add_messages(data.get("push", []))
        if "pending" in data:
            hub.pending = data["pending"]
        hub.patch(data.get("erfassung", {}))
        self.fragen(data, hub)

    @staticmethod
    def fragen(data, hub):
        if "frage_folge" in data:
            hub.folge_sek, hub.frage_um = data["frage_folge"], None
        if "frage_art" in data:
            hub.frage_setzen(data["frage_art"])

    def override(self, path):
        """A fixed reply for this path, or None for the live one."""
        status = self.status.get(path)
        if path == "/health" and self.health is not None:
            status = self.health
        if status is not None:
            body = {"ok": False} if path == "/health" else {"error": f"Testszenario: Status {status}"}
            return json_reply(status, body)
        r = self.replies.get(path)
        if isinstance(r, list):
            r = r.pop(0)
            if not self.replies[path]:
                del self.replies[path]
        if r is not None:
            if "raw" in r:
                return Reply(r.get("status", 200), r["raw"].encode("utf-8"), "text/plain; charset=utf-8")
            return json_reply(r.get("status", 200), r.get("body", {}))
        if path == "/api/hub/menubar" and self.menubar is not None:
            return json_reply(200, self.menubar)
        return None


# --------------------------------------------------------------------------------------------
# Requests and replies


class Reply:
    def __init__(self, status, body=b"", ctype="application/json; charset=utf-8", headers=()):
        self.status, self.body, self.ctype, self.headers = status, body, ctype, list(headers)


def json_reply(status, data, headers=()):
    return Reply(status, json.dumps(data, ensure_ascii=False).encode("utf-8"), headers=headers)


class Request:
    def __init__(self, method, target_, headers, raw):
        parts = urlsplit(target_)
        self.method, self.path, self.query = method, parts.path, parts.query
        self.headers, self.raw = headers, raw

    def params(self):
        return {k: v[0] for k, v in parse_qs(self.query).items()}

    def json(self):
        try:
            data = json.loads(self.raw.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            raise Fehler(400, "Der Inhalt ist kein gültiges JSON.") from None
        if not isinstance(data, dict):
            raise Fehler(400, "Ein JSON-Objekt wird erwartet.")
        return data


class Who:
    """Who is asking. `key` tells credentials apart for the hub items; it stays in memory."""

    def __init__(self, kind, name, key):
        self.kind, self.name, self.key = kind, name, key


def cookie_value(header, name):
    for part in header.split(";"):
        k, _, v = part.strip().partition("=")
        if k == name:
            return v
    return None


# --------------------------------------------------------------------------------------------
# The tracking agent: access tokens and its reports

ABWESEND_SEK = 180.0  # away longer than this: the server asks what the time was
MAX_AGENT_TOKENS = 100


class AgentZugang:
    """Tokens handed out to agents, and the absence seen in their reports."""

    def __init__(self, abwesend):
        self.abwesend = abwesend
        self.tokens = {}  # token -> user name
        self.letzter = None  # time of the last report
        self.weg_seit = None  # start of an absence still going on
        self.app = None
        self.berichte = 0

    def ausgeben(self, name):
        token = "agt_" + secrets.token_urlsafe(24)
        self.tokens[token] = name
        while len(self.tokens) > MAX_AGENT_TOKENS:
            self.tokens.pop(next(iter(self.tokens)))
        return token

    def wer(self, token):
        for t, name in self.tokens.items():
            if same(t, token):
                return name
        return None

    def bericht(self, body, now, hub):
        """One report {"app": str|null, "leerlauf_sek": number}; an absence that has ended
        becomes the open question."""
        app = body.get("app")
        if app is not None and not isinstance(app, str):
            raise Fehler(400, "„app“ wird als Text erwartet.")
        idle = body.get("leerlauf_sek")
        if isinstance(idle, bool) or not isinstance(idle, (int, float)) or not 0 <= idle < 10 ** 7:
            raise Fehler(400, "„leerlauf_sek“ wird als Zahl erwartet.")
        # No report for a while (the computer slept, the agent was off) counts as away too.
        if self.letzter is not None and now - self.letzter > self.abwesend and self.weg_seit is None:
            self.weg_seit = self.letzter
        self.letzter = now
        self.berichte += 1
        self.app = app[:200] if app else None
        if idle >= self.abwesend:
            if self.weg_seit is None:
                self.weg_seit = now - idle
            return {"ok": True, "abwesend": True}
        frage = None
        if self.weg_seit is not None:
            minuten = int((now - idle - self.weg_seit) // 60)
            self.weg_seit = None
            frage = self.frage(max(1, minuten), hub)
        return {"ok": True, "frage": frage}

    @staticmethod
    def frage(minuten, hub):
        frage = {
            "id": hub.new_id(), "titel": "Willkommen zurück! Woran hast du gearbeitet?",
            "text": f"Du warst {minuten} {'Minute' if minuten == 1 else 'Minuten'} nicht am Rechner.",
            "art": "rueckkehr",
            "lang": minuten >= 60,
            "optionen": [{"label": "Zwischenzeit zuordnen …", "art": "zwischenzeit"},
                         {"label": "Privat", "art": "privat"},
                         {"label": "Später", "art": "spaeter"}],
            "mehr": [{"art": "pause", "label": "Das war Pause", "grund": "Nichts buchen"}],
        }
        if hub.laeuft:
            t = hub.todo(hub.laeuft["task_id"])
            frage["optionen"].insert(0, {"label": "Weiter: " + t["titel"], "art": "todo",
                                         "task_id": t["task_id"]})
        hub.extra["frage"] = frage
        return frage["id"]


ROUTES = {}


def route(method, path, auth=None):
    """auth: None (open), "hub" (any credential), "basic" (Basic only), "page" (optional),
    "admin" (a credential, asked for with a Basic challenge), "test" (test mode only)."""

    def register(fn):
        ROUTES[(method, path)] = (fn, auth)
        return fn

    return register


class Quellhof:
    def __init__(self, password, team_key, test_mode, access_log=None):
        self.password, self.team_key, self.test_mode = password, team_key, test_mode
        self.demo_password = False
        self.access_log = access_log
        self.lock = threading.Lock()  # one lock for state, sessions, scenario and log
        self.hub = Hub()
        if not test_mode:
            self.hub.folge_sek = FRAGE_PAUSE
        self.sessions = {}  # token -> user name
        self.szenario = Szenario()
        self.log, self.log_n = [], 0
        self.agent = AgentZugang(float(os.environ.get("ORDAZ_ABWESEND", "") or ABWESEND_SEK))
        self.mess_still = float(os.environ.get("ORDAZ_MESS_STILL", "") or MESS_STILL_SEK)

    @classmethod
    def from_env(cls, env):
        password = env.get("ORDAZ_ADMIN_PASSWORD", "")
        app = cls(password or "demo", env.get("ORDAZ_TEAM_KEY", "team-demo"),
                  env.get("ORDAZ_TEST") == "1", AccessLog.open(env.get("ORDAZ_LOG", "")))
        app.demo_password = not password
        return app

    # -- credentials

    def who(self, headers, basic_only=False):
        scheme, _, value = headers.get("Authorization", "").partition(" ")
        scheme, value = scheme.lower(), value.strip()
        if scheme == "basic":
            try:
                user, sep, pw = base64.b64decode(value, validate=True).decode("utf-8").partition(":")
            except ValueError:  # also covers bad Base64 and bad UTF-8
                sep = ""
            if sep and same(pw, self.password):
                return Who("basic", user, "basic:" + user)
        if basic_only:
            return None
        if scheme == "bearer" and self.team_key and same(value, self.team_key):
            return Who("bearer", "Team", "team")
        token = cookie_value(headers.get("Cookie", ""), COOKIE)
        if token:
            for t, user in self.sessions.items():
                if same(t, token):
                    return Who("cookie", user, "cookie:" + t)
        return None

    # -- dispatch

    def handle(self, req):
        if req.path.startswith("/test/") and not self.test_mode:
            reply = json_reply(404, {"error": "Nicht gefunden."})
            self.access(req, reply)
            return reply
        entry = self.record(req)
        steerable = not req.path.startswith("/test/")  # the test interface itself is never overridden
        with self.lock:
            delay = self.szenario.delay.get(req.path, 0.0) if steerable else 0.0
        if delay:
            time.sleep(delay)  # outside the lock: the other requests keep flowing
        with self.lock:
            try:
                reply = (self.szenario.override(req.path) if steerable else None) or self.dispatch(req)
            except Fehler as e:
                reply = json_reply(e.status, {"error": e.text})
            if entry is not None:
                entry["status"] = reply.status
        self.access(req, reply)
        return reply

    def dispatch(self, req):
        found = ROUTES.get((req.method, req.path))
        if not found:
            allowed = sorted(m for m, p in ROUTES if p == req.path)
            if allowed:
                return json_reply(405, {"error": "Methode nicht erlaubt."}, [("Allow", ", ".join(allowed))])
            return json_reply(404, {"error": "Nicht gefunden."})
        fn, auth = found
        origin = req.headers.get("Origin")
        if req.method == "POST" and origin and urlsplit(origin).netloc.lower() != req.headers.get("Host", "").lower():
            raise Fehler(403, "Anfrage von fremder Herkunft abgelehnt.")
        who = None
        if auth in ("hub", "page", "admin"):
            who = self.who(req.headers)
        elif auth == "basic":
            who = self.who(req.headers, basic_only=True)
        if who is None and auth in ("hub", "basic"):
            raise Fehler(401, "Nicht angemeldet." if auth == "hub" else "Nur mit Benutzername und Passwort (Basic).")
        if who is None and auth == "admin":
            return Reply(401, page_unauthorised(), "text/html; charset=utf-8",
                         [("WWW-Authenticate", 'Basic realm="Quellhof", charset="UTF-8"')])
        return fn(self, req, who)

    def record(self, req):
        if not self.test_mode or req.path in UNLOGGED:
            return None
        try:
            parsed = json.loads(req.raw.decode("utf-8")) if req.raw else None
        except ValueError:
            parsed = None
        with self.lock:
            self.log_n += 1
            entry = {"n": self.log_n, "method": req.method, "path": req.path, "query": req.query,
                     "headers": {k.lower(): v for k, v in req.headers.items()},
                     "body": req.raw.decode("utf-8", "replace") if req.raw else None,
                     "json": parsed, "status": None}
            self.log.append(entry)
            del self.log[:-MAX_LOG]
        return entry

    def access(self, req, reply):
        if self.access_log:
            self.access_log.write(f"{time.strftime('%Y-%m-%dT%H:%M:%S')} {req.method} {req.path} {reply.status}\n")

    # -- open operations

    @route("GET", "/health")
    def health(self, req, who):
        return json_reply(200, {"ok": True})

    @route("POST", "/api/login")
    def login(self, req, who):
        body = req.json()
        user, password = body.get("user"), body.get("password")
        if not isinstance(user, str) or not isinstance(password, str):
            raise Fehler(400, "„user“ und „password“ werden als Text erwartet.")
        if not same(password, self.password):
            raise Fehler(401, "Benutzername oder Passwort falsch.")
        token = secrets.token_urlsafe(32)
        self.sessions[token] = user or "admin"
        for old in list(self.sessions)[:-MAX_SESSIONS]:
            del self.sessions[old]
        return json_reply(200, {"ok": True, "user": user or "admin"},
                          [("Set-Cookie", f"{COOKIE}={token}; Path=/; HttpOnly")])

    @route("POST", "/api/logout")
    def logout(self, req, who):
        req.json()
        token = cookie_value(req.headers.get("Cookie", ""), COOKIE)
        for t in [t for t in self.sessions if token and same(t, token)]:
            del self.sessions[t]
        return json_reply(200, {"ok": True}, [("Set-Cookie", f"{COOKIE}=; Path=/; Max-Age=0; HttpOnly")])

    @route("GET", "/")
    def root(self, req, who):
        return Reply(302, b"", headers=[("Location", "/app")])

    @route("GET", "/export.csv")
    def export(self, req, who):
        return Reply(200, self.hub.csv().encode("utf-8"), "text/csv; charset=utf-8",
                     [("Content-Disposition", 'attachment; filename="x.csv"')])

    # -- hub operations

    @route("GET", "/api/hub/menubar", "hub")
    def menubar(self, req, who):
        return json_reply(200, self.hub.menubar())

    @route("GET", "/api/hub/push", "hub")
    def push(self, req, who):
        return json_reply(200, self.hub.push(who.key))

    @route("POST", "/api/hub/mitteilungen/gelesen", "hub")
    def gelesen(self, req, who):
        req.json()
        for m in self.hub.messages:
            m["gelesen"] = True
        return json_reply(200, {"ok": True})

    @route("GET", "/api/admin/pending", "basic")
    def pending(self, req, who):
        return json_reply(200, {"items": self.hub.pending})

    @route("GET", "/api/hub/x/fokus/tag", "hub")
    def fokus_tag(self, req, who):
        day = req.params().get("d", "")
        try:
            if not re.fullmatch(r"\d{4}-\d{2}-\d{2}", day):
                raise ValueError(day)
            date.fromisoformat(day)
        except ValueError:
            raise Fehler(400, "„d“ wird als Datum JJJJ-MM-TT erwartet.") from None
        return json_reply(200, self.hub.tag(day))

    @route("POST", "/api/hub/x/fokus/start", "hub")
    def fokus_start(self, req, who):
        self.hub.start(need_int(req.json(), "task_id"))
        return json_reply(200, {"ok": True})

    @route("POST", "/api/hub/x/fokus/stop", "hub")
    def fokus_stop(self, req, who):
        req.json()
        self.hub.stop()
        return json_reply(200, {"ok": True})

    @route("GET", "/api/hub/x/erfassung/zustand", "hub")
    def zustand(self, req, who):
        return json_reply(200, self.hub.zustand(self.agent.letzter, self.mess_still))

    @route("POST", "/api/hub/x/erfassung/regel", "hub")
    def regel(self, req, who):
        self.hub.regel(req.json())
        return json_reply(200, {"ok": True})

    @route("POST", "/api/hub/x/erfassung/antwort", "hub")
    def antwort(self, req, who):
        return json_reply(200, self.hub.antwort(req.json()))

    @route("GET", "/api/hub/x/buchung/ziele", "hub")
    def ziele(self, req, who):
        return json_reply(200, self.hub.ziele())

    @route("POST", "/api/hub/x/buchung/task", "hub")
    def buchung_task(self, req, who):
        body = req.json()
        t = self.hub.todo(need_int(body, "task_id"))
        t["ziel"] = self.hub.find_target({"art": body.get("art"), "id": need_int(body, "ziel_id")})
        return json_reply(200, {"ok": True})

    @route("POST", "/api/hub/x/erfassung/ziel", "hub")
    def erfassung_ziel(self, req, who):
        body = req.json()
        ziel = self.hub.find_target(body)
        ab = body.get("ab")
        if isinstance(ab, bool) or not isinstance(ab, (int, float, type(None))):
            raise Fehler(400, "„ab“ wird als Zeitpunkt in Sekunden erwartet.")
        self.hub.set_ziel(ziel, ab if ab is not None else time.time())
        return json_reply(200, {"ok": True})

    @route("POST", "/api/hub/x/erfassung/privat", "hub")
    def erfassung_privat(self, req, who):
        self.hub.set_privat(need_bool(req.json(), "an"))
        return json_reply(200, {"ok": True})

    @route("POST", "/api/hub/x/zeitauswertung/agent/zeigen", "hub")
    def agent_zeigen(self, req, who):
        req.json()
        return json_reply(200, {"token": self.agent.ausgeben(who.name)})

    # -- the tracking agent (Bearer with a token from agent/zeigen)

    @route("GET", "/api/agent/pruefen")
    def agent_pruefen(self, req, who):
        return json_reply(200, {"ok": True, "benutzer": self.agent_wer(req)})

    @route("POST", "/api/agent/bericht")
    def agent_bericht(self, req, who):
        self.agent_wer(req)
        return json_reply(200, self.agent.bericht(req.json(), time.time(), self.hub))

    def agent_wer(self, req):
        scheme, _, value = req.headers.get("Authorization", "").partition(" ")
        name = self.agent.wer(value.strip()) if scheme.lower() == "bearer" else None
        if name is None:
            raise Fehler(401, "Agent-Zugang unbekannt.")
        return name

    # -- pages

    @route("GET", "/app", "page")
    def app_page(self, req, who):
        data = {"angemeldet": who is not None}
        if who:
            data.update(benutzer=who.name, menubar=self.hub.menubar(),
                        mitteilungen=[dict(m) for m in self.hub.messages])
        return self.page("Übersicht", APP_VIEWS, APP_HTML, APP_JS, data)

    @route("GET", "/team", "page")
    def team_page(self, req, who):
        return self.page("Team", TEAM_VIEWS, TEAM_HTML, TEAM_JS, {"team": True})

    @route("GET", "/admin", "admin")
    def admin_page(self, req, who):
        return self.page("Admin", ADMIN_VIEWS, ADMIN_HTML, ADMIN_JS,
                         {"angemeldet": True, "benutzer": who.name, "pending": self.hub.pending})

    @route("GET", "/login", "page")
    def login_page(self, req, who):
        return self.page("Anmelden", LOGIN_VIEWS, LOGIN_HTML, LOGIN_JS, {"demo": self.demo_password})

    def page(self, title, views, html, js, data):
        return Reply(200, render_page(title, views, html, js, data, self.test_mode).encode("utf-8"),
                     "text/html; charset=utf-8")

    # -- test interface

    @route("GET", "/test/log", "test")
    def test_log(self, req, who):
        try:
            since = int(req.params().get("since", "0"))
        except ValueError:
            raise Fehler(400, "„since“ muss eine Zahl sein.") from None
        return json_reply(200, [e for e in self.log if e["n"] > since])

    @route("POST", "/test/reset-log", "test")
    def test_reset_log(self, req, who):
        self.log.clear()
        return json_reply(200, {"ok": True})

    @route("POST", "/test/reset", "test")
    def test_reset(self, req, who):
        self.hub.reset()
        self.agent.letzter = self.agent.weg_seit = None  # its tokens stay valid
        self.szenario.clear()
        self.log.clear()
        return json_reply(200, {"ok": True})

    @route("GET", "/test/scenario", "test")
    def test_scenario_get(self, req, who):
        return json_reply(200, self.szenario.as_json())

    @route("POST", "/test/scenario", "test")
    def test_scenario(self, req, who):
        self.szenario.apply(req.json(), self.hub)
        return json_reply(200, self.szenario.as_json())

    @route("POST", "/test/seite", "test")
    def test_seite(self, req, who):
        req.json()  # the report itself is what the log keeps
        return json_reply(200, {"ok": True})


class AccessLog:
    def __init__(self, fd):
        self.fd, self.lock = fd, threading.Lock()

    @classmethod
    def open(cls, path):
        if not path:
            return None
        if path == "-":
            return cls(sys.stderr.fileno())
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
        os.fchmod(fd, 0o600)  # also when the file existed, or the umask was unusual
        return cls(fd)

    def write(self, line):
        with self.lock:
            try:
                os.write(self.fd, line.encode("utf-8"))
            except OSError:
                pass


# --------------------------------------------------------------------------------------------
# Web app


def json_for_script(data):
    # "<" escaped so that no text can close the <script> element it sits in.
    text = json.dumps(data, ensure_ascii=False)
    return text.replace("<", "\\u003c").replace("\u2028", "\\u2028").replace("\u2029", "\\u2029")


def render_page(title, views, html, js, data, test_mode):
    nav = "".join(f'<a href="{href}">{label}</a>' for href, label in
                  (("/app", "App"), ("/app#/aufgaben", "Mein Tag"), ("/team", "Team"), ("/admin", "Admin")))
    script = COMMON_JS.replace("@@MELDEN@@", REPORT_JS if test_mode else NO_REPORT_JS) + js
    parts = {"TITEL": title, "CSS": CSS, "NAV": nav, "INHALT": html, "SKRIPT": script,
             "DATEN": json_for_script(data), "SICHTEN": json_for_script(views)}
    # One pass, so that text coming from the data is never taken for a placeholder.
    return re.sub(r"@@(\w+)@@", lambda m: parts[m.group(1)], PAGE)


def page_unauthorised():
    return ('<!doctype html><html lang="de"><meta charset="utf-8"><title>Anmeldung nötig</title>'
            '<body style="font:15px system-ui,sans-serif;margin:3em">'
            '<p>Für diese Seite musst du angemeldet sein.</p><p><a href="/login">Zur Anmeldung</a></p>'
            '</body></html>').encode("utf-8")


PAGE = """<!doctype html>
<html lang="de"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>@@TITEL@@ – Quellhof</title>
<style>@@CSS@@</style></head>
<body>
<header><strong>Quellhof</strong><nav>@@NAV@@</nav>
<button type="button" onclick="palette()" title="Strg+K">Suchen …</button></header>
<p id="nicht-angemeldet" class="banner" hidden>Du bist nicht angemeldet. <a href="/login">Anmelden</a></p>
<main>@@INHALT@@</main>
<dialog id="palette"><input id="suche" placeholder="Wohin möchtest du?" autocomplete="off"><ul id="treffer"></ul></dialog>
<footer><a href="/export.csv">Export (CSV)</a> · <a href="/login">Anmelden</a></footer>
<script>
var D = @@DATEN@@;
var SICHTEN = @@SICHTEN@@;
@@SKRIPT@@
</script>
</body></html>"""

CSS = """
*{box-sizing:border-box}
body{margin:0;font:15px/1.45 system-ui,sans-serif;background:#f4f2ee;color:#222}
header{display:flex;gap:1em;align-items:center;padding:.7em 1.2em;background:#fff;border-bottom:1px solid #ddd8cf}
html.ordaapp header{padding-top:1.4em}
nav{display:flex;gap:.9em;flex:1}
a{color:#2f6f5e}
main{max-width:46em;margin:1.5em auto;padding:0 1.2em}
section{background:rgba(255,255,255,.85);border:1px solid #ddd8cf;border-radius:10px;padding:1em 1.4em}
html.wenig-glas section,html.wenig-glas dialog{background:#fff}
ul.liste{list-style:none;padding:0}ul.liste li{padding:.45em 0;border-bottom:1px solid #eee;display:flex;gap:.6em;align-items:center}
ul.liste li .rechts{margin-left:auto;color:#666}
.grau{color:#999}.banner{background:#fff3cd;margin:0;padding:.6em 1.2em}
button{font:inherit;padding:.3em .8em;border-radius:6px;border:1px solid #bbb;background:#fff;cursor:pointer}
dialog{border:1px solid #ccc;border-radius:10px;width:26em}dialog input{width:100%;font:inherit;padding:.4em}
footer{text-align:center;color:#777;margin:2em 0}
[hidden]{display:none!important}
"""

# The test hook: in test mode the page tells the server what the desktop app injected into it.
REPORT_JS = r"""
function melden(ereignis, mehr) {
  var d = {ereignis: ereignis, seite: location.pathname, klassen: document.documentElement.className,
           ordaf: typeof window.__ordaf !== 'undefined',
           print: String(window.print).includes('messageHandlers')};
  for (var k in (mehr || {})) d[k] = mehr[k];
  fetch('/test/seite', {method: 'POST', headers: {'Content-Type': 'application/json'},
                        body: JSON.stringify(d)}).catch(function () {});
}
"""
NO_REPORT_JS = "function melden() {}\n"

COMMON_JS = r"""
@@MELDEN@@
var view = null;
var TEAM = location.pathname === '/team' && location.hash.length > 1 ? decodeURIComponent(location.hash.slice(1)) : '';
var ZEIGEN = {};
var LINKS = [['App', '/app'], ['Team', '/team'], ['Admin', '/admin'], ['Anmelden', '/login'], ['Export (CSV)', '/export.csv']];

function neu(tag, text, klasse) {
  var e = document.createElement(tag);
  if (text != null) e.textContent = text;
  if (klasse) e.className = klasse;
  return e;
}
function feld(id) { return document.getElementById(id); }
function api(methode, pfad, daten) {
  var h = {'Accept': 'application/json'}, o = {method: methode, headers: h, credentials: 'same-origin'};
  if (TEAM) h['Authorization'] = 'Bearer ' + TEAM;
  if (daten !== undefined) { h['Content-Type'] = 'application/json'; o.body = JSON.stringify(daten); }
  return fetch(pfad, o).then(function (r) {
    return r.json().catch(function () { return {}; }).then(function (j) { return {status: r.status, daten: j}; });
  }, function () { return {status: 0, daten: {}}; });
}
function dauer(sek) {
  var m = Math.floor(sek / 60);
  return Math.floor(m / 60) + ':' + String(m % 60).padStart(2, '0');
}
function heute() {
  var d = new Date();
  return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');
}
function go(v) {
  if (!SICHTEN.some(function (s) { return s[0] === v; })) v = SICHTEN[0][0];
  document.querySelectorAll('section[data-view]').forEach(function (s) { s.hidden = s.getAttribute('data-view') !== v; });
  view = v;
  if (ZEIGEN[v]) ZEIGEN[v]();
  melden('go', {view: v});
}
function nfOeffnen() {
  melden('nfOeffnen');
  if (SICHTEN.some(function (s) { return s[0] === 'frage'; })) go('frage'); else location.href = '/app#/frage';
}
function palette() {
  var d = feld('palette');
  if (!d.open) d.showModal();
  feld('suche').value = '';
  treffer();
  feld('suche').focus();
  melden('palette');
}
function treffer() {
  var q = feld('suche').value.toLowerCase(), ul = feld('treffer');
  var ziele = SICHTEN.map(function (s) { return [s[1], function () { go(s[0]); }]; })
    .concat(LINKS.map(function (l) { return [l[0], function () { location.href = l[1]; }]; }))
    .filter(function (z) { return z[0].toLowerCase().includes(q); });
  ul.replaceChildren();
  ziele.forEach(function (z) {
    var li = neu('li'), a = neu('a', z[0]);
    a.href = '#';
    a.onclick = function (e) { e.preventDefault(); feld('palette').close(); z[1](); };
    li.append(a); ul.append(li);
  });
  return ziele;
}
document.addEventListener('keydown', function (e) {
  if ((e.ctrlKey || e.metaKey) && e.key === 'k') { e.preventDefault(); palette(); }
});
document.addEventListener('DOMContentLoaded', function () {
  feld('suche').addEventListener('input', treffer);
  feld('suche').addEventListener('keydown', function (e) {
    var z = e.key === 'Enter' ? treffer() : [];
    if (z.length) { feld('palette').close(); z[0][1](); }
  });
  feld('nicht-angemeldet').hidden = D.angemeldet !== false;
  melden('geladen');
  starten();
});
var STATUS = {arbeit: 'Arbeit', meeting: 'Meeting', pause: 'Pause', privat: 'Privat', abwesend: 'Abwesend', unklar: 'Unklar'};
function standText(m) {
  if (!m.status) return 'Die Zeiterfassung meldet gerade nichts.';
  return (STATUS[m.status] || m.status) + (m.project ? ': ' + m.project : '') + (m.since ? ' · seit ' + m.since : '');
}
ZEIGEN.frage = function () {
  var box = feld('frage-optionen');
  box.replaceChildren();
  feld('frage-text').textContent = 'Lädt …';
  api('GET', '/api/hub/x/erfassung/zustand?app=1&karte=1').then(function (r) {
    var f = r.daten.frage;
    if (r.status !== 200) { feld('frage-text').textContent = r.daten.error || 'Nicht angemeldet.'; return; }
    if (!f || typeof f.id !== 'number') {
      feld('frage-titel').textContent = 'Woran arbeitest du?';
      feld('frage-text').textContent = 'Gerade ist keine Frage offen.';
      return;
    }
    feld('frage-titel').textContent = f.titel || 'Woran arbeitest du?';
    feld('frage-text').textContent = f.text || '';
    (f.optionen || []).forEach(function (o) {
      var b = neu('button', o.label || '?');
      b.onclick = function () {
        var a = {art: o.art || 'spaeter', frage_id: f.id, kanal: 'web'};
        if (typeof o.task_id === 'number') a.task_id = o.task_id;
        if (o.ziel) a.ziel = o.ziel;
        api('POST', '/api/hub/x/erfassung/antwort', a).then(function (r) {
          feld('frage-text').textContent = r.status === 200 ? 'Danke, ist gebucht.'
            : r.daten.error === 'ziel' ? 'Dieses To-do hat noch kein Ziel. Ordne es in „Mein Tag“ zu.'
            : (r.daten.error || 'Das hat nicht geklappt.');
          box.replaceChildren();
        });
      };
      box.append(b, ' ');
    });
  });
};
"""

FRAGE_HTML = """<section data-view="frage" hidden><h1 id="frage-titel">Woran arbeitest du?</h1>
<p id="frage-text"></p><div id="frage-optionen"></div></section>"""

APP_VIEWS = [["start", "Übersicht"], ["mitteilungen", "Mitteilungen"], ["aufgaben", "Mein Tag"],
             ["frage", "Offene Frage"], ["einstellungen", "Einstellungen"]]
APP_HTML = """<section data-view="start"><h1>Übersicht</h1><p id="stand"></p>
<p><input id="notiz" type="text" autofocus aria-label="Notiz" placeholder="Notiz für heute"></p>
<ul class="liste"><li><a href="#/mitteilungen">Mitteilungen</a><span id="ungelesen" class="rechts"></span></li>
<li><a href="#/aufgaben">Mein Tag</a><span id="faellig" class="rechts"></span></li>
<li><a href="#/frage">Offene Frage</a></li><li><a href="/export.csv">Export (CSV)</a></li></ul></section>
<section data-view="mitteilungen" hidden><h1>Mitteilungen</h1><ul id="mitteilungen" class="liste"></ul>
<button type="button" onclick="gelesen()">Alle als gelesen markieren</button></section>
<section data-view="aufgaben" hidden><h1>Mein Tag</h1><p id="tagessumme"></p><ul id="todos" class="liste"></ul></section>
""" + FRAGE_HTML + """
<section data-view="einstellungen" hidden><h1>Einstellungen</h1><p id="benutzer"></p>
<button type="button" onclick="window.print()">Drucken</button>
<button type="button" onclick="abmelden()">Abmelden</button></section>"""
APP_JS = r"""
function ausHash() {
  var h = location.hash.replace(/^#\/?/, '');
  if (h === 'frage') nfOeffnen(); else go(h || 'start');
}
function starten() { window.addEventListener('hashchange', ausHash); ausHash(); }
ZEIGEN.start = function () {
  if (!D.angemeldet) { feld('stand').textContent = 'Melde dich an, um deinen Tag zu sehen.'; return; }
  feld('stand').textContent = standText(D.menubar);
  feld('ungelesen').textContent = D.menubar.unread ? D.menubar.unread + ' neu' : '';
  feld('faellig').textContent = D.menubar.due ? D.menubar.due + ' offen' : '';
};
ZEIGEN.mitteilungen = function () {
  var ul = feld('mitteilungen');
  ul.replaceChildren();
  (D.mitteilungen || []).forEach(function (m) { ul.append(neu('li', m.text, m.gelesen ? 'grau' : '')); });
  if (!ul.children.length) ul.append(neu('li', D.angemeldet ? 'Keine Mitteilungen.' : 'Bitte melde dich an.'));
};
function gelesen() {
  api('POST', '/api/hub/mitteilungen/gelesen', {}).then(function (r) {
    if (r.status !== 200) return;
    (D.mitteilungen || []).forEach(function (m) { m.gelesen = true; });
    if (D.menubar) D.menubar.unread = 0;
    ZEIGEN.mitteilungen();
  });
}
ZEIGEN.aufgaben = function () {
  var ul = feld('todos');
  api('GET', '/api/hub/x/fokus/tag?d=' + heute()).then(function (r) {
    ul.replaceChildren();
    if (r.status !== 200) { ul.append(neu('li', r.daten.error || 'Nicht angemeldet.')); return; }
    var laeuft = r.daten.laeuft ? r.daten.laeuft.task_id : null;
    feld('tagessumme').textContent = 'Heute erfasst: ' + dauer(r.daten.summe_sek || 0) + ' h';
    (r.daten.todos || []).forEach(function (t) {
      var li = neu('li', null, t.erledigt ? 'grau' : '');
      li.append(neu('span', t.titel + (t.projekt ? ' · ' + t.projekt : '')), neu('span', dauer(t.erfasst_sek || 0), 'rechts'));
      if (!t.erledigt) {
        var b = neu('button', t.task_id === laeuft ? 'Stoppen' : 'Starten');
        b.onclick = function () {
          var los = t.task_id === laeuft ? api('POST', '/api/hub/x/fokus/stop', {})
                                         : api('POST', '/api/hub/x/fokus/start', {task_id: t.task_id});
          los.then(ZEIGEN.aufgaben);
        };
        li.append(b);
      }
      ul.append(li);
    });
    if (!ul.children.length) ul.append(neu('li', 'Nichts für heute geplant.'));
  });
};
ZEIGEN.einstellungen = function () {
  feld('benutzer').textContent = D.angemeldet ? 'Angemeldet als ' + D.benutzer + '.' : 'Nicht angemeldet.';
};
function abmelden() { api('POST', '/api/logout', {}).then(function () { location.href = '/login'; }); }
// The note field reports its text and the shortcuts it sees (in test mode).
(function () {
  var f = feld('notiz'), n = 0;
  if (!f) return;
  // Reports may overtake each other: "n" tells their order.
  f.addEventListener('input', function () { melden('eingabe', {wert: f.value, n: ++n}); });
  f.addEventListener('focus', function () { melden('feldfokus', {n: ++n}); });
  if (document.activeElement === f) melden('feldfokus', {n: ++n});
  f.addEventListener('keydown', function (e) {
    if (e.ctrlKey || e.altKey || e.metaKey) melden('taste', {taste: e.key, strg: e.ctrlKey, n: ++n});
  });
})();
"""

TEAM_VIEWS = [["start", "Team"], ["frage", "Offene Frage"]]
TEAM_HTML = """<section data-view="start"><h1>Team</h1><p id="team-stand">Lädt …</p></section>""" + FRAGE_HTML
TEAM_JS = r"""
function starten() { go('start'); }
ZEIGEN.start = function () {
  if (!TEAM) { feld('team-stand').textContent = 'Der Team-Schlüssel fehlt in der Adresse (/team#SCHLÜSSEL).'; return; }
  api('GET', '/api/hub/menubar').then(function (r) {
    feld('team-stand').textContent = r.status === 200 ? standText(r.daten) : 'Der Team-Schlüssel passt nicht.';
  });
};
"""

ADMIN_VIEWS = [["start", "Nachträge"]]
ADMIN_HTML = """<section data-view="start"><h1>Nachgetragene Zeiten</h1><ul id="nachtraege" class="liste"></ul></section>"""
ADMIN_JS = r"""
function starten() { go('start'); }
ZEIGEN.start = function () {
  var ul = feld('nachtraege');
  ul.replaceChildren();
  (D.pending || []).forEach(function (p) {
    var li = neu('li');
    li.append(neu('span', (p.emp || '?') + ' · ' + (p.day || '')), neu('span', dauer((p.minutes || 0) * 60) + ' h', 'rechts'));
    ul.append(li);
  });
  if (!ul.children.length) ul.append(neu('li', 'Nichts zu bestätigen.'));
};
"""

LOGIN_VIEWS = [["start", "Anmelden"]]
LOGIN_HTML = """<section data-view="start"><h1>Anmelden</h1>
<form id="login"><p><label>Benutzer<br><input name="user" value="admin" autocomplete="username"></label></p>
<p><label>Passwort<br><input name="password" type="password" autocomplete="current-password"></label></p>
<p><button type="submit">Anmelden</button></p><p id="login-meldung"></p></form></section>"""
LOGIN_JS = r"""
function starten() {
  go('start');
  if (D.demo) feld('login-meldung').textContent = 'Demo-Zugang: admin / demo';
  feld('login').addEventListener('submit', function (e) {
    e.preventDefault();
    var f = e.target;
    api('POST', '/api/login', {user: f.user.value, password: f.password.value}).then(function (r) {
      if (r.status === 200) location.href = '/app';
      else feld('login-meldung').textContent = 'Anmeldung fehlgeschlagen. Stimmt das Passwort?';
    });
  });
}
"""


# --------------------------------------------------------------------------------------------
# HTTP


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuellhofDemo/1.0"
    # Headers and body go out in two writes; with Nagle's algorithm the body of a reply on
    # a kept-alive connection waited for the client's delayed ACK (40 ms on Linux).
    disable_nagle_algorithm = True

    def log_message(self, format, *args):
        pass  # quiet: ORDAZ_LOG is the opt-in access log, without secrets

    def do_GET(self):
        self.serve()

    def do_POST(self):
        self.serve()

    def serve(self):
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            length = -1
        if not 0 <= length <= MAX_BODY:
            self.close_connection = True  # the unread body would spoil the next request
            return self.send(json_reply(413 if length > 0 else 400, {"error": "Ungültige Länge des Inhalts."}))
        raw = self.rfile.read(length) if length else b""
        try:
            reply = self.server.app.handle(Request(self.command, self.path, self.headers, raw))
        except Exception:
            traceback.print_exc()
            reply = json_reply(500, {"error": "Interner Fehler."})
        self.send(reply)

    def send(self, reply):
        has_body = reply.status >= 200 and reply.status not in (204, 304)
        try:
            self.send_response(reply.status)
            for name, value in reply.headers:
                self.send_header(name, value)
            if has_body:
                self.send_header("Content-Type", reply.ctype)
            self.send_header("Content-Length", str(len(reply.body) if has_body else 0))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            if has_body:
                self.wfile.write(reply.body)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True


def main(argv):
    if len(argv) > 2 or (len(argv) == 2 and not (argv[1].isdigit() and int(argv[1]) <= 65535)):
        print("Aufruf: python3 server.py [PORT]", file=sys.stderr)
        return 2
    port = int(argv[1]) if len(argv) == 2 else 8800
    try:
        app = Quellhof.from_env(os.environ)
        httpd = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    except OSError as e:
        print(f"Quellhof-Demo startet nicht: {e}", file=sys.stderr)
        return 1
    httpd.app = app
    print(f"Quellhof-Demo: http://127.0.0.1:{httpd.server_address[1]}/app", flush=True)
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        httpd.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
