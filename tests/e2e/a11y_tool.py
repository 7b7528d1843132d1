"""Reads and presses accessible objects of one application over AT-SPI.

Run with the session's environment (DISPLAY, DBUS_SESSION_BUS_ADDRESS):
  a11y_tool.py dump APP          JSON list of [role, name, showing] of APP's objects
  a11y_tool.py press APP NAME    does the first action of the showing object named NAME
Exit code 3 when APP or NAME is not found.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def application(name):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == name:
            return app
    return None


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i), depth + 1)


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def main(argv):
    app = application(argv[2])
    if app is None:
        return 3
    if argv[1] == "dump":
        print(json.dumps([[n.get_role_name(), n.get_name(), showing(n)] for n in walk(app)]))
        return 0
    if argv[1] == "press":
        for n in walk(app):
            if n.get_name() == argv[3] and showing(n):
                action = n.get_action_iface()
                if action is None or action.get_n_actions() == 0:
                    return 4
                action.do_action(0)
                return 0
        return 3
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
