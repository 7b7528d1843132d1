"""GNOME Shell: the front program from the shipped extension, the idle time from Mutter.

The extension (resources/gnome-shell) owns de.tannvolk.OrdaViza.Sicht on the session bus
and answers Vorne with the focused window's app id. GNOME reads new extensions only when the
shell starts, so one installed during a session works from the next login on.
"""

import ast
import json
import os
import re
import shutil
import subprocess
import tempfile

from . import bus

UUID = "orda-viza-sicht@tannvolk.de"
NAME = "de.tannvolk.OrdaViza.Sicht"
PATH = "/de/tannvolk/OrdaViza/Sicht"
MAX_APP_ID = 255


def laeuft():
    return bus.has_owner("org.gnome.Shell")


def vorne():
    """(True, app id or None) when the extension answered, else (False, None)."""
    reply = bus.call(NAME, PATH, NAME + ".Vorne")
    if reply is None:
        return False, None
    app = bus.first_string(reply)
    if app is None:
        return False, None
    app = app[:MAX_APP_ID]
    return True, app if app and app.isprintable() else None


def leerlauf():
    reply = bus.call("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                     "org.gnome.Mutter.IdleMonitor.GetIdletime")
    found = bus.first_uint(reply)
    return found / 1000.0 if found is not None else None


def shell_version():
    """GNOME Shell's major version, or None."""
    reply = bus.call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties.Get",
                     "org.gnome.Shell", "ShellVersion")
    found = re.search(r"'(\d+)", reply or "")
    return int(found.group(1)) if found else None


def ordner(env=None):
    env = os.environ if env is None else env
    data = env.get("XDG_DATA_HOME") or ""
    if not os.path.isabs(data):
        data = os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(data, "gnome-shell", "extensions", UUID)


def installiert():
    try:
        with open(os.path.join(ordner(), "metadata.json"), encoding="utf-8") as f:
            return json.loads(f.read(1 << 16)).get("uuid") == UUID
    except (OSError, ValueError, AttributeError):
        return False


def _gsettings(*args):
    program = shutil.which("gsettings")
    if not program:
        return None
    try:
        done = subprocess.run([program, *args], capture_output=True, text=True, timeout=5)
    except (OSError, subprocess.SubprocessError):
        return None
    return done.stdout if done.returncode == 0 else None


def _liste(text):
    text = (text or "").strip()
    if text.startswith("@as "):
        text = text[4:]
    try:
        value = ast.literal_eval(text)
    except (ValueError, SyntaxError, MemoryError, RecursionError):
        return None
    return [v for v in value if isinstance(v, str)] if isinstance(value, list) else None


def eingeschaltet():
    enabled = _liste(_gsettings("get", "org.gnome.shell", "enabled-extensions")) or []
    disabled = _liste(_gsettings("get", "org.gnome.shell", "disabled-extensions")) or []
    return UUID in enabled and UUID not in disabled


def installieren(resources):
    """Copies the extension for this shell into the user's extensions and enables it.
    None when done, else the reason."""
    version = shell_version() or 43
    source = os.path.join(resources, "gnome-shell", "45" if version >= 45 else "43")
    if not os.path.isfile(os.path.join(source, "metadata.json")):
        return "Die Erweiterung fehlt im Programm (%s)." % source
    target = ordner()
    try:
        os.makedirs(os.path.dirname(target), exist_ok=True)
        temp = tempfile.mkdtemp(prefix=".orda-", dir=os.path.dirname(target))
        for name in ("metadata.json", "extension.js"):
            shutil.copyfile(os.path.join(source, name), os.path.join(temp, name))
        os.chmod(temp, 0o755)
        if os.path.isdir(target):
            shutil.rmtree(target)
        os.replace(temp, target)
    except OSError as e:
        return "Die Erweiterung ließ sich nicht ablegen (%s)." % (e.strerror or e)
    # gnome-extensions enable writes the shell's settings, also for an extension the
    # running shell has not read yet; gsettings is the way without it.
    tool = shutil.which("gnome-extensions")
    if tool:
        try:
            subprocess.run([tool, "enable", UUID], capture_output=True, timeout=10)
        except (OSError, subprocess.SubprocessError):
            pass
    if not eingeschaltet():
        enabled = _liste(_gsettings("get", "org.gnome.shell", "enabled-extensions")) or []
        disabled = _liste(_gsettings("get", "org.gnome.shell", "disabled-extensions")) or []
        if UUID not in enabled:
            _gsettings("set", "org.gnome.shell", "enabled-extensions", repr(enabled + [UUID]))
        if UUID in disabled:
            _gsettings("set", "org.gnome.shell", "disabled-extensions",
                       repr([d for d in disabled if d != UUID]))
    return None if eingeschaltet() else "GNOME hat die Erweiterung nicht eingeschaltet."
