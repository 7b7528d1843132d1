"""KWin: the active window's class from a script loaded through KWin's scripting interface.

The script (resources/kwin/orda-viza-sicht.js) calls de.tannvolk.OrdaViza.Sicht.Vorne on the
session bus at each activation. Nobody owns that name; the agent reads the calls as a bus
monitor (dbus-monitor), taking only those KWin itself sent. Scripts loaded this way live until
KWin ends, so the agent unloads its own when it ends.
"""

import atexit
import ctypes
import shutil
import signal
import subprocess
import threading
import urllib.parse

from . import bus

NAME = "de.tannvolk.OrdaViza.Sicht"
MAX_APP_ID = 255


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
            [monitor, "--session", "type='method_call',interface='%s',member='Vorne'" % NAME],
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
        from_kwin = False
        for line in self.proc.stdout:
            self.bereit.set()  # the monitor is connected once it writes anything
            if len(line) > 4096:
                from_kwin = False
                continue
            if not line.startswith(" "):
                from_kwin = line.startswith("method call ") and (" sender=%s " % self.kwin) in line \
                    and "member=Vorne" in line
                continue
            text = line.strip()
            if from_kwin and text.startswith('string "') and text.endswith('"'):
                app = urllib.parse.unquote(text[len('string "'):-1])[:MAX_APP_ID]
                self.app = app if app and app.isprintable() else None
                self.gemeldet.set()
            from_kwin = False

    def vorne(self):
        return self.app if self.proc.poll() is None else None

    def ende(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        _scripting("unloadScript", self.plugin)
