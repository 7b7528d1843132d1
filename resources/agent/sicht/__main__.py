"""python3 agent/sicht [einrichten]: prints one JSON line about what the agent sees here.

Without an argument: {"stand": "ja"|"offen"|"anmeldung"|"kein-weg", "weg": ..., "app": ...,
"leerlauf": ...}. With "einrichten" it first does what this desktop needs (GNOME: installs
and enables the extension) and adds "grund" when that failed.
"""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import sicht  # noqa: E402


def main(argv):
    if argv[1:] not in ([], ["einrichten"]):
        print("Aufruf: python3 agent/sicht [einrichten]", file=sys.stderr)
        return 2
    grund = None
    if argv[1:] == ["einrichten"]:
        _, grund = sicht.einrichten()
    x11 = None
    if not sicht.wayland_sitzung() or os.environ.get("DISPLAY"):
        try:
            import tracker
            x11 = tracker.X11()
        except (ImportError, OSError):
            x11 = None
    if sicht.wayland_sitzung():
        antwort = sicht.lage(x11)
    else:
        klass = x11.vorne()[0] if x11 else None
        idle = x11.leerlauf() if x11 else None
        antwort = {"stand": sicht.JA if x11 else sicht.KEIN_WEG, "weg": "x11" if x11 else None,
                   "app": klass, "leerlauf": round(idle, 1) if idle is not None else None}
    if grund:
        antwort["grund"] = grund
    print(json.dumps(antwort), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
