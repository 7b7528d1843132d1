"""KWin: the active window's class from a script loaded through KWin's scripting interface.

The script (resources/kwin/orda-viza-sicht.js) calls de.tannvolk.OrdaViza.Sicht.Vorne on the
session bus at each activation, the class hex-encoded in the object path. Nobody owns that
name; the agent reads the calls as a bus monitor (dbus-monitor --profile: one line per message
of fields the bus has checked, so no argument can forge a line), taking only those KWin itself
sent. Scripts loaded this way live until KWin ends, so the agent unloads its own when it ends.
"""

import atexit
import ctypes
import re
import shutil
import signal
import subprocess
import threading

from . import bus

NAME = "de.tannvolk.OrdaViza.Sicht"
PATH = "/de/tannvolk/OrdaViza/Sicht/k"
MAX_APP_ID = 255
MAX_LINE = 4096


def klasse(path):
    """The class a path of the script carries, "" for none, None when it is not one."""
    if not path.startswith(PATH):
        return None
    digits = path[len(PATH):]
    if len(digits) % 4 or len(digits) > 4 * MAX_APP_ID or not re.fullmatch(r"[0-9a-f]*", digits):
        return None
    text = "".join(chr(int(digits[i:i + 4], 16)) for i in range(0, len(digits), 4))
    try:
        text.encode("utf-8")  # lone surrogates are no program name
    except UnicodeEncodeError:
        return None
    return text if text.isprintable() else None


def laeuft():
    return bus.has_owner("org.kde.KWin")


def _scripting(method, *args):
    return bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting." + method, *args)


def _parent_death_signal():
    # The monitor ends with the agent, however the agent ends.
    try:
        ctypes.CDLL(None).prctl(1, int(signal.SIGTERM))  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


class KWinSicht:
    def __init__(self, script, plugin, warten=3.0):
        monitor = shutil.which("dbus-monitor")
        if not monitor:
            raise OSError("dbus-monitor fehlt")
        kwin = bus.owner("org.kde.KWin")
        if not kwin:
            raise OSError("KWin ist nicht auf dem Sitzungsbus")
        self.kwin, self.plugin = kwin, plugin
        self.app = None
        self.gemeldet = threading.Event()
        self.bereit = threading.Event()
        self.proc = subprocess.Popen(
            [monitor, "--profile", "--session", "type='method_call',interface='%s',member='Vorne'" % NAME],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            text=True, errors="replace", preexec_fn=_parent_death_signal)
        threading.Thread(target=self._lesen, daemon=True).start()
        if not self.bereit.wait(warten):
            self.ende()
            raise OSError("dbus-monitor meldet sich nicht")
        if (_scripting("isScriptLoaded", plugin) or "").strip() == "(true,)":
            _scripting("unloadScript", plugin)  # left by an agent that did not end cleanly
        if _scripting("loadScript", script, plugin) is None or _scripting("start") is None:
            self.ende()
            raise OSError("KWin lädt das Skript nicht")
        atexit.register(self.ende)
        # The script reports the active window as it starts.
        if not self.gemeldet.wait(warten):
            self.ende()
            raise OSError("das KWin-Skript meldet sich nicht")

    def _lesen(self):
        ganz = True  # the line read so far began at a line start
        while True:
            line = self.proc.stdout.readline(MAX_LINE)
            if not line:
                return
            self.bereit.set()  # the monitor is connected once it writes anything
            anfang, ganz = ganz, line.endswith("\n")
            if not anfang or not ganz:
                continue  # a part of an over-long line
            # type, time, serial, sender, destination, path, interface, member
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 8 and fields[0] == "mc" and fields[3] == self.kwin \
                    and fields[6] == NAME and fields[7] == "Vorne":
                app = klasse(fields[5])
                if app is not None:
                    self.app = app or None
                    self.gemeldet.set()

    def vorne(self):
        return self.app if self.proc.poll() is None else None

    def ende(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        _scripting("unloadScript", self.plugin)
