"""Stands in for the desktop's portal on a test's session bus: org.freedesktop.portal.Desktop
with the GlobalShortcuts interface only (version 1). Each call is printed as one JSON line;
a line "activate ID" on standard input emits Activated for the last session and that id,
"quit" ends it. With the argument "refuse", BindShortcuts answers "cancelled" (1).
"""

import json
import sys

import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

PATH = "/org/freedesktop/portal/desktop"
XML = """
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

refuse = sys.argv[1:] == ["refuse"]
state = {"session": None, "client": None}
loop = GLib.MainLoop()


def say(**what):
    print(json.dumps(what), flush=True)


def element(sender):
    return sender.lstrip(":").replace(".", "_")


def respond(conn, sender, path, code, results):
    def later():
        conn.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                         GLib.Variant("(ua{sv})", (code, results)))
        return False
    GLib.idle_add(later)


def on_call(conn, sender, path, iface, method, params, invocation):
    args = params.unpack()
    if method == "CreateSession":
        options = args[0]
        request = "%s/request/%s/%s" % (PATH, element(sender), options.get("handle_token", "t"))
        session = "%s/session/%s/%s" % (PATH, element(sender), options.get("session_handle_token", "s"))
        state.update(session=session, client=sender)
        say(call="CreateSession", sender=sender, options=options)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        respond(conn, sender, request, 0, {"session_handle": GLib.Variant("s", session)})
    elif method == "BindShortcuts":
        session, shortcuts, parent, options = args
        request = "%s/request/%s/%s" % (PATH, element(sender), options.get("handle_token", "t"))
        say(call="BindShortcuts", session=session, shortcuts=shortcuts, parent=parent)
        invocation.return_value(GLib.Variant("(o)", (request,)))
        bound = [(i, {"description": GLib.Variant("s", p.get("description", "")),
                      "trigger_description": GLib.Variant("s", "Strg+Alt+O")}) for i, p in shortcuts]
        respond(conn, sender, request, 1 if refuse else 0,
                {} if refuse else {"shortcuts": GLib.Variant("a(sa{sv})", bound)})
    else:
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)


def on_property(conn, sender, path, iface, name):
    return GLib.Variant("u", 1) if name == "version" else None


def on_input(channel, condition, conn):
    line = channel.readline()
    if not line or line.strip() == "quit":
        loop.quit()
        return False
    words = line.split()
    if words[:1] == ["activate"] and state["session"]:
        conn.emit_signal(None, PATH, "org.freedesktop.portal.GlobalShortcuts", "Activated",
                         GLib.Variant("(osta{sv})", (state["session"], words[1], 0, {})))
        say(emitted=words[1])
    return True


def on_bus(conn, name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    conn.register_object(PATH, node.interfaces[0], on_call, on_property, None)


def on_name(conn, name):
    say(ready=conn.get_unique_name())
    channel = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_input, conn)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, lambda *a: loop.quit())
loop.run()
