"""Watches a com.canonical.dbusmenu menu through the real libdbusmenu-glib client, the
library XFCE, MATE and waybar draw tray menus with. Prints the menu as one JSON line
whenever the client's view of it changed, once the client holds every property of every
line:

    [{"id": 3, "label": "...", "enabled": true, "visible": true, "toggle-type": "radio",
      "toggle-state": 1,
      "children": [...]}, ...]

    python3 dbusmenu_watch.py BUS_NAME OBJECT_PATH

It uses the session bus of DBUS_SESSION_BUS_ADDRESS and runs until its standard input
closes. Needs gir1.2-dbusmenu-glib-0.4.
"""

import json
import sys

try:
    import gi
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    import gi

gi.require_version("Dbusmenu", "0.4")
from gi.repository import Dbusmenu, GLib  # noqa: E402


def node(item):
    return {
        "id": item.get_id(),
        "label": item.property_get("label") or "",
        "type": item.property_get("type") or "standard",
        "enabled": item.property_get_bool("enabled"),
        "visible": item.property_get_bool("visible"),
        "toggle-type": item.property_get("toggle-type") or "",
        "toggle-state": item.property_get_int("toggle-state"),
        "children": [node(c) for c in item.get_children()],
    }


class Watch:
    def __init__(self, bus_name, path):
        self.client = Dbusmenu.Client.new(bus_name, path)
        self.watched = set()
        # The client fetches a new line's layout with a few properties first and the rest
        # (toggle-type, toggle-state ...) in a second call; "new-menuitem" tells the line is
        # complete. A menu with a line still waiting is not the client's view yet.
        self.complete = set()
        self.pending = 0
        self.last = None
        self.client.connect("layout-updated", lambda *_: self.changed())
        self.client.connect("root-changed", lambda *_: self.changed())
        self.client.connect("new-menuitem", self.realized)

    def follow(self, item):
        # Every item tells of its own property and child changes.
        if id(item) in self.watched:
            return
        self.watched.add(id(item))
        item.connect("property-changed", lambda *_: self.changed())
        item.connect("child-added", lambda *_: self.changed())
        item.connect("child-removed", lambda *_: self.changed())
        item.connect("child-moved", lambda *_: self.changed())

    def realized(self, _client, item):
        self.complete.add(item)  # held, so no other item takes its place
        self.changed()

    def changed(self):
        if not self.pending:
            self.pending = GLib.idle_add(self.report)

    def report(self):
        self.pending = 0
        root = self.client.get_root()
        if root is None:
            return False
        stack, waiting = [root], False
        while stack:
            item = stack.pop()
            self.follow(item)
            waiting = waiting or item not in self.complete
            stack.extend(item.get_children())
        if waiting:
            return False  # its "new-menuitem" reports again
        tree = [node(c) for c in root.get_children()]
        line = json.dumps(tree, ensure_ascii=False)
        if line != self.last:
            self.last = line
            print(line, flush=True)
        return False


def main():
    bus_name, path = sys.argv[1], sys.argv[2]
    loop = GLib.MainLoop()
    Watch(bus_name, path)
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP,
                      lambda *_: (loop.quit(), False)[1])
    loop.run()


if __name__ == "__main__":
    main()
