"""The program as installed: desktop entry, AppStream metainfo and icons in place, and
the program started from the entry's Exec line finds its resources beside itself.

What is checked, by environment:
  ORDA_PACKAGE_ROOT=/      the package as apt installed it (scripts/package-check.sh)
  ORDA_PACKAGE_DEB=file    that .deb unpacked into a temporary folder (dpkg -x)
  otherwise                `cmake --install` of the build that holds ORDA_BINARY, staged
                           into a temporary folder (the same install rules the package uses)
"""

import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import urllib.request
import xml.etree.ElementTree as ET

from e2e import Server, Session, children, wait_for
from tray_host import GLib, TrayHost, pump

APP_ID = "de.tannvolk.OrdaViza"
GROUP = "Desktop Entry"
PASSWORD = "geheim"
# Field codes a launcher drops when it starts the program without files or URLs; the
# deprecated ones are dropped too.
DROPPED = set("fFuUdDnNvm")
ICON_LOOKUP = """import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
theme = Gtk.IconTheme.new()
theme.set_search_path([sys.argv[1]])
info = theme.lookup_icon(sys.argv[2], 22, 0)
print(info.get_filename() if info else "")
"""


def command_line(keyfile, path):
    """The argument vector a menu starts for the entry: Exec's escapes and quoting undone,
    field codes expanded as for a start without files."""
    text = keyfile.get_string(GROUP, "Exec")  # \s, \\ and the like undone by the parser
    _, args = GLib.shell_parse_argv(text)
    try:
        icon = keyfile.get_string(GROUP, "Icon")
    except GLib.Error:
        icon = ""
    name = keyfile.get_locale_string(GROUP, "Name", None)

    def code(match):
        c = match.group(1)
        if c == "%":
            return "%"
        if c == "c":
            return name
        if c == "k":
            return path
        if c in DROPPED:
            return ""
        raise ValueError("unknown field code %" + c + " in " + text)

    argv = []
    for arg in args:
        if arg == "%i":
            argv += ["--icon", icon] if icon else []
        elif len(arg) == 2 and arg[0] == "%" and arg[1] in DROPPED:
            continue
        else:
            argv.append(re.sub("%(.)", code, arg))
    return argv


def running(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def staged_root():
    """(root, prefix, throwaway folder or None) of the tree to check."""
    root = os.environ.get("ORDA_PACKAGE_ROOT")
    if root:
        return root, os.path.join(root, "usr"), None
    scratch = tempfile.mkdtemp(prefix="orda-package-")
    deb = os.environ.get("ORDA_PACKAGE_DEB")
    if deb:
        subprocess.run(["dpkg-deb", "-x", deb, scratch], check=True)
        return scratch, os.path.join(scratch, "usr"), scratch
    binary = os.environ.get("ORDA_BINARY")
    if not binary:
        shutil.rmtree(scratch)
        raise unittest.SkipTest("no ORDA_BINARY, ORDA_PACKAGE_DEB or ORDA_PACKAGE_ROOT")
    build = os.path.dirname(binary)
    subprocess.run(["cmake", "--install", build, "--prefix", "/usr"], check=True,
                   env=dict(os.environ, DESTDIR=scratch), stdout=subprocess.DEVNULL)
    return scratch, os.path.join(scratch, "usr"), scratch


class ExecLine(unittest.TestCase):
    def test_quoting_and_field_codes(self):
        cases = [
            ("orda-viza", ["orda-viza"]),
            ("orda-viza %U", ["orda-viza"]),
            ('"/opt/Orda Viza/orda-viza" --name=%c %f', ["/opt/Orda Viza/orda-viza", "--name=Orda"]),
            ("orda-viza %i --ratio 100%%", ["orda-viza", "--icon", "orda", "--ratio", "100%"]),
            ("orda-viza\\s%k", ["orda-viza", "/x.desktop"]),
        ]
        for exec_line, want in cases:
            with self.subTest(exec_line=exec_line):
                keyfile = GLib.KeyFile()
                data = "[%s]\nName=Orda\nIcon=orda\nExec=%s\n" % (GROUP, exec_line)
                keyfile.load_from_data(data, len(data.encode()), GLib.KeyFileFlags.NONE)
                self.assertEqual(command_line(keyfile, "/x.desktop"), want)


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root, cls.prefix, cls.scratch = staged_root()
        cls.share = os.path.join(cls.prefix, "share")
        cls.entry_path = os.path.join(cls.share, "applications", APP_ID + ".desktop")
        cls.resources = os.path.join(cls.share, "orda-viza")

    @classmethod
    def tearDownClass(cls):
        if cls.scratch:
            shutil.rmtree(cls.scratch, ignore_errors=True)

    def desktop_entry(self):
        keyfile = GLib.KeyFile()
        keyfile.load_from_file(self.entry_path, GLib.KeyFileFlags.NONE)
        return keyfile

    def test_entry_metainfo_and_icons_are_in_place(self):
        entry = self.desktop_entry()
        self.assertEqual(entry.get_string(GROUP, "Type"), "Application")
        icon = entry.get_string(GROUP, "Icon")
        for size in ("scalable/apps/%s.svg" % icon, "48x48/apps/%s.png" % icon,
                     "symbolic/apps/%s-tray-symbolic.svg" % icon):
            self.assertTrue(os.path.isfile(os.path.join(self.share, "icons", "hicolor", size)),
                            size)
        meta = ET.parse(os.path.join(self.share, "metainfo", APP_ID + ".metainfo.xml"))
        self.assertEqual(meta.findtext("id"), APP_ID)
        self.assertEqual(meta.findtext("launchable"), APP_ID + ".desktop")
        binary = meta.findtext("provides/binary")
        self.assertTrue(os.access(os.path.join(self.prefix, "bin", binary), os.X_OK))
        # The resources folder as the program looks for it: <bindir>/../share/orda-viza.
        for name in ("icons/tray/heart-22.png", "agent/tracker.py"):
            self.assertTrue(os.path.isfile(os.path.join(self.resources, name)), name)
        # The English catalogue where the program looks for it: <bindir>/../share/locale.
        self.assertTrue(os.path.isfile(os.path.join(
            self.share, "locale", "en", "LC_MESSAGES", "orda-viza.mo")))

    def agent_settings(self, session, server):
        """A token for the agent, as the setup window would have stored it: the program
        then starts its agent at launch."""
        auth = base64.b64encode(("admin:" + PASSWORD).encode()).decode()
        req = urllib.request.Request(server.base + "/api/hub/x/zeitauswertung/agent/zeigen",
                                     data=b"{}", method="POST",
                                     headers={"Authorization": "Basic " + auth,
                                              "Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=5) as r:
            token = json.load(r)["token"]
        path = os.path.join(session.config_dir, "config.json")
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        with os.fdopen(fd, "w") as f:
            json.dump({"server": server.base, "token": token}, f)
        return token

    def test_started_from_the_entry_it_finds_its_resources(self):
        entry = self.desktop_entry()
        argv = command_line(entry, self.entry_path)
        server = Server(password=PASSWORD)
        session = Session()
        host = None
        try:
            host = TrayHost(session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
            session.write_config(url=server.base + "/app", user="admin", password=PASSWORD)
            token = self.agent_settings(session, server)
            # The accessibility bridge on, to answer the quit question as a screen reader would.
            session.start_a11y()
            env = dict(session.env)
            env["PATH"] = os.path.join(self.prefix, "bin") + os.pathsep + env.get("PATH", "")
            # Agents that other tests start on this machine are not this session's business.
            env.update(ORDAZ_PROBE="1", ORDAZ_TAKT="1")
            program = shutil.which(argv[0], path=env["PATH"])
            self.assertEqual(os.path.realpath(program),
                             os.path.realpath(os.path.join(self.prefix, "bin", "orda-viza")))
            with open(os.path.join(session.home, "app.log"), "w") as log:
                app = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT)
            session.app = app

            # The tray item, with its icon from the installed folder.
            item = host.wait_for_item(timeout=30)
            icons = os.path.join(self.resources, "icons")
            self.assertEqual(os.path.realpath(item.prop("IconThemePath")), os.path.realpath(icons))
            found = session.run(["/usr/bin/python3", "-c", ICON_LOOKUP, item.prop("IconThemePath"),
                                 item.prop("IconName")]).stdout.strip()
            self.assertTrue(found.startswith(item.prop("IconThemePath") + "/"),
                            "%s not found in %s: %r" % (item.prop("IconName"), icons, found))
            self.assertTrue(pump(lambda: item.prop("XAyatanaLabel"), 30, step=0.1),
                            "no status label from the server")

            # Signed in with the configured password, the page loaded.
            loaded = pump(lambda: [e for e in server.log("/test/seite")
                                   if (e.get("json") or {}).get("ereignis") == "geladen"],
                          30, step=0.2)
            self.assertTrue(loaded, "page not loaded")
            self.assertEqual(loaded[0]["json"]["seite"], "/app")
            self.assertIn(200, [e["status"] for e in server.log("/api/login")])

            # The agent is the installed script, and it reports with the stored token.
            script = os.path.join(self.resources, "agent", "tracker.py")
            agents = pump(lambda: [c for c in children(app.pid) if "tracker.py" in " ".join(c[1])],
                          30, step=0.2)
            self.assertTrue(agents, "no agent started")
            agent_pid, agent_argv = agents[0]
            self.assertEqual(agent_argv[1:], [script, "run"])
            reports = pump(lambda: server.log("/api/agent/bericht"), 30, step=0.2)
            self.assertTrue(reports, "no report from the agent")
            self.assertEqual(reports[0]["headers"]["authorization"], "Bearer " + token)

            # The window is on the display under the class the entry names.
            window = pump(lambda: session.run(["xdotool", "search", "--onlyvisible", "--name",
                                               "^Orda Viza$"]).stdout.split(), 30, step=0.2)
            self.assertTrue(window, "no main window on the display")
            wm_class = session.run(["xprop", "-id", window[0], "WM_CLASS"]).stdout
            self.assertIn('"%s"' % entry.get_string(GROUP, "StartupWMClass"), wm_class)
            shot = os.environ.get("ORDA_PACKAGE_SCREENSHOT")
            if shot:
                session.screenshot(shot)
            self.assertIsNone(app.poll(), "the program ended")

            # Quit from the tray menu, the agent too: the program and its agent end.
            item.opened()
            item.click("Beenden")
            item.closed()
            wait_for(lambda: session.atspi("press", "Beenden", "push button").returncode == 0,
                timeout=30, interval=0.3, what="the quit question")
            self.assertTrue(pump(lambda: app.poll() is not None, 20, step=0.1), "still running")
            self.assertEqual(app.returncode, 0)
            self.assertTrue(pump(lambda: not running(agent_pid), 10, step=0.1),
                            "agent left behind")
        finally:
            session.close()
            if host:
                host.stop()
            server.stop()


if __name__ == "__main__":
    unittest.main()
