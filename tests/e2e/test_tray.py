"""The tray adapter on a private session bus, driven by tray_driver (the adapter
alone with a fixed menu) and read by the test tray in tray_host.py.

The driver's path comes from ORDA_TRAY_DRIVER; without it the tests are skipped.
"""

import json
import os
import subprocess
import sys
import time
import unittest

from e2e import ChildLines
from tray_host import GLib, GnomeLikeMenu, SessionBus, TrayHost, pump

HERE = os.path.dirname(os.path.abspath(__file__))
ICON_DIR = os.path.join(os.environ.get("ORDA_SOURCE", os.path.join(HERE, "..", "..")),
                        "resources", "icons")
DRIVER = os.environ.get("ORDA_TRAY_DRIVER", "")
CLOSE_FALLBACK_MS = 3000  # for a host that reported closing before
QUIET_FALLBACK_MS = 1000  # for one that never did, after its last word


class Driver(ChildLines):
    """tray_driver as a child: commands in, callback lines out."""

    def __init__(self, env):
        super().__init__([DRIVER, ICON_DIR, str(CLOSE_FALLBACK_MS), str(QUIET_FALLBACK_MS)], env)
        self.events = []
        assert self.next(10) == "ready"

    def send(self, *args):
        self.write(*args)
        self.answer(args)

    def write(self, *args):
        super().write("\t".join(str(a) for a in args) + "\n")

    def answer(self, args=()):
        while True:
            line = self.next(5)
            if line is None or line == "ok" or line.startswith("error"):
                if line != "ok":
                    raise AssertionError(f"driver answered {line!r} to {args}")
                return
            self.events.append(line)

    def collect(self, count=0, timeout=3.0, settle=0.3):
        """Callback lines so far: waits for `count` of them (serving the bus
        meanwhile), then `settle` seconds more for any surplus."""
        def drain():
            self.events.extend(super(Driver, self).drain())
            return len(self.events) >= count
        pump(drain, timeout)
        pump(None, settle)
        drain()
        events, self.events = self.events, []
        return events


@unittest.skipUnless(DRIVER, "ORDA_TRAY_DRIVER not set")
class TrayCase(unittest.TestCase):
    def setUp(self):
        self.bus = SessionBus().start()
        self.addCleanup(self.bus.stop)
        self.host = None

    def start_host(self):
        host = TrayHost(self.bus.address).start()
        self.addCleanup(host.stop)
        return host

    def start_driver(self):
        driver = Driver(self.bus.env())
        self.addCleanup(driver.stop)
        return driver

    def start_all(self):
        self.host = self.start_host()
        self.driver = self.start_driver()
        self.item = self.host.wait_for_item(timeout=10)

    def change(self, *command, signal="LayoutUpdated"):
        """Runs a driver command and waits for the update signal it causes."""
        mark = self.item.mark()
        self.driver.send(*command)
        self.item.wait_signal(signal, since=mark)
        return self.item.menu()


class ItemTest(TrayCase):
    def setUp(self):
        super().setUp()
        self.start_all()

    def test_item_and_menu_properties(self):
        props = self.item.properties()
        expected = {
            "Category": "ApplicationStatus", "Id": "de.tannvolk.OrdaViza",
            "Title": "Orda Viza", "Status": "Active", "WindowId": 0,
            "IconName": "de.tannvolk.OrdaViza-tray-symbolic", "IconThemePath": ICON_DIR,
            "AttentionIconName": "de.tannvolk.OrdaViza-tray-attention-symbolic",
            "OverlayIconName": "", "ItemIsMenu": False,
            "Menu": "/MenuBar", "XAyatanaLabel": "",
        }
        for name, value in expected.items():
            with self.subTest(property=name):
                self.assertEqual(props[name], value)
        icon = os.path.join(props["IconThemePath"], "hicolor", "symbolic", "apps",
                            props["IconName"] + ".svg")
        self.assertTrue(os.path.exists(icon), icon)
        # Hosts look the name up as a theme in that folder, which needs its index.
        found = subprocess.run(
            ["/usr/bin/python3", "-c",
             "import sys, gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk\n"
             "t = Gtk.IconTheme.new(); t.set_search_path([sys.argv[1]]); "
             "t.set_custom_theme('hicolor')\n"
             "i = t.lookup_icon(sys.argv[2], 22, 0); print(i.get_filename() if i else '')",
             props["IconThemePath"], props["IconName"]],
            capture_output=True, text=True, env=dict(os.environ, GDK_BACKEND="x11"))
        self.assertEqual(found.stdout.strip(), icon, found.stderr)
        self.assertEqual(self.item.menu_properties(), {
            "Version": 3, "TextDirection": "ltr", "Status": "normal",
            "IconThemePath": [ICON_DIR]})

    def test_icon_pixmaps_are_argb_in_network_order(self):
        pixmaps = self.item.prop("IconPixmap")
        self.assertIn(22, [w for w, _, _ in pixmaps])
        for width, height, data in pixmaps:
            with self.subTest(size=width):
                self.assertEqual(len(data), width * height * 4)
                corner = data[0:4]
                centre = data[((height // 2) * width + width // 2) * 4:][:4]
                self.assertEqual(corner[0], 0)        # transparent outside the heart
                self.assertEqual(centre[0], 255)      # alpha first, opaque inside
                self.assertEqual(bytes(centre[1:]), b"\xbe\xbe\xbe")

    def test_menu_lines(self):
        root = self.item.menu()
        self.assertEqual(root.children_display, "submenu")
        self.assertEqual(root.texts(), [
            "Erfassung", "Noch kein_Stand", "---", "Quellhof öffnen",
            "Angebot schreiben – 0:25", "Beim Anmelden starten", "Versteckt", "Modus",
            "Beenden"])
        cases = {
            "Erfassung": {"enabled": False},                         # section header
            "Noch kein_Stand": {"label": "Noch kein__Stand", "enabled": False},
            "Quellhof öffnen": {"enabled": True, "visible": True},
            "Angebot schreiben": {"label": "Angebot schreiben – 0:25"},
            "Beim Anmelden starten": {"toggle-type": "checkmark", "toggle-state": 1},
            "Versteckt": {"visible": False},
            "Modus": {"children-display": "submenu"},
            # Exclusive choices are radio items.
            "An": {"toggle-type": "radio", "toggle-state": 1},
            "Aus": {"toggle-type": "radio", "toggle-state": 0},
        }
        for text, want in cases.items():
            with self.subTest(line=text):
                node = root.find(text)
                self.assertIsNotNone(node, root.dump())
                self.assertEqual({k: node.props.get(k) for k in want}, want)
        for text in ("Quellhof öffnen", "Beenden"):
            with self.subTest(plain=text):
                self.assertNotIn("toggle-type", root.find(text).props)
        self.assertEqual(root.children[2].props, {"type": "separator", "visible": True})
        self.assertEqual(root.find("Modus").texts(), ["Aus", "An"])
        ids = [n.id for n in root.walk()]
        self.assertEqual(len(ids), len(set(ids)))

    def test_layout_queries(self):
        root = self.item.menu()
        mode = root.find("Modus")
        _, sub = self.item.layout(parent=mode.id)
        self.assertEqual(sub.texts(), ["Aus", "An"])
        _, top = self.item.layout(depth=1)
        self.assertEqual(top.find("Modus").children, [])
        _, bare = self.item.layout(depth=0)
        self.assertEqual(bare.children, [])
        _, labels = self.item.layout(names=["label"])
        self.assertEqual({k for n in labels.walk() for k in n.props}, {"label"})
        props = self.item.group_properties([mode.id, 9999], ["label"])
        self.assertEqual(props, {mode.id: {"label": "Modus"}})
        self.assertEqual(self.item.get_property(mode.id, "children-display"), "submenu")
        with self.assertRaises(GLib.Error):
            self.item.layout(parent=9999)
        # The root answers like any item (XFCE and waybar ask for it on every update).
        self.assertEqual(self.item.group_properties([0]), {0: {"children-display": "submenu"}})
        self.assertEqual(self.item.get_property(0, "children-display"), "submenu")
        every = self.item.group_properties()
        self.assertEqual(set(every), {n.id for n in root.walk()})

    def test_state_shows_in_icon_status_and_tooltip(self):
        base = "de.tannvolk.OrdaViza-tray"
        idle_pixmaps = self.item.prop("IconPixmap")
        cases = [  # state, icon, Status
            ("notSetUp", base + "-setup-symbolic", "Active"),
            ("tracking", base + "-tracking-symbolic", "Active"),
            ("paused", base + "-pause-symbolic", "Active"),
            ("question", base + "-attention-symbolic", "NeedsAttention"),
            ("problem", base + "-problem-symbolic", "Active"),
            ("idle", base + "-symbolic", "Active"),
        ]
        self.driver.send("title", " Angebot")
        for state, icon, status in cases:
            with self.subTest(state=state):
                mark = self.item.mark()
                line = "Status " + state
                self.driver.send("state", state, line)
                self.item.wait_signal("NewIcon", since=mark)
                self.assertEqual(self.item.prop("IconName"), icon)
                self.assertEqual(self.item.prop("Status"), status)
                self.assertEqual(self.item.prop("ToolTip"),
                                 (icon, [], "Orda Viza", "Angebot\n" + line))
                # Plasma recolours a symbolic icon through this stylesheet class.
                with open(os.path.join(ICON_DIR, "hicolor", "symbolic", "apps",
                                       icon + ".svg")) as svg:
                    self.assertIn('class="ColorScheme-Text"', svg.read())
                pixmaps = self.item.prop("IconPixmap")
                self.assertEqual([p[:2] for p in pixmaps], [p[:2] for p in idle_pixmaps])
                self.assertEqual(pixmaps == idle_pixmaps, state == "idle")
                # Only the change into or out of a waiting question is a new status.
                self.assertEqual(bool(self.item.signals("NewStatus", since=mark)),
                                 state in ("question", "problem"), state)
        self.assertNotEqual(self.item.prop("AttentionIconPixmap"), idle_pixmaps)

    def test_title_goes_to_label_and_tooltip(self):
        title = " ▶ Angebot schreiben 0:25"
        mark = self.item.mark()
        self.driver.send("title", title)
        self.assertEqual(self.item.wait_signal("XAyatanaNewLabel", since=mark).args, (title, ""))
        self.item.wait_signal("NewToolTip", since=mark)
        self.assertEqual(self.item.prop("XAyatanaLabel"), title)
        self.assertEqual(self.item.prop("ToolTip"),
                         ("de.tannvolk.OrdaViza-tray-symbolic", [], "Orda Viza",
                          "▶ Angebot schreiben 0:25"))
        self.assertEqual(self.item.prop("Title"), "Orda Viza")
        again = self.item.mark()
        self.driver.send("title", title)
        self.item.expect_no_signal("XAyatanaNewLabel", 0.3, since=again)
        self.assertEqual(self.item.signals("NewTitle", since=mark), [])

    def test_model_changes_reach_the_layout(self):
        cases = [
            (("rename", "Quellhof öffnen", "Quellhof_neu"), "Quellhof_neu",
             {"label": "Quellhof__neu"}),
            (("columns", "Aus", "Aus", "jetzt"), "Aus", {"label": "Aus – jetzt"}),  # in a submenu
            (("enable", "Beenden", "0"), "Beenden", {"enabled": False}),
            (("hide", "Versteckt", "0"), "Versteckt", {"visible": True}),
            (("tooltip", "Beenden", "Schließt die App"), "Beenden",
             {"accessible-desc": "Schließt die App"}),
            # A line that loses its check mark stays a check item.
            (("check", "Beim Anmelden starten", "0"), "Beim Anmelden starten",
             {"toggle-type": "checkmark", "toggle-state": 0}),
            (("check", "Beenden", "1"), "Beenden", {"toggle-type": "checkmark", "toggle-state": 1}),
        ]
        for command, text, want in cases:
            with self.subTest(command=command):
                before, root = self.item.layout()
                item_id = root.find(command[1]).id
                mark = self.item.mark()
                self.driver.send(*command)
                # A property change reaches a host as the changed properties of that item.
                sent = self.item.wait_signal(
                    "ItemsPropertiesUpdated", since=mark,
                    where=lambda args: any(i == item_id for i, _ in args[0]))
                # Only what changed: a check line keeps its toggle-type.
                props = next(p for i, p in sent.args[0] if i == item_id)
                self.assertTrue(props and set(props) <= set(want), sent.args)
                self.assertEqual({k: want[k] for k in props}, props)
                self.assertEqual(self.item.signals("LayoutUpdated", since=mark), [])
                revision, root = self.item.layout()
                node = root.find(text)
                self.assertEqual({k: node.props.get(k) for k in want}, want, root.dump())
                self.assertGreater(revision, before)

    def test_a_cleared_property_is_sent_as_removed(self):
        quit_id = self.item.menu().find("Beenden").id
        self.change("tooltip", "Beenden", "Schließt die App", signal="ItemsPropertiesUpdated")
        mark = self.item.mark()
        self.driver.send("tooltip", "Beenden", "")
        sent = self.item.wait_signal("ItemsPropertiesUpdated", since=mark)
        self.assertEqual(sent.args[1], [(quit_id, ["accessible-desc"])])
        self.assertNotIn("accessible-desc", self.item.menu().find("Beenden").props)

    def test_a_burst_of_edits_gives_one_update(self):
        line = self.item.menu().children[1].id
        mark = self.item.mark()
        self.driver.send("burst", 20)
        first = self.item.wait_signal("ItemsPropertiesUpdated", since=mark)
        self.item.expect_no_signal("ItemsPropertiesUpdated", 0.5, since=first.seq + 1)
        self.assertEqual(first.args, ([(line, {"label": "Stand 19"})], []))
        self.assertEqual(self.item.signals("LayoutUpdated", since=mark), [])
        self.assertEqual(self.item.menu().children[1].text, "Stand 19")

        mark = self.item.mark()
        self.driver.send("add", 0, "Eins", "Zwei", "Drei")
        first = self.item.wait_signal("LayoutUpdated", since=mark)
        self.item.expect_no_signal("LayoutUpdated", 0.5, since=first.seq + 1)
        revision, root = self.item.layout()
        self.assertEqual(first.args, (revision, 0))
        self.assertEqual(root.texts()[:3], ["Eins", "Zwei", "Drei"])

    def test_a_layout_served_during_a_burst_gets_a_newer_revision(self):
        # The host asks for the layout after the first insert of a burst and before the
        # second: what it got must not carry the revision of the finished burst.
        self.item.menu()
        mark = self.item.mark()
        self.driver.write("stagger", "Neu", 1500)
        time.sleep(0.3)
        served_revision, served = self.item.layout()
        self.driver.answer()
        self.assertEqual(served.texts()[0], "Neu")
        self.assertNotEqual(served.texts()[1], "Neu 2")
        update = self.item.wait_signal("LayoutUpdated", since=mark)
        self.assertGreater(update.args[0], served_revision)
        revision, root = self.item.layout()
        self.assertEqual(revision, update.args[0])
        self.assertEqual(root.texts()[:2], ["Neu", "Neu 2"])

    def test_ids_stay_with_their_items(self):
        before = {n.text: n.id for n in self.item.menu().walk() if not n.is_separator}
        gone = before["Quellhof öffnen"]
        self.change("move", "Beenden", 0)
        self.change("remove", "Quellhof öffnen")
        root = self.change("add", 3, "Neu")
        after = {n.text: n.id for n in root.walk() if not n.is_separator}
        self.assertEqual(root.texts()[0], "Beenden")
        for text, item_id in before.items():
            if text != "Quellhof öffnen":
                self.assertEqual(after[text], item_id, text)
        self.assertNotIn(after["Neu"], before.values())
        with self.assertRaises(GLib.Error):
            self.item.click(gone)

    def test_opening_clicking_and_closing(self):
        item = self.item
        cases = [
            ("opened twice, closed", [lambda: item.about_to_show(0), lambda: item.opened(),
                                      lambda: item.closed()], ["willOpen", "didClose"]),
            ("a click runs its action, then closes the menu",
             [lambda: item.opened(), lambda: item.click("Quellhof öffnen"),
              lambda: pump(None, 0.2), lambda: item.closed()],
             ["willOpen", "action Quellhof öffnen time 0", "didClose"]),
            ("the click's time stamp goes with it",
             [lambda: item.event("Quellhof öffnen", "clicked", timestamp=4242)],
             ["action Quellhof öffnen time 4242"]),
            ("a click without opening", [lambda: item.click("Aus")], ["action Aus"]),
            ("a disabled line does nothing", [lambda: item.click("Noch kein_Stand"),
                                              lambda: item.click("Erfassung")], []),
            ("a check line toggles", [lambda: item.click("Beim Anmelden starten")],
             ["action toggled 0"]),
            ("closing a closed menu", [lambda: item.closed()], []),
            ("other events", [lambda: item.event("Beenden", "hovered"),
                              lambda: item.about_to_show("Modus"),
                              lambda: item.opened("Modus")], []),
        ]
        for name, steps, events in cases:
            with self.subTest(name):
                for step in steps:
                    step()
                self.assertEqual(self.driver.collect(len(events)), events)

    def test_a_section_rebuilt_on_close_keeps_the_click_that_closed_it(self):
        # Hosts send "closed" and "clicked" in either order; the click runs on the item
        # it was made on before the close lets the section be rebuilt.
        item = self.item
        for name, click_first in [("clicked, then closed", True),
                                  ("closed, then clicked", False)]:
            with self.subTest(name):
                self.driver.send("rebuild", "Angebot schreiben")
                item.opened()
                shown = item.menu().find(text="Angebot schreiben").id  # as the host shows it
                if click_first:
                    item.click(shown)
                item.closed()
                if not click_first:
                    item.click(shown)
                self.assertEqual(self.driver.collect(3),
                                 ["willOpen", "action Angebot schreiben", "didClose"])

    def test_unknown_ids_are_refused(self):
        with self.assertRaises(GLib.Error):
            self.item.click(9999)
        with self.assertRaises(GLib.Error):
            self.item.about_to_show(9999)
        quit_id = self.item.menu().find("Beenden").id
        self.assertEqual(self.item.event_group([(9999, "clicked"), (quit_id, "hovered")]), [9999])
        self.assertEqual(self.driver.collect(), [])
        self.assertEqual(self.item.menu().find("Beenden").id, quit_id)

    def test_a_menu_never_reported_closed_counts_as_closed(self):
        quiet = QUIET_FALLBACK_MS / 1000
        # A host that only ever says AboutToShow (libdbusmenu-gtk panels): closed once
        # it has been quiet for a while; each word from it about the menu restarts that.
        self.item.about_to_show(0)
        self.assertEqual(self.driver.collect(1, settle=0), ["willOpen"])
        for _ in range(3):
            self.assertEqual(self.driver.collect(settle=quiet * 0.6), [])
            self.item.about_to_show("Modus")
        start = time.monotonic()
        self.assertEqual(self.driver.collect(1, timeout=quiet * 3, settle=0), ["didClose"])
        self.assertLess(time.monotonic() - start, quiet * 2)

        # A host that has reported closing is trusted longer.
        self.item.opened()
        self.item.closed()
        self.assertEqual(self.driver.collect(2), ["willOpen", "didClose"])
        self.item.opened()
        self.assertEqual(self.driver.collect(1, settle=0), ["willOpen"])
        self.assertEqual(self.driver.collect(settle=quiet * 1.5), [])
        self.assertEqual(self.driver.collect(1, timeout=CLOSE_FALLBACK_MS / 1000 * 2),
                         ["didClose"])

    def test_primary_click_activates(self):
        self.item.activate(10, 20)
        self.assertEqual(self.driver.collect(1), ["activate time 0"])
        self.item.secondary_activate()
        self.item.scroll()
        self.assertEqual(self.driver.collect(), [])
        # Plasma hands over an activation token first; it is good for one click.
        self.item.provide_token("plasma-token-1")
        self.item.activate(10, 20)
        self.assertEqual(self.driver.collect(1, settle=0), ["activate token plasma-token-1"])
        self.item.activate(10, 20)
        self.assertEqual(self.driver.collect(1), ["activate time 0"])
        self.item.provide_token("plasma-token-2")
        self.item.click("Quellhof öffnen")
        self.assertEqual(self.driver.collect(1), ["action Quellhof öffnen token plasma-token-2"])


class LibDbusmenuWatch(ChildLines):
    """dbusmenu_watch.py: the real libdbusmenu-glib client, in its own process as it
    keeps to the session bus it first met."""

    def __init__(self, env, bus_name, path):
        super().__init__(["/usr/bin/python3", os.path.join(HERE, "dbusmenu_watch.py"),
                          bus_name, path], env, parse=json.loads)
        self.tree = None

    def wait(self, condition, what, timeout=10.0):
        """Serves the bus until the client's latest menu satisfies condition(menu)."""
        def check():
            for tree in self.drain():
                self.tree = tree
            return self.tree is not None and condition(self.tree)
        if not pump(check, timeout):
            raise AssertionError(f"libdbusmenu-glib never saw {what}; it has {self.tree}")
        return self.tree


def line(tree, label):
    return next((n for n in tree if n["label"].replace("__", "_") == label), None)


@unittest.skipUnless(DRIVER, "ORDA_TRAY_DRIVER not set")
class PanelHosts(TrayCase):
    """Every kind of change arrives at the two ways real panels keep a menu."""

    def setUp(self):
        super().setUp()
        self.start_all()

    def edits(self):
        # A label, an enabled state and a section inserted at the top, each its own burst.
        self.driver.send("rename", "Noch kein_Stand", "Arbeit: Kunde A")
        pump(None, 0.2)
        self.driver.send("enable", "Quellhof öffnen", "0")
        pump(None, 0.2)
        self.driver.send("add", 0, "Frage: Woran?", "Kunde A", "Pause")

    def test_libdbusmenu_glib_sees_every_change(self):
        watch = LibDbusmenuWatch(self.bus.env(), self.item.bus_name, self.item.menu_path)
        self.addCleanup(watch.stop)
        tree = watch.wait(lambda t: line(t, "Noch kein_Stand") and line(t, "Beenden"), "the menu")
        # The client reads exclusive choices as radio items, check lines as check marks.
        modes = {n["label"]: (n["toggle-type"], n["toggle-state"])
                 for n in line(tree, "Modus")["children"]}
        self.assertEqual(modes, {"Aus": ("radio", 0), "An": ("radio", 1)})
        self.assertEqual(line(tree, "Beim Anmelden starten")["toggle-type"], "checkmark")
        self.edits()
        tree = watch.wait(lambda t: [n["label"] for n in t[:3]] ==
                          ["Frage: Woran?", "Kunde A", "Pause"], "the new section")
        self.assertIsNotNone(line(tree, "Arbeit: Kunde A"), tree)
        self.assertFalse(line(tree, "Quellhof öffnen")["enabled"], tree)
        # Property changes alone, no layout change.
        self.driver.send("rename", "Arbeit: Kunde A", "Pause · seit 10:00")
        self.driver.send("check", "Beim Anmelden starten", "0")
        tree = watch.wait(lambda t: line(t, "Pause · seit 10:00") and
                          line(t, "Beim Anmelden starten")["toggle-state"] == 0, "new props")
        # The unchecked line stays a check line (the client reads a missing state as 0 too).
        self.assertEqual(line(tree, "Beim Anmelden starten")["toggle-type"], "checkmark", tree)
        # The client fetches the layout after an update while the next burst has begun
        # (forced: the driver holds that burst open): the revision it got must not be
        # the one the finished burst is announced with.
        self.driver.send("stagger", "Später", 1500, "published")
        tree = watch.wait(lambda t: [n["label"] for n in t[:3]] == ["Später", "Später 2", "Später 0"],
                          "both bursts")
        # Layout changes around them leave the choices as they were.
        self.assertEqual({n["label"]: (n["toggle-type"], n["toggle-state"])
                          for n in line(tree, "Modus")["children"]}, modes)

    def test_a_host_like_gnomes_sees_every_change(self):
        gnome = GnomeLikeMenu(self.item)
        self.addCleanup(gnome.close)
        self.edits()

        def shown():
            root = gnome.tree()
            return root.texts()[:3] == ["Frage: Woran?", "Kunde A", "Pause"] and root
        root = pump(shown, 10)
        self.assertTrue(root, gnome.tree().dump())
        self.assertEqual(root.texts()[3:5], ["Erfassung", "Arbeit: Kunde A"])
        self.assertFalse(root.find("Quellhof öffnen").enabled)
        self.driver.send("hide", "Versteckt", "0")
        self.driver.send("check", "Beim Anmelden starten", "0")
        self.driver.send("columns", "Aus", "Aus", "jetzt")
        ok = pump(lambda: gnome.tree().find("Versteckt").visible and
                  gnome.tree().find("Beim Anmelden starten").toggle_state == 0 and
                  gnome.tree().find("Aus").text == "Aus – jetzt", 10)
        self.assertTrue(ok, gnome.tree().dump())
        self.assertEqual(gnome.tree().dump(), self.item.menu().dump())


class WatcherTest(TrayCase):
    def test_registers_with_a_watcher_that_comes_later_and_again_after_a_restart(self):
        driver = self.start_driver()
        driver.send("title", " Bereit")  # usable without any tray
        first = self.start_host()
        item = first.wait_for_item(timeout=10)
        self.assertEqual(item.prop("XAyatanaLabel"), " Bereit")
        first.stop()
        driver.send("title", " Weiter")
        second = self.start_host()
        again = second.wait_for_item(timeout=10)
        self.assertEqual(again.bus_name, item.bus_name)
        self.assertEqual(again.prop("XAyatanaLabel"), " Weiter")

    def test_no_session_bus_is_no_failure(self):
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/bus")
        env.pop("DISPLAY", None)
        driver = Driver(env)
        self.addCleanup(driver.stop)
        driver.send("title", " Ohne Bus")
        driver.send("burst", 3)
        self.assertIsNone(driver.proc.poll())


if __name__ == "__main__":
    unittest.main()
