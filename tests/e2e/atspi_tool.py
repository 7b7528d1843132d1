"""Reads and drives the windows of the session's programs over AT-SPI; run with the
session's environment (DISPLAY, DBUS_SESSION_BUS_ADDRESS).

    atspi_tool.py [--app APP] dump               every named object: role | name | showing
    atspi_tool.py [--app APP] dump --json        JSON list of [role, name, showing], all objects
    atspi_tool.py [--app APP] find NAME [ROLE]   exit 0 when an object with this name shows
    atspi_tool.py [--app APP] text NAME TEXT [ROLE]   sets the text of the editable object NAME
    atspi_tool.py [--app APP] press NAME [ROLE]  runs the first action (click, activate) of NAME

--app keeps to the application of that accessible name (exit 3 when it is not there);
without it every application on the desktop counts. ROLE is a role name such as
"push button", "link" or "password text". Exit 1 when NAME does not show or cannot do it.
"""

import json
import subprocess
import sys

import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

warnings.simplefilter("ignore", DeprecationWarning)


def walk(node, depth=0):
    # A program busy elsewhere may not answer one call in time: skip that part, the
    # caller asks again.
    if node is None or depth > 60:
        return
    yield node
    try:
        count = node.get_child_count()
    except GLib.Error:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except GLib.Error:
            continue
        yield from walk(child, depth + 1)


def applications(name=None):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        try:
            app = desktop.get_child_at_index(i)
            if app is not None and (name is None or app.get_name() == name):
                yield app
        except GLib.Error:
            continue


def objects(apps):
    for app in apps:
        yield from walk(app)


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except GLib.Error:
        return False


def find(apps, name, role=None):
    for node in objects(apps):
        try:
            if node.get_name() == name and showing(node) and role in (None, node.get_role_name()):
                return node
        except GLib.Error:
            continue
    return None


def dump(apps, as_json):
    rows = []
    for node in objects(apps):
        try:
            rows.append([node.get_role_name(), node.get_name(), showing(node)])
        except GLib.Error:
            continue
    if as_json:
        print(json.dumps(rows))
    else:
        for role, name, shows in rows:
            if name:
                print(role, "|", name, "|", shows)
    return 0


def type_into(node, name, text):
    editable = node.get_editable_text_iface()
    if editable is not None:
        editable.set_text_contents(text)
        return 0
    # Web content exposes no editable text: focus it and type into its window.
    component = node.get_component_iface()
    if component is None or not component.grab_focus():
        print("not editable:", name)
        return 1
    frame = node
    while frame is not None and frame.get_role() != Atspi.Role.FRAME:
        frame = frame.get_parent()
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % frame.get_name()],
                           capture_output=True, text=True).stdout.split()
    if found:
        subprocess.run(["xdotool", "windowfocus", "--sync", found[0]])
    component.grab_focus()
    subprocess.run(["xdotool", "type", "--delay", "30", text])
    return 0


def main(argv):
    args = argv[1:]
    app_name = None
    if args[:1] == ["--app"]:
        app_name, args = args[1], args[2:]
    if not args:
        return 2
    apps = list(applications(app_name))
    if app_name is not None and not apps:
        print("no application:", app_name)
        return 3
    command, rest = args[0], args[1:]
    if command == "dump":
        return dump(apps, rest == ["--json"])
    if command not in ("find", "text", "press") or not rest:
        return 2
    name = rest[0]
    if command == "text":
        if len(rest) < 2:
            return 2
        text, role = rest[1], rest[2] if len(rest) > 2 else None
    else:
        role = rest[1] if len(rest) > 1 else None
    node = find(apps, name, role)
    if node is None:
        print("not found:", name)
        return 1
    if command == "find":
        return 0
    if command == "text":
        return type_into(node, name, text)
    action = node.get_action_iface()
    if action is None or action.get_n_actions() == 0:
        print("no action:", name)
        return 1
    action.do_action(0)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
