"""Reads and drives the program's windows over AT-SPI; run with the session's environment.

    atspi_tool.py dump                    every named object: role and name, one per line
    atspi_tool.py find NAME [ROLE]        exit 0 when an object with this accessible name shows
    atspi_tool.py text NAME TEXT [ROLE]   sets the text of the editable object NAME
    atspi_tool.py press NAME [ROLE]       runs the first action (click, activate) of NAME
ROLE is a role name such as "push button", "link" or "password text".
"""

import subprocess
import sys

import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

APP = "de.tannvolk.OrdaViza"
warnings.simplefilter("ignore", DeprecationWarning)


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    try:
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except gi.repository.GLib.Error:
            continue
        yield from walk(child, depth + 1)


def objects():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        yield from walk(app)


def showing(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except gi.repository.GLib.Error:
        return False


def find(name, role=None):
    for node in objects():
        try:
            if node.get_name() == name and showing(node) and role in (None, node.get_role_name()):
                return node
        except gi.repository.GLib.Error:
            continue
    return None


def main(argv):
    command = argv[1]
    if command == "dump":
        for node in objects():
            try:
                if node.get_name():
                    print(node.get_role_name(), "|", node.get_name(), "|", showing(node))
            except gi.repository.GLib.Error:
                pass
        return 0
    role = argv[4] if command == "text" and len(argv) > 4 else argv[3] if command != "text" and len(argv) > 3 else None
    node = find(argv[2], role)
    if node is None:
        print("not found:", argv[2])
        return 1
    if command == "find":
        return 0
    if command == "text":
        editable = node.get_editable_text_iface()
        if editable is not None:
            editable.set_text_contents(argv[3])
            return 0
        # Web content exposes no editable text: focus it and type into its window.
        component = node.get_component_iface()
        if component is None or not component.grab_focus():
            print("not editable:", argv[2])
            return 1
        frame = node
        while frame is not None and frame.get_role() != Atspi.Role.FRAME:
            frame = frame.get_parent()
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % frame.get_name()],
                               capture_output=True, text=True).stdout.split()
        if found:
            subprocess.run(["xdotool", "windowfocus", "--sync", found[0]])
        component.grab_focus()
        subprocess.run(["xdotool", "type", "--delay", "30", argv[3]])
        return 0
    if command == "press":
        action = node.get_action_iface()
        if action is None or action.get_n_actions() == 0:
            print("no action:", argv[2])
            return 1
        action.do_action(0)
        return 0
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
