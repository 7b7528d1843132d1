#!/usr/bin/env python3
"""Orda Viza tracking agent: observes the program in front and reports working time.

    tracker.py run
        Observes the active window and the idle time and reports them to the server every
        ORDAZ_TAKT seconds (default 30) until it is terminated. Only the program's name and
        the idle time go to the server; window titles stay on this computer.
    tracker.py verbinden ADDRESS --neuer-token --ohne-app
        Reads the access token from standard input, checks it with the server and writes the
        settings file. On failure it prints a line with "Nicht umgestellt" and exits non-zero.

The settings file is ORDAZ_CONFIG (JSON {"server": ADDRESS, "token": TOKEN}, mode 0600).
Exit status of `run`: 0 after SIGTERM/SIGINT, 2 without a usable settings file, 3 when the
server refuses the token (401/403): the app has to connect again, restarting does not help.
The token goes only to the settings' origin: a redirect elsewhere is not followed.
Python standard library only: X11 is read through ctypes (libX11, libXss); on Wayland the idle
time comes from GNOME's IdleMonitor (through the gdbus program) where the session has one.
"""

import ctypes
import ctypes.util
import gettext
import json
import os
import re
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

TIMEOUT = 10          # seconds for one read or connect
FRIST = 15            # seconds for one whole request, from connecting to its last byte
MAX_REPLY = 1 << 16
MAX_EINSTELLUNGEN = 1 << 14
MAX_TOKEN = 4096
MAX_ZEILE = 500       # characters of outside text (server texts, errors) in one line
NICHT_VERBUNDEN, ABGELEHNT = 2, 3

# Line breaks, other C0/C1 controls and the bidi overrides: outside text keeps to one plain line.
_STEUERZEICHEN = re.compile("[\x00-\x1f\x7f-\x9f\u200e\u200f\u2028\u2029\u202a-\u202e\u2066-\u2069]")


def sauber(text, laenge=MAX_ZEILE):
    """Outside text fit for one log line: controls become spaces, long text is cut."""
    text = _STEUERZEICHEN.sub(" ", str(text))
    return text if len(text) <= laenge else text[:laenge - 1] + "…"


# Log lines in the app's language: its catalogue (domain orda-viza) from the folder the app
# names, else share/locale beside an installed share/orda-viza/agent; German without one.
_ = gettext.translation("orda-viza", os.environ.get("ORDAZ_LOCALEDIR") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "locale"),
    fallback=True).gettext


def log(text):
    try:
        print(time.strftime("%Y-%m-%d %H:%M:%S"), sauber(text, 2000), flush=True)
    except OSError:
        pass  # the app that reads the log is gone; the agent still ends properly


# ---------------------------------------------------------------------------------------------
# Server


def ziel(address):
    """scheme://host[:port] of an acceptable address, else None (https; http only on this host)."""
    address = address.strip()
    if "://" not in address:
        address = "https://" + address
    try:
        parts = urllib.parse.urlsplit(address)
        port = parts.port
    except ValueError:
        return None
    host = (parts.hostname or "").lower()
    if not host or parts.username is not None or parts.password is not None:
        return None
    scheme = parts.scheme.lower()
    if scheme == "http" and host not in ("127.0.0.1", "localhost"):
        return None
    if scheme not in ("http", "https"):
        return None
    if ":" in host:
        host = "[" + host + "]"
    return scheme + "://" + host + (":%d" % port if port is not None else "")


def herkunft(url):
    """(scheme, host, port) with the scheme's default port filled in; ValueError if unreadable."""
    parts = urllib.parse.urlsplit(url)
    scheme = parts.scheme.lower()
    port = parts.port
    if port is None:
        port = {"http": 80, "https": 443}.get(scheme)
    return scheme, (parts.hostname or "").lower(), port


class NurEigeneHerkunft(urllib.request.HTTPRedirectHandler):
    """Follows a redirect only within the same scheme, host and port: the request carries the
    token, which must never reach another server (nor go from https to plain http)."""

    def redirect_request(self, req, fp, code, msg, headers, newurl):
        try:
            gleich = herkunft(newurl) == herkunft(req.full_url)
        except ValueError:
            gleich = False
        if not gleich:
            return None  # the redirect itself becomes the answer
        return super().redirect_request(req, fp, code, msg, headers, newurl)


_oeffner = urllib.request.build_opener(NurEigeneHerkunft)


class Antwort:
    def __init__(self, status, data):
        self.status, self.data = status, data


class Abbruch(Exception):
    """A request ended early: its deadline passed, or the agent was asked to stop."""


stopp = []          # signals asking the agent to end
_in_anfrage = False  # a request is under way: a stop signal or its deadline ends it at once


def _stoppsignal(nummer, _frame):
    stopp.append(nummer)
    if _in_anfrage:
        raise Abbruch("beendet")


def _frist_vorbei(_nummer, _frame):
    if _in_anfrage:
        raise Abbruch("Frist")


def antwort_lesen(status, raw):
    """The reply's JSON object, or {} for anything else (not JSON, not an object, too deep)."""
    try:
        parsed = json.loads(raw.decode("utf-8"))
    except (ValueError, RecursionError):
        parsed = None
    return Antwort(status, parsed if isinstance(parsed, dict) else {})


def gesamtfrist():
    """FRIST, or ORDAZ_FRIST seconds (1 to 60) where the environment sets it."""
    try:
        return max(1.0, min(60.0, float(os.environ.get("ORDAZ_FRIST", "") or FRIST)))
    except ValueError:
        return float(FRIST)


def zeit_um(fehler):
    """Whether a request failed because one read or the connect took longer than TIMEOUT."""
    return isinstance(fehler, TimeoutError) or isinstance(getattr(fehler, "reason", None), TimeoutError)


def anfrage(server, path, token, body=None, frist=None):
    """One request with a deadline for the whole of it: a server that trickles its reply a
    byte at a time ends in Abbruch after `frist` seconds, as does a stop signal."""
    global _in_anfrage
    frist = frist or gesamtfrist()
    data = None if body is None else json.dumps(body).encode("utf-8")
    req = urllib.request.Request(server + path, data=data, method="GET" if body is None else "POST")
    req.add_header("Authorization", "Bearer " + token)
    req.add_header("User-Agent", "OrdaVizaAgent/1")
    if data is not None:
        req.add_header("Content-Type", "application/json")
    # The socket's time-out counts per read; the interval timer counts the whole request.
    vorher = signal.signal(signal.SIGALRM, _frist_vorbei)
    _in_anfrage = True
    try:
        if stopp:
            raise Abbruch("beendet")
        signal.setitimer(signal.ITIMER_REAL, frist)
        try:
            with _oeffner.open(req, timeout=min(TIMEOUT, frist)) as r:
                status, raw = r.status, r.read(MAX_REPLY)
        except urllib.error.HTTPError as e:
            try:
                status, raw = e.code, e.read(MAX_REPLY)
            finally:
                e.close()
    finally:
        _in_anfrage = False
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, vorher)
    return antwort_lesen(status, raw)


# ---------------------------------------------------------------------------------------------
# Settings


def einstellungen_pfad():
    path = os.environ.get("ORDAZ_CONFIG", "")
    return path if os.path.isabs(path) else None


def token_passt(token):
    """Visible ASCII only: a token goes into a header line and never carries a line break."""
    return isinstance(token, str) and 0 < len(token) <= MAX_TOKEN and all(33 <= ord(c) <= 126 for c in token)


class Unbrauchbar(Exception):
    """The settings file cannot be used; the text says why (no outside text in it)."""


def einstellungen_lesen(path):
    """(server, token) from the settings file, else Unbrauchbar. Only a regular file of
    bounded size is read; opening never blocks (a FIFO in its place)."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | getattr(os, "O_NOCTTY", 0))
    except FileNotFoundError:
        raise Unbrauchbar("keine Einstellungsdatei")
    except OSError as e:
        raise Unbrauchbar("Einstellungsdatei nicht lesbar (%s)" % e.strerror)
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            raise Unbrauchbar("die Einstellungsdatei ist keine gewöhnliche Datei")
        if info.st_size > MAX_EINSTELLUNGEN:
            raise Unbrauchbar("die Einstellungsdatei ist zu groß (%d Bytes)" % info.st_size)
        raw = os.read(fd, MAX_EINSTELLUNGEN + 1)
    except OSError as e:
        raise Unbrauchbar("Einstellungsdatei nicht lesbar (%s)" % e.strerror)
    finally:
        os.close(fd)
    if len(raw) > MAX_EINSTELLUNGEN:
        raise Unbrauchbar("die Einstellungsdatei ist zu groß")
    try:
        data = json.loads(raw.decode("utf-8"))
    except RecursionError:
        raise Unbrauchbar("die Einstellungsdatei ist zu tief verschachtelt")
    except ValueError:
        raise Unbrauchbar("die Einstellungsdatei ist kein JSON")
    if not isinstance(data, dict):
        raise Unbrauchbar("die Einstellungsdatei ist kein JSON-Objekt")
    server, token = data.get("server"), data.get("token")
    if not isinstance(server, str) or ziel(server) != server:
        raise Unbrauchbar("die Adresse in der Einstellungsdatei passt nicht")
    if not token_passt(token):
        raise Unbrauchbar("der Zugang in der Einstellungsdatei passt nicht")
    return server, token


def einstellungen_schreiben(path, server, token):
    """Whole and atomically, mode 0600 from the start: the token never sits in a wider file."""
    folder = os.path.dirname(path)
    os.makedirs(folder, mode=0o700, exist_ok=True)
    fd, temp = tempfile.mkstemp(prefix=".config-", dir=folder)  # mode 0600
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump({"server": server, "token": token}, f)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temp, path)
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise


# ---------------------------------------------------------------------------------------------
# verbinden


def nicht_umgestellt(grund):
    try:
        print("Nicht umgestellt: " + sauber(grund), flush=True)
    except OSError:
        pass
    return 1


def verbinden(args):
    if len(args) != 3 or args[1:] != ["--neuer-token", "--ohne-app"]:
        return nicht_umgestellt("Aufruf: tracker.py verbinden ADRESSE --neuer-token --ohne-app")
    server = ziel(args[0])
    if not server:
        return nicht_umgestellt("Die Adresse passt nicht (https://, http nur auf diesem Computer).")
    path = einstellungen_pfad()
    if not path:
        return nicht_umgestellt("ORDAZ_CONFIG nennt keine Einstellungsdatei.")
    # The app ends a connect that takes too long with SIGTERM: say so instead of vanishing.
    signal.signal(signal.SIGTERM, _stoppsignal)
    token = sys.stdin.readline(MAX_TOKEN + 2).strip()
    if not token_passt(token):
        return nicht_umgestellt("Kein Zugang übergeben.")
    try:
        antwort = anfrage(server, "/api/agent/pruefen", token)
    except Abbruch as e:
        if str(e) == "Frist":
            return nicht_umgestellt("Quellhof hat nicht innerhalb von %g s geantwortet." % gesamtfrist())
        return nicht_umgestellt("Abgebrochen, bevor Quellhof geantwortet hat.")
    except (OSError, ValueError) as e:
        if zeit_um(e):
            return nicht_umgestellt("Quellhof hat nicht innerhalb von %d s geantwortet." % TIMEOUT)
        return nicht_umgestellt("Quellhof ist nicht erreichbar (%s)." % getattr(e, "reason", e))
    if 300 <= antwort.status < 400:
        return nicht_umgestellt("Quellhof leitet an eine andere Adresse weiter (%d); "
                                "der Zugang geht nur an %s." % (antwort.status, server))
    if antwort.status != 200 or antwort.data.get("ok") is not True:
        fehler = antwort.data.get("error")
        return nicht_umgestellt(fehler if isinstance(fehler, str) and fehler
                                else "Quellhof hat den Zugang nicht angenommen (%d)." % antwort.status)
    try:
        einstellungen_schreiben(path, server, token)
    except OSError as e:
        return nicht_umgestellt("Die Einstellungen ließen sich nicht schreiben (%s)." % e.strerror)
    print("Verbunden mit " + server, flush=True)
    return 0


# ---------------------------------------------------------------------------------------------
# Observing: X11 through ctypes


class X11:
    """The active window's title and class and the idle time, read from the X server."""

    def __init__(self):
        name = ctypes.util.find_library("X11")
        if not name or not os.environ.get("DISPLAY"):
            raise OSError("keine X11-Anzeige")
        x = ctypes.CDLL(name)
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        self.x = x
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise OSError("X11-Anzeige lässt sich nicht öffnen")
        # A window that vanished between two calls must not end the agent.
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._ignore = handler(lambda d, e: 0)
        x.XSetErrorHandler(self._ignore)
        self.root = x.XDefaultRootWindow(self.display)
        atom = lambda n: x.XInternAtom(self.display, n, 0)
        self.active, self.net_name, self.utf8 = atom(b"_NET_ACTIVE_WINDOW"), atom(b"_NET_WM_NAME"), atom(b"UTF8_STRING")
        self.wm_name, self.wm_class = atom(b"WM_NAME"), atom(b"WM_CLASS")
        self.xss = None
        xss_name = ctypes.util.find_library("Xss")
        if xss_name:
            xss = ctypes.CDLL(xss_name)

            class Info(ctypes.Structure):
                _fields_ = [("window", ctypes.c_ulong), ("state", ctypes.c_int), ("kind", ctypes.c_int),
                            ("til_or_since", ctypes.c_ulong), ("idle", ctypes.c_ulong),
                            ("eventMask", ctypes.c_ulong)]

            xss.XScreenSaverAllocInfo.restype = ctypes.POINTER(Info)
            xss.XScreenSaverQueryInfo.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Info)]
            self.xss, self.info = xss, xss.XScreenSaverAllocInfo()

    def prop(self, window, prop, kind=0):
        actual, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        ok = self.x.XGetWindowProperty(self.display, window, prop, 0, 1024, 0, kind,
                                       ctypes.byref(actual), ctypes.byref(fmt), ctypes.byref(count),
                                       ctypes.byref(after), ctypes.byref(data))
        if ok != 0 or not data.value:
            return None, 0, 0
        try:
            if fmt.value == 32:
                return [ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[i] for i in range(count.value)], 32, count.value
            return ctypes.string_at(data, count.value * fmt.value // 8), fmt.value, count.value
        finally:
            self.x.XFree(data)

    def vorne(self):
        """(class, title) of the active window, or (None, None)."""
        ids, _, _ = self.prop(self.root, self.active)
        if not ids or not ids[0]:
            return None, None
        window = ids[0]
        raw, _, _ = self.prop(window, self.wm_class)
        klass = None
        if isinstance(raw, bytes):
            parts = [p for p in raw.split(b"\0") if p]
            klass = parts[-1].decode("utf-8", "replace") if parts else None
        title, _, _ = self.prop(window, self.net_name, self.utf8)
        if not isinstance(title, bytes):
            title, _, _ = self.prop(window, self.wm_name)
        return klass, title.decode("utf-8", "replace") if isinstance(title, bytes) else None

    def leerlauf(self):
        if not self.xss or not self.xss.XScreenSaverQueryInfo(self.display, self.root, self.info):
            return None
        return self.info.contents.idle / 1000.0


class Blind:
    """A session whose windows this agent cannot see (Wayland without X11 access)."""

    def vorne(self):
        return None, None

    def leerlauf(self):
        return None


def beobachter():
    # The Wayland ways in live in sicht/ beside this file (imported here, so the other
    # commands never load them).
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import sicht

    wayland = sicht.wayland_sitzung()
    try:
        x11 = X11()
    except OSError as e:
        x11 = None
        grund = str(e)
    if wayland:
        beobachtung, stand = sicht.beobachter(x11)
        if stand == sicht.JA:
            log(_("Wayland-Sitzung: das Programm im Vordergrund kommt von %s.") % {
                "gnome": _("der GNOME-Erweiterung"), "kwin": _("einem KWin-Skript"),
                "wlr": "wlr-foreign-toplevel-management"}.get(beobachtung.weg, beobachtung.weg))
        elif stand == sicht.ANMELDUNG:
            log(_("Wayland-Sitzung: die GNOME-Erweiterung ist eingerichtet, GNOME lädt sie bei der "
                "nächsten Anmeldung; bis dahin sind nur Programme über XWayland sichtbar."))
        elif stand == sicht.OFFEN:
            log(_("Wayland-Sitzung: das Programm im Vordergrund ist erst nach der Einrichtung sichtbar "
                "(Einrichtung › Fenstertitel lesen); bis dahin nur Programme über XWayland."))
        else:
            log(_("Wayland-Sitzung: dieser Compositor zeigt anderen Programmen nicht, welches Fenster "
                "vorne ist; sichtbar sind nur Programme über XWayland."))
        if beobachtung.leerlauf() is None:
            log(_("Die Ruhezeit verrät diese Wayland-Sitzung nicht; Abwesenheiten erkennt Quellhof "
                "dann nur an Lücken in den Meldungen (Ruhezustand)."))
        return beobachtung
    if x11 is None:
        log(_("Kann kein Fenster sehen (%s): es werden nur Laufzeiten gemeldet, keine Programme "
              "und keine Ruhezeiten.") % grund)
        return Blind()
    if x11.xss is None:
        log(_("Ohne die Bildschirmschoner-Erweiterung (libXss) ist die Ruhezeit nicht sichtbar."))
    return x11


# ---------------------------------------------------------------------------------------------
# run


def bericht_fehler(antwort, server):
    """The log text for a report's answer (None when it arrived); ABGELEHNT ends the agent."""
    if antwort.status == 200:
        return None, None
    if antwort.status in (401, 403):
        return (_("Quellhof antwortet %d (Zugang abgelehnt; bitte in der App neu verbinden).")
                % antwort.status, ABGELEHNT)
    if 300 <= antwort.status < 400:
        return (_("Quellhof antwortet %d und leitet weiter; der Zugang geht nur an %s.")
                % (antwort.status, server), None)
    return _("Quellhof antwortet %d") % antwort.status, None


def run(args):
    path = einstellungen_pfad()
    if not path:
        log(_("Nicht verbunden: ORDAZ_CONFIG nennt keine Einstellungsdatei."))
        return NICHT_VERBUNDEN
    try:
        server, token = einstellungen_lesen(path)
    except Unbrauchbar as e:
        log(_("Nicht verbunden: %s (%s).") % (e, path))
        return NICHT_VERBUNDEN
    try:
        takt = max(1.0, min(600.0, float(os.environ.get("ORDAZ_TAKT", "") or 30)))
    except ValueError:
        takt = 30.0
    signal.signal(signal.SIGTERM, _stoppsignal)
    signal.signal(signal.SIGINT, _stoppsignal)
    # A signal writes to this pipe, which ends the wait between reports at once: the agent
    # sleeps the whole interval instead of waking to look for a stop request.
    weck_lesen, weck = os.pipe()
    os.set_blocking(weck_lesen, False)
    os.set_blocking(weck, False)
    signal.set_wakeup_fd(weck)
    sicht = beobachter()
    log(_("Läuft, meldet an %s alle %g s.") % (server, takt))
    zuletzt_fehler = None
    while not stopp:
        klass, _titel = sicht.vorne()  # the title stays here
        idle = sicht.leerlauf()
        bericht = {"app": klass, "leerlauf_sek": round(idle, 1) if idle is not None else 0}
        ende_mit = None
        try:
            antwort = anfrage(server, "/api/agent/bericht", token, bericht)
            fehler, ende_mit = bericht_fehler(antwort, server)
        except Abbruch as e:
            if stopp:
                break
            fehler = _("Quellhof hat nicht innerhalb von %g s geantwortet") % gesamtfrist()
        except (OSError, ValueError) as e:
            if zeit_um(e):
                fehler = _("Quellhof hat nicht innerhalb von %d s geantwortet") % TIMEOUT
            else:
                fehler = _("Quellhof nicht erreichbar (%s)") % getattr(e, "reason", e)
        if fehler != zuletzt_fehler:
            log(fehler or _("Meldungen kommen wieder an."))
            zuletzt_fehler = fehler
        if ende_mit is not None:
            log(_("Beendet: ohne gültigen Zugang meldet der Agent nichts mehr."))
            return ende_mit
        ende = time.monotonic() + takt
        while not stopp and time.monotonic() < ende:
            if select.select([weck_lesen], [], [], max(0.0, ende - time.monotonic()))[0]:
                try:
                    os.read(weck_lesen, 512)
                except BlockingIOError:
                    pass
    log(_("Beendet."))
    return 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "run" and len(argv) == 2:
        return run(argv[2:])
    if len(argv) >= 2 and argv[1] == "verbinden":
        return verbinden(argv[2:])
    print("Aufruf: tracker.py run | tracker.py verbinden ADRESSE --neuer-token --ohne-app", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
