#!/usr/bin/env python3
"""server/server.py with a clock on the replies it sends to the desktop program.

    python3 bench/timed_server.py PORT     (working folder: server/)

Serves exactly like server.py. For each reply to the program (user agent "OrdaViza/") on
the capture-state and target-list paths it prints one line to standard output, taken just
before the first byte of the reply is written:

    gesendet PATH CLOCK_MONOTONIC_NS QUESTION_ID WARNING_NUMBER

QUESTION_ID and WARNING_NUMBER are "-" when the reply has none. bench/card_reply.py reads
these lines; CLOCK_MONOTONIC is the clock that Xvfb stamps its events with.
"""

import json
import os
import sys
import threading
import time

sys.path.insert(0, os.getcwd())
import server  # noqa: E402

WATCHED = ("/api/hub/x/erfassung/zustand", "/api/hub/x/buchung/ziele")
_out = threading.Lock()
_send = server.Handler.send


def _field(body, *keys):
    v = body
    for k in keys:
        v = v.get(k) if isinstance(v, dict) else None
    return str(v) if isinstance(v, int) and not isinstance(v, bool) else "-"


def send(self, reply):
    path = self.path.split("?", 1)[0]
    if path not in WATCHED or not self.headers.get("User-Agent", "").startswith("OrdaViza/"):
        return _send(self, reply)
    t = time.monotonic_ns()
    _send(self, reply)
    try:
        body = json.loads(reply.body) if reply.status == 200 else {}
    except ValueError:
        body = {}
    with _out:
        print("gesendet %s %d %s %s" % (path, t, _field(body, "frage", "id"),
                                        _field(body, "messfehler", "warnung")), flush=True)


server.Handler.send = send

if __name__ == "__main__":
    sys.exit(server.main(["server.py", *sys.argv[1:]]))
