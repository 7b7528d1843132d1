"""The real program when the desktop around it fails: the tray host (StatusNotifierWatcher)
and the notification server go away and come back, the tracking agent is killed twice
(restarted after 20 s, then 40 s), and app.json is replaced at run time by a FIFO, a link
to /dev/zero and a folder (the hint-mode switch says it could not save, nothing waits,
nothing is overwritten), also while a rejected password makes every request read it again."""

import json
import os
import signal
import stat
import time
import unittest

from e2e import Server, Session, children, wait_for
from tray_host import TrayHost, pump
from test_menubar import NotificationServer

PASSWORD = "geheim"
APP = "de.tannvolk.OrdaViza"


class TrayAndNotificationsComeBack(unittest.TestCase):
    def setUp(self):
        self.server = Server(password=PASSWORD)
        self.addCleanup(self.server.stop)
        self.session = Session()
        self.addCleanup(self.session.close)
        self.address = self.session.env["DBUS_SESSION_BUS_ADDRESS"]
        self.host = TrayHost(self.address).start()
        self.addCleanup(lambda: self.host.stop())
        self.notes = NotificationServer(self.session, self.host.connection)
        self.addCleanup(lambda: self.notes.stop())
        self.session.write_config(url=self.server.base + "/app", user="admin", password=PASSWORD)

    def hub_polls(self):
        return [e for e in self.server.log("/api/hub/push") if e["status"] == 200]

    def test_item_registers_again_and_notes_reach_the_new_server(self):
        self.session.start_app()
        item = self.host.wait_for_item(timeout=20)
        self.assertIn("Beenden", item.menu().texts())

        # The panel quits; a new one takes the watcher's name.
        self.host.stop()
        pump(None, 1)
        self.assertIsNone(self.session.app.poll())
        self.host = TrayHost(self.address).start()
        item = self.host.wait_for_item(timeout=10)
        self.assertEqual(item.prop("Title"), "Orda Viza")
        self.assertIn("Beenden", item.menu().texts())

        # The notification server goes; a hub item meanwhile is lost, nothing else.
        wait_for(self.hub_polls, timeout=30, what="the first hub poll")
        self.notes.stop()
        polls = len(self.hub_polls())
        self.server.scenario(push=[{"id": 81, "text": "Niemand hört zu"}])
        wait_for(lambda: len(self.hub_polls()) > polls, timeout=20, what="a hub poll without server")
        pump(None, 1)
        self.assertIsNone(self.session.app.poll())
        self.assertIn("Beenden", item.menu().texts())

        # A new one appears: the next item is shown there.
        self.notes = NotificationServer(self.session, self.host.connection)
        self.server.scenario(push=[{"id": 82, "text": "Wieder jemand da"}])
        shown = wait_for(lambda: [n for n in self.notes.notes() if n[2] == "Wieder jemand da"],
                         timeout=25, what="the item on the new notification server")
        self.assertEqual(shown[0][1], "Quellhof")


def read(path):
    with open(path, errors="replace") as f:
        return f.read()


def agents(parent):
    """Process ids of the tracking agents whose parent is `parent`."""
    return [pid for pid, argv in children(parent)
            if any(a.endswith("tracker.py") for a in argv) and "run" in argv]


class AgentKilled(unittest.TestCase):
    def setUp(self):
        self.server = Server(password=PASSWORD)
        self.addCleanup(self.server.stop)
        self.session = Session()
        self.addCleanup(self.session.close)
        self.session.write_config(url=self.server.base + "/app", user="admin", password=PASSWORD)
        # A connected agent: it starts with the program. Its token is one the server issued:
        # a refused one ends the agent at its first report.
        token = self.server.agent_token("admin", PASSWORD)
        path = os.path.join(self.session.config_dir, "config.json")
        with open(path, "w") as f:
            json.dump({"server": self.server.base, "token": token}, f)
        os.chmod(path, 0o600)

    def test_restarted_after_20_then_40_seconds(self):
        app = self.session.start_app({"ORDAZ_PROBE": "1"})
        (first,) = wait_for(lambda: agents(app.pid), timeout=30, what="the agent")
        os.kill(first, signal.SIGKILL)
        killed = time.monotonic()
        (second,) = wait_for(lambda: agents(app.pid), timeout=30, interval=0.2, what="a restart")
        delay = time.monotonic() - killed
        self.assertNotEqual(second, first)
        self.assertGreater(delay, 19.5)
        self.assertLess(delay, 24.0)
        log = os.path.join(self.session.config_dir, "agent.log")
        # Killed only once it has said it runs: a loaded machine may take its time to start it.
        wait_for(lambda: read(log).count("Läuft") >= 1, timeout=40, what="the restart in agent.log")

        os.kill(second, signal.SIGKILL)
        killed = time.monotonic()
        (third,) = wait_for(lambda: agents(app.pid), timeout=50, interval=0.2, what="a second restart")
        delay2 = time.monotonic() - killed
        print("restarts after %.1f s and %.1f s" % (delay, delay2))
        self.assertGreater(delay2, 39.5)
        self.assertLess(delay2, 44.0)
        # The first was killed before it could say so; the two restarted ones run and report.
        wait_for(lambda: read(log).count("Läuft") >= 2, timeout=40, what="the restarts in agent.log")


class ConfigReplacedAtRunTime(unittest.TestCase):
    def setUp(self):
        self.server = Server(password=PASSWORD)
        self.addCleanup(self.server.stop)
        self.session = Session()
        self.addCleanup(self.session.close)
        self.session.start_a11y()
        self.host = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        self.addCleanup(lambda: self.host.stop())
        # A rejected password: every request re-reads app.json, opening the menu too.
        self.session.write_config(url=self.server.base + "/app", user="admin", password="falsch")
        self.file = os.path.join(self.session.config_dir, "app.json")

    def message_shown(self):
        r = self.session.atspi("--app", APP, "dump", "--json")
        objects = json.loads(r.stdout) if r.returncode == 0 else []
        return [o for o in objects if o[1] == "Einstellung ließ sich nicht speichern." and o[2]]

    def switch_hint_mode(self, item):
        """Opens the tray menu and picks a hint mode not checked now; the menu must answer
        at once, whatever app.json is."""
        started = time.monotonic()
        item.about_to_show(0)
        entry = item.menu().find("Hinweise zur Buchung")
        self.assertLess(time.monotonic() - started, 2.0, "the menu waited")
        choice = next(c for c in entry.children if not c.is_separator and c.toggle_state != 1)
        item.click(choice)
        item.closed(0)

    def test_fifo_zero_and_folder_are_refused_and_left_alone(self):
        self.session.start_app()
        item = self.host.wait_for_item(timeout=20)
        wait_for(lambda: [e for e in self.server.log("/api/hub/") if e["status"] == 401],
                 timeout=30, what="the password rejected")

        def fifo():
            os.mkfifo(self.file, 0o600)
            return lambda: stat.S_ISFIFO(os.lstat(self.file).st_mode)

        def zero():
            os.symlink("/dev/zero", self.file)
            return lambda: os.readlink(self.file) == "/dev/zero"

        def folder():
            os.mkdir(self.file)
            with open(os.path.join(self.file, "inhalt.txt"), "w") as f:
                f.write("bleibt")
            return lambda: (stat.S_ISDIR(os.lstat(self.file).st_mode)
                            and os.listdir(self.file) == ["inhalt.txt"])

        for make in (fifo, zero, folder):
            with self.subTest(make.__name__):
                os.unlink(self.file)
                unchanged = make()
                self.switch_hint_mode(item)
                wait_for(self.message_shown, timeout=15, what="the message")
                r = self.session.atspi("--app", APP, "press", "OK")
                self.assertEqual(r.returncode, 0, r.stderr)
                wait_for(lambda: not self.message_shown(), timeout=10, what="the message closed")
                self.assertTrue(unchanged(), make.__name__)
                self.assertEqual(sorted(os.listdir(self.session.config_dir)), ["app.json"])
                self.assertIsNone(self.session.app.poll())
                self.assertIn("Beenden", item.menu().texts())
                if make is folder:
                    os.unlink(os.path.join(self.file, "inhalt.txt"))
                    os.rmdir(self.file)
                    open(self.file, "w").close()

        # A regular file again: the mode is written into it, the other keys kept.
        self.session.write_config(url=self.server.base + "/app", user="admin", password=PASSWORD)
        self.switch_hint_mode(item)
        wait_for(lambda: "hinweise" in read(self.file), timeout=10, what="the mode saved")
        with open(self.file) as f:
            saved = json.load(f)
        self.assertEqual(saved["user"], "admin")
        self.assertFalse(self.message_shown())
        mark = len(self.server.log())
        wait_for(lambda: [e for e in self.server.log()[mark:] if e["path"] == "/api/hub/push"
                          and e["status"] == 200], timeout=25, what="polls with the mended file")


if __name__ == "__main__":
    unittest.main()
