#!/usr/bin/env python3
"""Counts the real program's requests per endpoint and minute against server/server.py.

    ORDA_BINARY=build/orda-viza python3 bench/schedule.py [--minutes 8] [--agent]

The program runs under Xvfb on a private session bus with a test tray, logged in with a
password. Its own requests are told from the web page's by the user agent ("OrdaViza/").
The server's request log is read every second, so each request gets the second it was
first seen (relative to the launch). Prints one line per endpoint: the count in each whole
minute after the first, and the mean per minute over those minutes, next to the table in
docs/schedule.md. --agent writes a connected agent's settings file first, so the setup
window stays closed (the agent itself then runs and reports too, with its own user agent).
"""

import argparse
import collections
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from e2e import Server, Session  # noqa: E402
from tray_host import TrayHost, pump  # noqa: E402

EXPECTED = {  # requests per minute in the steady state (docs/schedule.md)
    "/api/hub/menubar": 2, "/api/hub/push": 4, "/api/admin/pending": 1,
    "/api/hub/x/fokus/tag": 2, "/api/hub/x/erfassung/zustand": 4,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=float, default=8)
    parser.add_argument("--agent", action="store_true")
    args = parser.parse_args()

    server = Server(password="geheim")
    session = Session()
    host = TrayHost(session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
    seen = {}  # n -> (second after launch, entry)
    try:
        session.write_config(url=server.base + "/app", user="admin", password="geheim")
        if args.agent:
            with open(os.path.join(session.config_dir, "config.json"), "w") as f:
                f.write('{"server": "%s", "token": "x"}\n' % server.base)
        t0 = time.monotonic()
        session.start_app()
        host.wait_for_item(timeout=30)
        last = 0
        while time.monotonic() - t0 < args.minutes * 60:
            for e in server.call("GET", "/test/log?since=%d" % last):
                seen[e["n"]] = (time.monotonic() - t0, e)
                last = max(last, e["n"])
            pump(None, 1.0)
    finally:
        session.close()
        host.stop()
        server.stop()

    whole = int(args.minutes)
    per = collections.defaultdict(lambda: [0] * (whole + 1))
    launch = collections.Counter()
    for t, e in seen.values():
        ua = e["headers"].get("user-agent", "")
        who = "program" if ua.startswith("OrdaViza/") else "page" if "WebKit" in ua else "other"
        key = (who, e["method"], e["path"])
        minute = int(t // 60)
        if minute <= whole:
            per[key][minute] += 1
        if t < 60:
            launch[key] += 1
    print("requests per minute after launch (minute 0 holds the launch calls)")
    for key in sorted(per):
        counts = per[key][:whole]
        steady = counts[1:]
        mean = sum(steady) / len(steady) if steady else 0
        want = EXPECTED.get(key[2]) if key[0] == "program" else None
        print("%-8s %-4s %-32s %s  mean %.2f%s" % (key[0], key[1], key[2], counts, mean,
                                                 "" if want is None else "  table %d" % want))


if __name__ == "__main__":
    main()
