"""A small GTK window with a given app id, for the compositor tests:
python3 wayland_window.py APP_ID. Its title carries a marker that must never reach a server."""

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

SECRET = "Geheimer Titel"

if __name__ == "__main__":
    app_id = sys.argv[1]
    GLib.set_prgname(app_id)  # GTK's app id on Wayland, its WM class on X11
    window = Gtk.Window(title="%s %s" % (SECRET, app_id))
    window.set_default_size(320, 200)
    window.add(Gtk.Label(label=app_id))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()
