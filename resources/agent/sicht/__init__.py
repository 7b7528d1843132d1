"""Which program is in front, on each kind of desktop session.

X11 sessions are read by tracker.py itself. On Wayland each desktop has its own way in:
GNOME Shell through the shipped extension (idle time from Mutter's IdleMonitor), KWin through
a script loaded over its scripting interface, wlroots compositors through
wlr-foreign-toplevel-management; idle time on the last two from ext-idle-notify or KDE's idle
protocol. Only program ids leave these modules, never window titles.

`lage()` is the one answer to "does the agent see the front program here", shared by the
agent's start and the setup window's probe (`python3 agent/sicht`).
"""

import os

from . import bus, gnome, kwin, wayland

RESOURCES = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
KWIN_SCRIPT = os.path.join(RESOURCES, "kwin", "orda-viza-sicht.js")

# Answers of lage()["stand"]:
JA = "ja"                 # the agent sees the front program
OFFEN = "offen"           # it would after `einrichten()`
ANMELDUNG = "anmeldung"   # set up; the desktop loads it at the next login
KEIN_WEG = "kein-weg"     # this compositor offers no way at all


def wayland_sitzung(env=None):
    env = os.environ if env is None else env
    if env.get("XDG_SESSION_TYPE") == "x11":
        return False
    return env.get("XDG_SESSION_TYPE") == "wayland" or bool(env.get("WAYLAND_DISPLAY"))


class Wayland:
    """The front program and the idle time from one source each (None: not known)."""

    def __init__(self, weg, vorne=None, leerlauf=None, rest=None, ende=None):
        self.weg, self._vorne, self._leerlauf, self._rest = weg, vorne, leerlauf, rest
        self.ende = ende or (lambda: None)

    def vorne(self):
        if self._vorne:
            sieht, app = self._vorne()
            if sieht:
                return app, None
        # Without a way in, programs on Xwayland are still visible through X11.
        return self._rest.vorne() if self._rest else (None, None)

    def leerlauf(self):
        return self._leerlauf() if self._leerlauf else None


def beobachter(x11=None, plugin="orda-viza-sicht"):
    """(observer, stand) for this Wayland session. `x11` reads Xwayland's windows, or None."""
    if gnome.laeuft():
        idle = gnome.leerlauf if gnome.leerlauf() is not None else None
        # Asked at every report: an extension switched on later counts from then on.
        beobachtung = Wayland("gnome", gnome.vorne, idle, x11)
        if gnome.vorne()[0]:
            return beobachtung, JA
        return beobachtung, ANMELDUNG if gnome.installiert() and gnome.eingeschaltet() else OFFEN
    verbindung = None
    try:
        verbindung = wayland.verbinden()
        verbindung.beobachten()
    except (OSError, ValueError):
        verbindung = None
    idle = verbindung.leerlauf if verbindung and verbindung.idle else None
    if kwin.laeuft():
        try:
            skript = kwin.KWinSicht(KWIN_SCRIPT, plugin)
        except OSError:
            return Wayland("kwin", None, idle, x11), OFFEN
        return Wayland("kwin", lambda: (True, skript.vorne()), idle, ende=skript.ende), JA
    if verbindung and verbindung.toplevel_manager:
        return Wayland("wlr", lambda: (not verbindung.closed, verbindung.vorne()), idle, x11), JA
    return Wayland(None, None, idle, x11), KEIN_WEG


def lage(x11=None):
    """The probe's answer: {"stand", "weg", "app", "leerlauf"}; "app" only for this computer."""
    sicht, stand = beobachter(x11, plugin="orda-viza-sicht-probe")
    app, _ = sicht.vorne()
    idle = sicht.leerlauf()
    sicht.ende()  # the probe's KWin script goes at once
    return {"stand": stand, "weg": sicht.weg, "app": app,
            "leerlauf": round(idle, 1) if idle is not None else None}


def einrichten():
    """Does what this desktop needs so the agent sees the front program.
    (stand afterwards, reason when it failed or None)."""
    if not wayland_sitzung():
        return JA, None
    if gnome.laeuft():
        sieht, _ = gnome.vorne()
        if sieht:
            return JA, None
        grund = gnome.installieren(RESOURCES)
        return (ANMELDUNG, None) if grund is None else (OFFEN, grund)
    antwort = lage()
    return antwort["stand"], None
