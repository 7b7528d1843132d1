"""A test tray for end-to-end tests: a StatusNotifierWatcher and host on the session bus.

It takes the place of a desktop panel: it owns org.kde.StatusNotifierWatcher, records
every RegisterStatusNotifierItem, and reads and drives a registered item the way a
panel does: properties of org.kde.StatusNotifierItem, the com.canonical.dbusmenu
tree from GetLayout, clicks with Event, opening with AboutToShow(0) or
Event(0, "opened"), closing with Event(0, "closed"). Signals of both interfaces are
recorded so a test can wait for them with a bounded time-out.

Typical use (the program under test was started with the same session bus):

    with SessionBus() as bus, TrayHost(bus.address) as host:
        start_program(env=bus.env())
        item = host.wait_for_item(timeout=10)
        assert item.prop("Title") == "Orda Viza"
        root = item.menu()                     # MenuNode tree, root id 0
        quit_line = root.find("Beenden")
        mark = item.mark()
        item.about_to_show(0)                  # the menu opens
        item.click(quit_line)                  # Event(id, "clicked")
        item.closed()                          # Event(0, "closed")
        item.wait_signal("LayoutUpdated", since=mark, timeout=5)

Everything runs on the default GLib main context of the calling thread; waiting
functions iterate it, which is also when the watcher answers the program's calls.
A time-out raises TrayTimeout (an AssertionError) that lists what did arrive.

Needs Debian's python3-gi (gir1.2-glib-2.0) and dbus-daemon for SessionBus.
"""

import dataclasses
import os
import signal
import subprocess
import sys
import time

try:
    import gi
except ImportError:
    # python3-gi lives in the system's dist-packages, which an interpreter from
    # pyenv or a virtual environment does not search.
    sys.path.append("/usr/lib/python3/dist-packages")
    import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_NAME = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"
DEFAULT_ITEM_PATH = "/StatusNotifierItem"
# Between the columns of a two-column line (hosts draw a tab as one space).
COLUMN_GAP = " \u2013 "

_WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg name="service" type="s" direction="in"/>
    </method>
    <method name="RegisterStatusNotifierHost">
      <arg name="service" type="s" direction="in"/>
    </method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


class TrayTimeout(AssertionError):
    """Nothing matching arrived within the time-out."""


def pump(condition=None, timeout=0.0, step=0.01):
    """Iterates the default main context until condition() is true or timeout
    seconds have passed; returns the last value of condition() (None without one)."""
    ctx = GLib.MainContext.default()
    deadline = time.monotonic() + timeout
    while True:
        while ctx.pending():
            ctx.iteration(False)
        value = condition() if condition else None
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


class SessionBus:
    """A private session bus (dbus-daemon) for one test; env() gives the
    environment for programs that should use it."""

    def __init__(self):
        self.address = None
        self._proc = None

    def start(self):
        self._proc = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self._proc.stdout.readline().strip()
        if not self.address:
            self.stop()
            raise RuntimeError("dbus-daemon did not start")
        return self

    def stop(self):
        if self._proc and self._proc.poll() is None:
            self._proc.send_signal(signal.SIGTERM)
            try:
                self._proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self._proc.kill()
                self._proc.wait()
        if self._proc:
            self._proc.stdout.close()
        self._proc = None

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.address
        return env

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


@dataclasses.dataclass
class Registration:
    service: str    # the string the item passed to RegisterStatusNotifierItem
    sender: str     # unique name of the caller
    bus_name: str   # where the item is: its bus name ...
    path: str       # ... and object path
    seq: int        # order among everything the host recorded


@dataclasses.dataclass
class Signal:
    sender: str
    path: str
    interface: str
    member: str
    args: tuple
    seq: int
    time: float


@dataclasses.dataclass
class MenuNode:
    """One entry of a dbusmenu layout, with the protocol's defaults applied."""

    id: int
    props: dict
    children: list

    @classmethod
    def from_layout(cls, layout):
        node_id, props, children = layout
        return cls(node_id, dict(props), [cls.from_layout(c) for c in children])

    label = property(lambda self: self.props.get("label", ""))
    enabled = property(lambda self: self.props.get("enabled", True))
    visible = property(lambda self: self.props.get("visible", True))
    type = property(lambda self: self.props.get("type", "standard"))
    toggle_type = property(lambda self: self.props.get("toggle-type", ""))
    toggle_state = property(lambda self: self.props.get("toggle-state", -1))
    children_display = property(lambda self: self.props.get("children-display", ""))
    accessible_desc = property(lambda self: self.props.get("accessible-desc", ""))

    @property
    def is_separator(self):
        return self.type == "separator"

    @property
    def text(self):
        """The label as shown: mnemonic marks removed, "__" read as "_"."""
        out, chars, i = [], self.label, 0
        while i < len(chars):
            if chars[i] == "_":
                i += 1
                if i < len(chars) and chars[i] == "_":
                    out.append("_")
                    i += 1
                continue
            out.append(chars[i])
            i += 1
        return "".join(out)

    @property
    def columns(self):
        """(left, right) of a two-column line; right is "" for a plain one."""
        left, gap, right = self.text.rpartition(COLUMN_GAP)
        return (left, right) if gap else (right, "")

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def find(self, text=None, id=None):
        """The first node below (or at) this one whose shown text or left column
        equals text, or whose id equals id; None when there is none."""
        for node in self.walk():
            if id is not None and node.id == id:
                return node
            if text is not None and not node.is_separator and text in (node.text, node.columns[0]):
                return node
        return None

    def texts(self):
        """The children's shown texts; separators as "---"."""
        return ["---" if c.is_separator else c.text for c in self.children]

    def dump(self, indent=0):
        """A readable tree, for failure messages."""
        pad = "  " * indent
        if self.is_separator:
            line = f"{pad}[{self.id}] ---"
        else:
            flags = [k for k, on in (("disabled", not self.enabled), ("hidden", not self.visible)) if on]
            if self.toggle_type:
                flags.append(f"{self.toggle_type}={self.toggle_state}")
            if self.children_display:
                flags.append(self.children_display)
            line = f"{pad}[{self.id}] {self.text!r}" + (f" ({', '.join(flags)})" if flags else "")
        return "\n".join([line] + [c.dump(indent + 1) for c in self.children])


class TrayItem:
    """A registered StatusNotifierItem and its dbusmenu, seen from the host."""

    def __init__(self, host, bus_name, path):
        self.host = host
        self.bus_name = bus_name
        self.path = path
        self.owner = host._name_owner(bus_name)
        self._menu_path = None

    # --- org.kde.StatusNotifierItem -------------------------------------------------

    def properties(self):
        """All item properties as a dict of plain Python values."""
        reply = self._call(self.path, "org.freedesktop.DBus.Properties", "GetAll",
                           GLib.Variant("(s)", (ITEM_IFACE,)))
        return reply[0]

    def prop(self, name):
        reply = self._call(self.path, "org.freedesktop.DBus.Properties", "Get",
                           GLib.Variant("(ss)", (ITEM_IFACE, name)))
        return reply[0]

    def activate(self, x=0, y=0):
        self._call(self.path, ITEM_IFACE, "Activate", GLib.Variant("(ii)", (x, y)))

    def secondary_activate(self, x=0, y=0):
        self._call(self.path, ITEM_IFACE, "SecondaryActivate", GLib.Variant("(ii)", (x, y)))

    def context_menu(self, x=0, y=0):
        self._call(self.path, ITEM_IFACE, "ContextMenu", GLib.Variant("(ii)", (x, y)))

    def scroll(self, delta=1, orientation="vertical"):
        self._call(self.path, ITEM_IFACE, "Scroll", GLib.Variant("(is)", (delta, orientation)))

    def provide_token(self, token):
        """ProvideXdgActivationToken(token), as Plasma sends it before Activate."""
        self._call(self.path, ITEM_IFACE, "ProvideXdgActivationToken", GLib.Variant("(s)", (token,)))

    # --- com.canonical.dbusmenu ----------------------------------------------------

    @property
    def menu_path(self):
        if self._menu_path is None:
            self._menu_path = self.prop("Menu")
        return self._menu_path

    def menu_properties(self):
        reply = self._call(self.menu_path, "org.freedesktop.DBus.Properties", "GetAll",
                           GLib.Variant("(s)", (MENU_IFACE,)))
        return reply[0]

    def layout(self, parent=0, depth=-1, names=()):
        """GetLayout(parent, depth, names) -> (revision, MenuNode)."""
        revision, tree = self._call(self.menu_path, MENU_IFACE, "GetLayout",
                                    GLib.Variant("(iias)", (parent, depth, list(names))))
        return revision, MenuNode.from_layout(tree)

    def menu(self):
        """The whole menu tree (root id 0)."""
        return self.layout()[1]

    def group_properties(self, ids=(), names=()):
        """GetGroupProperties -> {id: props}."""
        (items,) = self._call(self.menu_path, MENU_IFACE, "GetGroupProperties",
                              GLib.Variant("(aias)", (list(ids), list(names))))
        return {item_id: dict(props) for item_id, props in items}

    def get_property(self, item_id, name):
        (value,) = self._call(self.menu_path, MENU_IFACE, "GetProperty",
                              GLib.Variant("(is)", (item_id, name)))
        return value

    def event(self, item_id, event_id, data=None, timestamp=0):
        """Event(id, event_id, data, timestamp); raises GLib.Error when refused."""
        data = data if data is not None else GLib.Variant("i", 0)
        self._call(self.menu_path, MENU_IFACE, "Event",
                   GLib.Variant("(isvu)", (self._id(item_id), event_id, data, timestamp)))

    def event_group(self, events):
        """EventGroup([(id, event_id), ...]) -> ids the item did not know."""
        packed = [(self._id(i), e, GLib.Variant("i", 0), 0) for i, e in events]
        (errors,) = self._call(self.menu_path, MENU_IFACE, "EventGroup",
                               GLib.Variant("(a(isvu))", (packed,)))
        return list(errors)

    def click(self, target):
        """Event(id, "clicked") for an id, a MenuNode or a shown text; returns the id."""
        item_id = self._id(target)
        self.event(item_id, "clicked")
        return item_id

    def about_to_show(self, item_id=0):
        """AboutToShow(id) -> needUpdate."""
        (need,) = self._call(self.menu_path, MENU_IFACE, "AboutToShow",
                             GLib.Variant("(i)", (self._id(item_id),)))
        return need

    def opened(self, item_id=0):
        self.event(item_id, "opened")

    def closed(self, item_id=0):
        self.event(item_id, "closed")

    # --- signals -------------------------------------------------------------------

    def mark(self):
        """A position in the record; pass it as since= to wait for what comes after."""
        return self.host._seq

    def signals(self, member=None, since=0):
        """Recorded signals of this item (both interfaces), oldest first."""
        pump()
        return [s for s in self.host.signal_log
                if s.sender == self.owner and s.seq >= since
                and (member is None or s.member == member)]

    def wait_signal(self, member, timeout=5.0, since=0, where=None):
        """The first signal `member` at or after `since` (for which where(args) holds);
        raises TrayTimeout after timeout seconds."""
        def match():
            for s in self.signals(member, since):
                if where is None or where(s.args):
                    return s
            return None
        found = pump(match, timeout)
        if not found:
            seen = [(s.member, s.args) for s in self.signals(since=since)][-10:]
            raise TrayTimeout(f"no {member} within {timeout}s; arrived: {seen}")
        return found

    def expect_no_signal(self, member, within, since=0):
        """Waits `within` seconds and fails if `member` arrived at or after `since`."""
        pump(None, within)
        got = self.signals(member, since)
        if got:
            raise AssertionError(f"unexpected {member}: {[s.args for s in got]}")

    # --- helpers -------------------------------------------------------------------

    def _id(self, target):
        if isinstance(target, MenuNode):
            return target.id
        if isinstance(target, int):
            return target
        node = self.menu().find(text=target)
        if node is None:
            raise LookupError(f"no menu line {target!r} in\n{self.menu().dump()}")
        return node.id

    def _call(self, path, iface, method, args, timeout=5.0):
        reply = self.host.connection.call_sync(
            self.bus_name, path, iface, method, args, None,
            Gio.DBusCallFlags.NONE, int(timeout * 1000), None)
        return reply.unpack()


class GnomeLikeMenu:
    """The menu as GNOME Shell's AppIndicator extension keeps it: it reads the layout
    with only "type" and "children-display", asks GetGroupProperties for items it has
    not seen, and takes every later property change of a known item from
    ItemsPropertiesUpdated alone; on LayoutUpdated it re-reads only those two
    properties. A menu server that changes labels without that signal leaves this
    model (and GNOME) with stale lines."""

    STRUCTURE = ("type", "children-display")

    def __init__(self, item):
        self.item = item
        self.props = {}      # id -> dict, what the host believes
        self.children = {}   # id -> [ids]
        self.updates = 0     # layout reads after the first
        self._sub = item.host.connection.signal_subscribe(
            item.owner, MENU_IFACE, None, item.menu_path, None, Gio.DBusSignalFlags.NONE,
            self._on_signal)
        self._read_layout()

    def close(self):
        if self.item.host.connection:
            self.item.host.connection.signal_unsubscribe(self._sub)

    def _read_layout(self):
        _, tree = self.item.layout(names=self.STRUCTURE)
        fresh = []

        def visit(n):
            self.children[n.id] = [c.id for c in n.children]
            known = self.props.setdefault(n.id, {})
            if not known and n.id != 0:
                fresh.append(n.id)
            for key in self.STRUCTURE:
                if key in n.props:
                    known[key] = n.props[key]
                else:
                    known.pop(key, None)
            for c in n.children:
                visit(c)
        visit(tree)
        reachable = set()

        def mark(i):
            reachable.add(i)
            for c in self.children.get(i, []):
                mark(c)
        mark(0)
        for gone in set(self.props) - reachable:
            self.props.pop(gone, None)
            self.children.pop(gone, None)
        if fresh:
            for item_id, props in self.item.group_properties(fresh).items():
                self.props.setdefault(item_id, {}).update(props)

    def _on_signal(self, connection, sender, path, iface, member, params):
        if member == "LayoutUpdated":
            self.updates += 1
            self._read_layout()
        elif member == "ItemsPropertiesUpdated":
            updated, removed = params.unpack()
            for item_id, props in updated:
                if item_id in self.props:
                    self.props[item_id].update(props)
            for item_id, names in removed:
                for name in names:
                    self.props.get(item_id, {}).pop(name, None)

    def tree(self):
        """What the host shows, as a MenuNode tree (root id 0)."""
        pump()

        def build(i):
            return MenuNode(i, dict(self.props.get(i, {})),
                            [build(c) for c in self.children.get(i, [])])
        return build(0)


class TrayHost:
    """The watcher and host. start() connects to the bus at `address` (default: the
    session bus of this process) and takes the watcher's name; stop() lets it go, as
    a panel that quits does, so a new TrayHost can appear later."""

    def __init__(self, address=None):
        self.address = address
        self.connection = None
        self.registrations = []
        self.signal_log = []
        self._seq = 0
        self._registration_id = 0
        self._subscriptions = []

    # --- lifecycle -----------------------------------------------------------------

    def start(self, timeout=5.0):
        address = self.address or Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
        self.connection = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        info = Gio.DBusNodeInfo.new_for_xml(_WATCHER_XML).interfaces[0]
        self._registration_id = self.connection.register_object(
            WATCHER_PATH, info, self._on_method_call, self._on_get_property, None)
        for iface in (ITEM_IFACE, MENU_IFACE):
            self._subscriptions.append(self.connection.signal_subscribe(
                None, iface, None, None, None, Gio.DBusSignalFlags.NONE, self._on_signal))
        (result,) = self.connection.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", GLib.Variant("(su)", (WATCHER_NAME, 4)),  # 4: do not queue
            None, Gio.DBusCallFlags.NONE, int(timeout * 1000), None).unpack()
        if result != 1:
            self.stop()
            raise RuntimeError(f"{WATCHER_NAME} is taken (RequestName gave {result})")
        return self

    def stop(self):
        if not self.connection:
            return
        for sub in self._subscriptions:
            self.connection.signal_unsubscribe(sub)
        self._subscriptions = []
        if self._registration_id:
            self.connection.unregister_object(self._registration_id)
        if not self.connection.is_closed():
            self.connection.close_sync(None)
        self.connection = None
        pump()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # --- waiting -------------------------------------------------------------------

    def mark(self):
        return self._seq

    def wait_for_registration(self, timeout=10.0, since=0):
        """The first registration at or after `since`; raises TrayTimeout."""
        def first():
            return next((r for r in self.registrations if r.seq >= since), None)
        found = pump(first, timeout)
        if not found:
            raise TrayTimeout(f"no RegisterStatusNotifierItem within {timeout}s")
        return found

    def wait_for_item(self, timeout=10.0, since=0):
        """A TrayItem for the first registration at or after `since`."""
        reg = self.wait_for_registration(timeout, since)
        return TrayItem(self, reg.bus_name, reg.path)

    # --- bus handlers --------------------------------------------------------------

    def _next_seq(self):
        self._seq += 1
        return self._seq - 1

    def _on_method_call(self, connection, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            (service,) = params.unpack()
            # Some items pass their object path and are reached at the caller's name.
            if service.startswith("/"):
                bus_name, item_path = sender, service
            else:
                bus_name, item_path = service, DEFAULT_ITEM_PATH
            self.registrations.append(
                Registration(service, sender, bus_name, item_path, self._next_seq()))
            connection.emit_signal(None, WATCHER_PATH, WATCHER_NAME,
                                   "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (bus_name + item_path,)))
        invocation.return_value(None)

    def _on_get_property(self, connection, sender, path, iface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [r.bus_name + r.path for r in self.registrations])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def _on_signal(self, connection, sender, path, iface, member, params):
        self.signal_log.append(Signal(sender, path, iface, member, params.unpack(),
                                      self._next_seq(), time.monotonic()))

    def _name_owner(self, bus_name):
        if bus_name.startswith(":"):
            return bus_name
        (owner,) = self.connection.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetNameOwner", GLib.Variant("(s)", (bus_name,)),
            None, Gio.DBusCallFlags.NONE, 5000, None).unpack()
        return owner
