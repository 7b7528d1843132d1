"""How the program's windows meet on the desktop: the setup window back in front after
signing in, accessible names of its hidden buttons, and a notice
that fails while another dialog is open (shown once that one closes, not dropped)."""

import http.server
import json
import os
import re
import socket
import struct
import threading
import time
import unittest

from e2e import BINARY, SOURCE, Server, Session, free_port, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
SHOTS = os.path.dirname(BINARY) if BINARY else os.path.join(SOURCE, "build")


class Desktop(unittest.TestCase):
    """A session with the accessibility bus; the program talks AT-SPI there."""

    def start_session(self):
        self.session = Session()
        self.session.env["ORDAZ_PROBE"] = "1"
        self.session.env["ORDAZ_TAKT"] = "1"
        self.session.start_a11y()

    def tearDown(self):
        self.session.close()

    def objects(self):
        """(role, name, showing) of every named object of the program."""
        out = self.session.atspi("dump").stdout.splitlines()
        return [tuple(part.strip() for part in line.split("|")) for line in out if "|" in line]

    def window(self, title):
        found = self.session.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title])
        ids = found.stdout.split()
        return ids[0] if ids else None

    def stacking(self):
        """Ids of the screen's top-level windows, bottom first (no window manager runs)."""
        out = self.session.run(["xwininfo", "-root", "-children"]).stdout
        return [int(m, 16) for m in re.findall(r"^\s+(0x[0-9a-f]+)", out, re.M)][::-1]

    def above(self, upper, lower):
        order = self.stacking()
        return order.index(int(upper)) > order.index(int(lower))

    def shot(self, name):
        return self.session.screenshot(os.path.join(SHOTS, name))


class SetupAndTheMainWindow(Desktop):
    def setUp(self):
        self.server = Server(password="demo")
        self.start_session()

    def tearDown(self):
        super().tearDown()
        self.server.stop()

    def test_named_throughout_and_back_after_signing_in(self):
        self.session.write_config(url=self.server.base + "/app", user="", password="")
        self.session.start_app()
        wait_for(lambda: self.session.shows("Anmelden: Mit Quellhof verbinden", "push button"),
                 timeout=40, what="the setup window asking to sign in")
        main = wait_for(lambda: self.window("Orda Viza"), what="main window")
        setup = wait_for(lambda: self.window("Einrichtung"), what="setup window")

        self.shot("e2e-windows-setup.png")

        # Every button reads right, also those hidden in rows that are done.
        buttons = [name for role, name, _ in self.objects() if role == "push button"]
        # The notification row asks only while the bus neither has nor can start a daemon
        # (with MATE's installed it can: the row is done and its hidden button is named so).
        names = self.session.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                  "--object-path", "/org/freedesktop/DBus", "--method",
                                  "org.freedesktop.DBus.ListActivatableNames"]).stdout
        activatable = "'org.freedesktop.Notifications'" in names
        self.assertIn("Mitteilungen" if activatable else "Erlauben: Mitteilungen", buttons)
        self.assertIn("Einschalten: Beim Anmelden starten", buttons)
        self.assertEqual([name for name in buttons if name.startswith(":")], [])

        # "Anmelden" sends the user to the main window ...
        self.session.press("Anmelden: Mit Quellhof verbinden", "push button")
        wait_for(lambda: self.above(main, setup), what="the main window in front")
        self.session.sign_in_on_page("demo")
        # ... and signing in brings the setup window back with the next step.
        wait_for(lambda: self.session.shows("Verbinden: Mit Quellhof verbinden", "push button"),
                 timeout=30, what="the next step")
        wait_for(lambda: self.above(setup, main), what="the setup window in front again")
        self.shot("e2e-windows-after-sign-in.png")


class Handler(http.server.BaseHTTPRequestHandler):
    """A server whose page asks a question while a download of it breaks off."""

    PAGE = b"""<!doctype html><meta charset="utf-8"><title>Seite</title>
<iframe src="/bericht.csv"></iframe>
<script>fetch("/frage").then(function () { confirm("Weiter so?"); });</script>"""

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.server.requests.append(self.path)
        if self.path == "/health":
            body = json.dumps({"ok": True}).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif self.path == "/frage":  # answered when the test lets the page ask
            self.server.ask.wait(60)
            self.send_response(204)
            self.end_headers()
        elif self.path == "/bericht.csv":
            self.send_response(200)
            self.send_header("Content-Type", "text/csv")
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"a;b\n" * 2048)  # past what content sniffing waits for
            self.wfile.flush()
            self.server.break_off.wait(60)
            # Then the connection is torn down in the middle of the body.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
        else:
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(self.PAGE)))
            self.end_headers()
            self.wfile.write(self.PAGE)


class NoticeWhileADialogIsOpen(Desktop):
    def setUp(self):
        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", free_port()), Handler)
        self.http.requests = []
        self.http.break_off = threading.Event()
        self.http.ask = threading.Event()
        threading.Thread(target=self.http.serve_forever, daemon=True).start()
        self.start_session()

    def tearDown(self):
        self.http.ask.set()
        self.http.break_off.set()
        super().tearDown()
        self.http.shutdown()

    def dialogs(self):
        return [name for role, name, showing in self.objects()
                if role in ("alert", "dialog") and showing == "True"]

    def test_a_failed_download_is_shown_after_the_open_question(self):
        base = "http://127.0.0.1:%d" % self.http.server_address[1]
        self.session.write_config(url=base + "/app", user="", password="")
        self.session.start_app()
        saved = os.path.join(self.session.home, "Downloads", "bericht.csv")
        wait_for(lambda: os.path.exists(saved), timeout=60, what="the download under way")
        self.http.ask.set()
        wait_for(lambda: self.dialogs() == ["Weiter so?"], timeout=30, what="the page's question")
        self.http.break_off.set()
        # The download fails while the question is open (its file goes): the notice waits
        # rather than opening a second dialog over the first, or vanishing.
        wait_for(lambda: not os.path.exists(saved), what="the download failed")
        self.assertEqual(self.dialogs(), ["Weiter so?"])
        self.shot("e2e-windows-question.png")
        self.session.press("OK", "push button")
        wait_for(lambda: self.dialogs() == ["Download fehlgeschlagen"], timeout=30,
                 what="the failure notice after the question")
        self.shot("e2e-windows-notice.png")
        self.session.press("OK", "push button")
        wait_for(lambda: self.dialogs() == [], what="no dialog left")


class DoubleScale(Desktop):
    """GDK_SCALE=2 on the 1400x1000 screen: 700x500 logical pixels, smaller than the main
    window's minimum. A frame saved on a larger screen comes back fitted, and the quit
    question sits on the screen."""

    def setUp(self):
        self.server = Server(password="demo")
        self.start_session()
        session = self.session
        session.write_config(url=self.server.base + "/app", user="demo", password="demo")
        # A connected agent, so quitting asks first.
        agent = os.path.join(session.config_dir, "config.json")
        with open(agent, "w") as f:
            json.dump({"server": self.server.base, "token": self.server.agent_token("demo", "demo")}, f)
        os.chmod(agent, 0o600)
        self.settings = os.path.join(session.home, ".config", "de.tannvolk.OrdaViza", "settings.ini")
        os.makedirs(os.path.dirname(self.settings))
        with open(self.settings, "w") as f:
            f.write("[Fenster]\nOrdaVadaMain.x=0\nOrdaVadaMain.y=0\n"
                    "OrdaVadaMain.width=1280\nOrdaVadaMain.height=885\n")

    def tearDown(self):
        super().tearDown()
        self.server.stop()

    def frames(self, title):
        """Device-pixel frames of the shown windows with this title."""
        ids = self.session.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title]).stdout.split()
        frames = {}
        for window in ids:
            out = self.session.run(["xwininfo", "-id", window]).stdout
            values = dict(re.findall(r"(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)", out))
            frame = tuple(int(values[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
            if frame[2] > 100:  # not GTK's 20x20 group leader
                frames[window] = frame
        return frames

    def assertOnScreen(self, frame, what):
        x, y, width, height = frame
        self.assertTrue(x >= 0 and y >= 0 and x + width <= 1400 and y + height <= 1000,
                        "%s %r reaches past the 1400x1000 screen" % (what, frame))

    def test_frames_fit_the_screen_in_logical_pixels(self):
        self.session.start_app({"GDK_SCALE": "2"})
        (main, frame), = wait_for(lambda: list(self.frames("Orda Viza").items()) or None, timeout=30,
                                  what="main window")
        self.assertOnScreen(frame, "main window")

        def saved():
            with open(self.settings) as f:
                text = f.read()
            width = re.search(r"OrdaVadaMain.width=(\d+)", text)
            return width and int(width.group(1)) != 1280 and int(width.group(1))
        # Stored in logical pixels: at most the screen's 700.
        self.assertLessEqual(wait_for(saved, timeout=10, what="the fitted frame saved"), 700)

        self.session.run(["xdotool", "windowfocus", "--sync", main, "key", "ctrl+q"])
        question = wait_for(lambda: [f for w, f in self.frames("Orda Viza").items() if w != main] or None,
                            timeout=20, what="the quit question")[0]
        self.shot("e2e-windows-scale2-quit.png")
        self.assertOnScreen(question, "quit question")
        self.session.press("Weiterlaufen lassen", "push button")
        time.sleep(1)
        self.assertIsNone(self.session.app.poll())


if __name__ == "__main__":
    unittest.main()
