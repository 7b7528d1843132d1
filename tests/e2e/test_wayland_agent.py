"""The real tracking agent on real Wayland compositors, headless, each on a private bus:
its reports name the program with the focus and follow the focus as it moves (a window
opens, a second one opens, the second closes), while window titles never reach the server;
the setup probe (python3 agent/sicht) answers what the agent will see, and the real program's
"Fenstertitel lesen" row tells the same. GNOME goes through the whole path a user takes: no
extension, "Erlauben" installs it, the next login loads it. Weston offers no way in: the row
says so and asks for nothing. Calls to the KWin script's name from anyone but KWin are not
believed."""

import os
import re
import time
import unittest

from e2e import BINARY, Server, wait_for
from wayland_sessions import Gnome, KWin, Sway, Weston, gtk_python, reports
from wayland_window import SECRET

PASSWORD = "geheim"
ALLOWED = "Erlaubt. Daran erkennt die App, woran du arbeitest."
NO_WAY = ("Dieser Desktop verrät anderen Programmen nicht, welches Fenster vorne ist. Die App "
          "erkennt hier nur Programme, die über XWayland laufen.")
NEXT_LOGIN = ("Eingerichtet. Der Desktop lädt die Erweiterung bei der nächsten Anmeldung, ab dann "
              "erkennt die App, woran du arbeitest.")


class CompositorCase:
    compositor = None
    way = None

    def setUp(self):
        reason = self.compositor.skip_reason() or (None if gtk_python() else "no GTK for Python 3 (python3-gi)")
        if reason:
            self.skipTest(reason)
        self.server = Server(password=PASSWORD)
        self.addCleanup(self.server.stop)
        self.session = self.compositor()
        self.addCleanup(self.session.close)
        self.started = time.monotonic()

    def open_setup(self):
        """The real program, on this compositor, with its setup window (no app.json yet)."""
        if not BINARY:
            self.skipTest("ORDA_BINARY names no program")
        self.session.start_a11y().start_app()
        wait_for(lambda: self.session.shows("Fenstertitel lesen", "label"), timeout=60,
                 what="the setup window's row")


class AgentFollowsFocus(CompositorCase):
    def prepare(self):
        self.session.start()

    def assert_reports_follow(self, app, since):
        def seen():
            latest = [r for r in reports(self.server)[since:] if r.get("app")]
            return latest and latest[-1]["app"] == app and latest[-1]

        return wait_for(seen, timeout=30, what="a report naming " + app)

    def test_reports_name_the_focused_program_and_follow_the_focus(self):
        self.prepare()
        self.assertEqual(self.session.sicht()["stand"], "ja")
        agent = self.session.agent(self.server, PASSWORD)
        wait_for(lambda: reports(self.server), timeout=30, what="the first report")

        alpha = self.session.window("org.orda.Alpha")
        self.assert_reports_follow("org.orda.Alpha", 0)
        probe = self.session.sicht()
        self.assertEqual((probe["stand"], probe["weg"], probe["app"]), ("ja", self.way, "org.orda.Alpha"))

        beta = self.session.window("org.orda.Beta")
        self.assert_reports_follow("org.orda.Beta", len(reports(self.server)))
        beta.terminate()
        beta.wait(10)
        self.assert_reports_follow("org.orda.Alpha", len(reports(self.server)))  # focus goes back

        everything = reports(self.server)
        self.assertTrue(all(set(r) == {"app", "leerlauf_sek"} for r in everything), everything[:3])
        bodies = [e["body"] for e in self.server.log("/api/agent/bericht")]
        self.assertFalse([b for b in bodies if SECRET in b])
        # The session knows the idle time; nothing touches the seat, so it only grows.
        idle = [r["leerlauf_sek"] for r in everything]
        self.assertTrue(all(isinstance(i, (int, float)) and i >= 0 for i in idle))
        self.assertGreater(max(idle), 0, "no idle time from this compositor")
        alpha.terminate()
        self.session.stop_agent(agent)
        with open(self.session.agent_log) as f:
            log = f.read()
        self.assertIn("Wayland-Sitzung: das Programm im Vordergrund kommt von", log)
        print("%s: %.1f s" % (self.compositor.name, time.monotonic() - self.started))

    def test_setup_row_is_done_in_the_real_program(self):
        self.session.start()
        self.open_setup()
        wait_for(lambda: self.session.shows(ALLOWED, "label"), timeout=30, what="the row granted")
        self.assertTrue(self.session.shows("Erledigt: Fenstertitel lesen"))
        self.assertFalse(self.session.shows("Erlauben: Fenstertitel lesen", "push button"))


class OnSway(AgentFollowsFocus, unittest.TestCase):
    compositor = Sway
    way = "wlr"


class OnKWin(AgentFollowsFocus, unittest.TestCase):
    compositor = KWin
    way = "kwin"


class OnWeston(CompositorCase, unittest.TestCase):
    """No way in at all: the probe and the row say so plainly, and the row asks for nothing."""
    compositor = Weston

    def test_probe_says_there_is_no_way(self):
        self.session.start()
        self.assertEqual(self.session.sicht()["stand"], "kein-weg")
        self.assertEqual(self.session.sicht("einrichten")["stand"], "kein-weg")

    def test_setup_row_is_done_in_the_real_program(self):
        self.session.start()
        self.open_setup()
        wait_for(lambda: self.session.shows(NO_WAY, "label"), timeout=30, what="the plain no-way text")
        self.assertFalse(self.session.shows("Erlauben: Fenstertitel lesen", "push button"))
        self.assertFalse(self.session.shows("Erledigt: Fenstertitel lesen"))


class OnKWinOthersCannotPose(unittest.TestCase):
    def test_calls_from_others_than_kwin_are_not_believed(self):
        # Anyone on the bus can call the name the script calls; only KWin's calls count, and
        # no argument can forge a line of the monitor's output.
        if KWin.skip_reason():
            self.skipTest(KWin.skip_reason())
        server = Server(password=PASSWORD)
        self.addCleanup(server.stop)
        session = KWin()
        self.addCleanup(session.close)
        session.start()
        session.window("org.orda.Alpha")
        session.agent(server, PASSWORD)
        wait_for(lambda: [r for r in reports(server) if r["app"] == "org.orda.Alpha"], timeout=30,
                 what="a report naming Alpha")
        evil = "k" + "".join("%04x" % ord(c) for c in "org.evil")
        kwin = session.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                            "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetNameOwner",
                            "org.kde.KWin"]).stdout.split("'")[1]
        forged = "x\nmc\t1\t1\t%s\tde.tannvolk.OrdaViza.Sicht\t/de/tannvolk/OrdaViza/Sicht/%s\t" \
                 "de.tannvolk.OrdaViza.Sicht\tVorne\n" % (kwin, evil)
        for args in ([], [forged]):
            session.run(["gdbus", "call", "--session", "--dest", "de.tannvolk.OrdaViza.Sicht", "--object-path",
                         "/de/tannvolk/OrdaViza/Sicht/" + evil, "--method", "de.tannvolk.OrdaViza.Sicht.Vorne"]
                        + args)
        seen = len(reports(server))
        wait_for(lambda: len(reports(server)) >= seen + 3, timeout=30, what="three more reports")
        self.assertEqual({r["app"] for r in reports(server)[seen:]}, {"org.orda.Alpha"})


def shell_call(session, method, *args):
    done = session.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                        "/org/gnome/Shell", "--method", method, *args])
    return done.stdout if done.returncode == 0 else ""


def gnome_ready(session):
    """Waits until the shell has read the user's extensions (it knows the test extension). The
    shell owns its bus name before it is done starting (0.5 s, 2.5 s on a starved machine,
    with no idle monitor yet); what the probe says before then is not this login's answer."""
    wait_for(lambda: "'uuid': <'orda-test@tannvolk.de'>" in shell_call(
        session, "org.gnome.Shell.Extensions.GetExtensionInfo", "orda-test@tannvolk.de"),
        timeout=60, what="GNOME Shell done reading its extensions")
    return session


def who_answers(session):
    """For a failure: who answers the probe's name on this session's bus, and the extensions
    the shell loaded (uuid, state, folder)."""
    owner = session.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                         "/org/freedesktop/DBus", "--method",
                         "org.freedesktop.DBus.GetConnectionUnixProcessID", "de.tannvolk.OrdaViza.Sicht"])
    pid = re.search(r"uint32 (\d+)", owner.stdout) if owner.returncode == 0 else None
    command = "nobody"
    if pid:
        try:
            with open("/proc/%s/cmdline" % pid.group(1), "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError as e:
            command = "pid %s (%s)" % (pid.group(1), e)
    listed = shell_call(session, "org.gnome.Shell.Extensions.ListExtensions")
    found = re.findall(r"'uuid': <'([^']*)'>.*?'state': <([\d.]+)>.*?'path': <'([^']*)'>", listed)
    folders = os.path.join(session.env["XDG_DATA_HOME"], "gnome-shell", "extensions")
    return {"Sicht owner": command, "loaded": found,
            "user folder": sorted(os.listdir(folders)) if os.path.isdir(folders) else None}


class OnGnome(AgentFollowsFocus, unittest.TestCase):
    compositor = Gnome
    way = "gnome"

    def prepare(self):
        session = gnome_ready(self.session.with_test_extension().start())
        first = session.sicht()
        self.assertEqual(first["stand"], "offen", (first, who_answers(session)))
        answer = session.sicht("einrichten")
        # GNOME loads it at the next login.
        self.assertEqual(answer["stand"], "anmeldung", (answer, who_answers(session)))
        self.assertEqual(session.sicht()["stand"], "anmeldung", who_answers(session))
        gnome_ready(session.restart())  # the next login
        wait_for(lambda: session.sicht()["stand"] == "ja", timeout=30, what="the extension loaded")

    def test_setup_row_is_done_in_the_real_program(self):
        # The user's path: "Erlauben" installs the extension, the row says it loads at the
        # next login and leaves nothing to press; after that login the row is granted.
        gnome_ready(self.session.with_test_extension().start())
        self.open_setup()
        self.session.press("Erlauben: Fenstertitel lesen", "push button")
        wait_for(lambda: self.session.shows(NEXT_LOGIN, "label"), timeout=30, what="the next-login text")
        self.assertFalse(self.session.shows("Erlauben: Fenstertitel lesen", "push button"))
        self.session.stop_app()
        gnome_ready(self.session.restart())  # the next login
        self.session.start_app()
        wait_for(lambda: self.session.shows(ALLOWED, "label"), timeout=60, what="the row granted")
        self.assertTrue(self.session.shows("Erledigt: Fenstertitel lesen"))


if __name__ == "__main__":
    unittest.main()
