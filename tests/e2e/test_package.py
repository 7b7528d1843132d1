"""The program as installed: desktop entry, AppStream metainfo and icons in place, and
the program started from the entry's Exec line finds its resources beside itself.

What is checked, by environment:
  ORDA_PACKAGE_ROOT=/      the package as apt installed it (scripts/package.sh --install)
  ORDA_PACKAGE_DEB=file    that .deb unpacked into a temporary folder (dpkg -x)
  otherwise                `cmake --install` of the build that holds ORDA_BINARY, staged
                           into a temporary folder (the same install rules the package uses)
"""

import configparser
import os
import shlex
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

from e2e import Server, Session, stop_process, wait_for
from tray_host import TrayHost, pump

APP_ID = "de.tannvolk.OrdaViza"
PASSWORD = "geheim"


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


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root, cls.prefix, cls.scratch = staged_root()
        cls.share = os.path.join(cls.prefix, "share")

    @classmethod
    def tearDownClass(cls):
        if cls.scratch:
            shutil.rmtree(cls.scratch, ignore_errors=True)

    def desktop_entry(self):
        parser = configparser.ConfigParser(interpolation=None, strict=False)
        parser.optionxform = str
        parser.read(os.path.join(self.share, "applications", APP_ID + ".desktop"),
                    encoding="utf-8")
        return parser["Desktop Entry"]

    def test_entry_metainfo_and_icons_are_in_place(self):
        entry = self.desktop_entry()
        self.assertEqual(entry["Type"], "Application")
        icon = entry["Icon"]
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
        tray = os.path.join(self.share, "orda-viza", "icons", "tray")
        self.assertTrue(os.path.isfile(os.path.join(tray, "heart-22.png")))

    def test_started_from_the_entry_it_finds_its_resources(self):
        argv = [a for a in shlex.split(self.desktop_entry()["Exec"])
                if not (len(a) == 2 and a[0] == "%")]
        server = Server(password=PASSWORD)
        session = Session()
        host = None
        try:
            host = TrayHost(session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
            session.write_config(url=server.base + "/app", user="admin", password=PASSWORD)
            env = dict(session.env)
            env["PATH"] = os.path.join(self.prefix, "bin") + os.pathsep + env.get("PATH", "")
            program = shutil.which(argv[0], path=env["PATH"])
            self.assertEqual(os.path.realpath(program),
                             os.path.realpath(os.path.join(self.prefix, "bin", "orda-viza")))
            with open(os.path.join(session.home, "app.log"), "w") as log:
                app = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT)
            session.app = app
            item = host.wait_for_item(timeout=30)
            self.assertEqual(os.path.realpath(item.prop("IconThemePath")),
                             os.path.realpath(os.path.join(self.share, "orda-viza", "icons")))
            self.assertTrue(pump(lambda: item.prop("XAyatanaLabel"), 30, step=0.1),
                            "no status label from the server")
            wait_for(lambda: server.log("/test/seite"), timeout=30, what="page loaded")
            shot = os.environ.get("ORDA_PACKAGE_SCREENSHOT")
            if shot:
                session.screenshot(shot)
            self.assertIsNone(app.poll(), "the program ended")
        finally:
            session.close()
            if host:
                host.stop()
            server.stop()


if __name__ == "__main__":
    unittest.main()
