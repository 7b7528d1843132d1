#!/usr/bin/env python3
"""A large status reply in the real program: the main loop's longest stall meanwhile.

Starts the program (ORDA_BINARY, default build/orda-viza) signed in against server.py
whose status reply carries a 1 MB project name (the demo server takes at most 1 MiB in a
scenario), with a tray host on a private bus, and reads a property of the tray item every
10 ms for 45 s (the status polls at 8 s and 38 s): the longest read is the longest stall of
the program's main loop. Prints it, the menu's label lengths and a GetLayout's time. Uses
the e2e helpers (tests/e2e); runs on the system's /usr/bin/python3 (python3-gi).

    ORDA_BINARY=build/orda-viza /usr/bin/python3 bench/big_reply.py
"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
os.environ.setdefault("ORDA_BINARY", os.path.join(HERE, "..", "build", "orda-viza"))
from e2e import Server, Session  # noqa: E402
from tray_host import TrayHost  # noqa: E402


def main():
    server = Server(password="geheim")
    server.scenario(menubar={"status": "arbeit", "project": "x" * 1_000_000, "since": "08:00"})
    session = Session()
    host = TrayHost(session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
    try:
        session.write_config(url=server.base + "/app", user="admin", password="geheim")
        session.start_app()
        item = host.wait_for_item(timeout=30)
        start = time.monotonic()
        reads = []
        while time.monotonic() - start < 45:
            t = time.monotonic()
            item.prop("XAyatanaLabel")
            reads.append((time.monotonic() - t, t - start))
            time.sleep(0.01)
        worst = max(reads)
        after = max((r for r in reads if r[1] > 5), default=(0, 0))
        print(f"longest property read: {worst[0] * 1000:.1f} ms at {worst[1]:.1f} s; "
              f"after the first 5 s: {after[0] * 1000:.1f} ms at {after[1]:.1f} s")
        t = time.monotonic()
        tree = item.menu()
        print(f"GetLayout {1000 * (time.monotonic() - t):.1f} ms; label lengths "
              f"{[len(n.label) for n in tree.children]}")
    finally:
        session.close()
        host.stop()
        server.stop()


if __name__ == "__main__":
    main()
