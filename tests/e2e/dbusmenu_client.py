"""A libdbusmenu-glib client, as desktop panels use it, for one exported menu.

    dbusmenu_client.py BUS_NAME OBJECT_PATH

Connects on the session bus of its environment and prints one JSON line per settled
change of the tree: the top-level lines as [label, toggle-state] pairs (separators as
"---"). It runs until its standard input closes.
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


def main(bus_name, path):
    client = Dbusmenu.Client.new(bus_name, path)
    loop = GLib.MainLoop()
    state = {"pending": False, "last": None}

    watched = set()

    def dump():
        state["pending"] = False
        root = client.get_root()
        if root is None:
            return False
        lines = []
        for child in root.get_children():
            if child.get_id() not in watched:
                watched.add(child.get_id())
                child.connect("property-changed", changed)
            if child.property_get("type") == "separator":
                lines.append("---")
            else:
                lines.append([child.property_get("label") or "",
                              child.property_get_int("toggle-state")])
        if lines != state["last"]:
            state["last"] = lines
            print(json.dumps(lines), flush=True)
        return False

    def changed(*_):
        # Changes come one by one; print the tree once they have settled.
        if not state["pending"]:
            state["pending"] = True
            GLib.timeout_add(100, dump)

    client.connect("layout-updated", changed)
    client.connect("root-changed", changed)
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, lambda *a: loop.quit())
    loop.run()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
