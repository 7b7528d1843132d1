"""Session bus calls through the gdbus program (part of GLib, there wherever GLib is)."""

import ast
import re
import shutil
import subprocess

TIMEOUT = 3
MAX_OUTPUT = 1 << 16


def gdbus():
    return shutil.which("gdbus")


def call(dest, path, method, *args, timeout=TIMEOUT):
    """The reply as gdbus prints it, or None (no gdbus, no such name, an error, too slow)."""
    program = gdbus()
    if not program:
        return None
    try:
        done = subprocess.run([program, "call", "--session", "--dest", dest, "--object-path", path,
                               "--method", method, "--timeout", str(timeout), *args],
                              capture_output=True, text=True, errors="replace", timeout=timeout + 2)
    except (OSError, subprocess.SubprocessError):
        return None
    if done.returncode != 0:
        return None
    return done.stdout[:MAX_OUTPUT]


def has_owner(name):
    reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", name)
    return reply is not None and reply.strip() == "(true,)"


def owner(name):
    """The unique name owning `name`, or None."""
    found = first_string(call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.GetNameOwner", name))
    return found if found and re.fullmatch(r":[0-9.]+", found) else None


def first_string(reply):
    """The string of a one-string reply such as ('org.example.App',), else None."""
    if not reply:
        return None
    try:
        value = ast.literal_eval(reply.strip())
    except (ValueError, SyntaxError, MemoryError, RecursionError):
        return None
    if isinstance(value, tuple) and value and isinstance(value[0], str):
        return value[0]
    return None


def first_uint(reply):
    found = re.fullmatch(r"\((?:uint64|uint32|int64|int32)? ?(\d+),\)", (reply or "").strip())
    return int(found.group(1)) if found else None
