"""The real program behind a faulty network: a proxy in front of server.py that holds the
polls without answering (or trickles one byte a second), and answers them with truncated,
oversized (beyond the 8 MiB cap) and non-UTF-8 bodies, then passes everything through
again. Each hub request gives up after 8 s, polls do not pile up, the tray stays sound
and recovers at the next poll."""

import http.client
import os
import select
import socket
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from e2e import Server, Session, wait_for
from tray_host import TrayHost, pump

PASSWORD = "geheim"
POLLS = ("/api/hub/menubar", "/api/hub/push", "/api/admin/pending",
         "/api/hub/x/fokus/tag", "/api/hub/x/erfassung/zustand")
HOSTILE = ("truncated", "oversized", "latin1")


class FaultProxy:
    """Forwards to `upstream` unless the mode of a path says otherwise; records, per path,
    each request's start and end (when the client gave up or the reply was written) and
    the most requests in flight at once."""

    def __init__(self, upstream_port):
        self.upstream_port = upstream_port
        self.modes = {}  # path -> "hang" | "trickle" | "hostile" | None
        self.lock = threading.Lock()
        self.in_flight = {}
        self.max_in_flight = {}
        self.requests = []  # dicts: path, mode, kind, start, end, ended_by
        self.hostile_count = {}
        proxy = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.0"

            def log_message(self, *args):
                pass

            def do_GET(self):
                proxy.handle(self)

            do_POST = do_GET

        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.base = "http://127.0.0.1:%d" % self.port
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def forward(self, h, body):
        conn = http.client.HTTPConnection("127.0.0.1", self.upstream_port, timeout=10)
        headers = {k: v for k, v in h.headers.items() if k.lower() not in ("host", "connection")}
        conn.request(h.command, h.path, body=body, headers=headers)
        r = conn.getresponse()
        data = r.read()
        conn.close()
        return r.status, r.getheaders(), data

    @staticmethod
    def client_gone(h, wait):
        """True once the client closed its side (within `wait` seconds)."""
        ready, _, _ = select.select([h.connection], [], [], wait)
        if not ready:
            return False
        try:
            return h.connection.recv(1, socket.MSG_PEEK) == b""
        except OSError:
            return True

    def handle(self, h):
        length = int(h.headers.get("Content-Length") or 0)
        body = h.rfile.read(length) if length else None
        path = h.path.split("?")[0]
        with self.lock:
            mode = self.modes.get(path)
            self.in_flight[path] = self.in_flight.get(path, 0) + 1
            self.max_in_flight[path] = max(self.max_in_flight.get(path, 0), self.in_flight[path])
            entry = {"path": path, "mode": mode, "kind": None, "start": time.monotonic(),
                     "end": None, "ended_by": "reply"}
            self.requests.append(entry)
        try:
            if mode == "hang":
                end = time.monotonic() + 30
                while time.monotonic() < end and not self.client_gone(h, 0.05):
                    pass
                entry["ended_by"] = "client"
                h.close_connection = True
                return
            if mode == "trickle":
                h.send_response(200)
                h.send_header("Content-Type", "application/json")
                h.send_header("Content-Length", "100000")
                h.end_headers()
                try:
                    for _ in range(300):
                        h.wfile.write(b" ")
                        h.wfile.flush()
                        if self.client_gone(h, 1.0):
                            break
                except OSError:
                    pass
                entry["ended_by"] = "client"
                h.close_connection = True
                return
            status, headers, data = self.forward(h, body)
            if mode == "hostile":
                with self.lock:
                    n = self.hostile_count.get(path, 0)
                    self.hostile_count[path] = n + 1
                kind = HOSTILE[(n + POLLS.index(path)) % len(HOSTILE)]
                entry["kind"] = kind
                self.send_hostile(h, kind, data)
                return
            h.send_response(status)
            for name, value in headers:
                if name.lower() not in ("content-length", "connection", "transfer-encoding", "date", "server"):
                    h.send_header(name, value)
            h.send_header("Content-Length", str(len(data)))
            h.end_headers()
            h.wfile.write(data)
        except OSError:
            entry["ended_by"] = "client"
        finally:
            with self.lock:
                self.in_flight[path] -= 1
                entry["end"] = time.monotonic()

    @staticmethod
    def send_hostile(h, kind, data):
        h.send_response(200)
        h.send_header("Content-Type", "application/json; charset=utf-8")
        if kind == "truncated":
            # Promises more than it sends, then closes: cut off in the middle of the JSON.
            h.send_header("Content-Length", str(len(data) + 500))
            h.end_headers()
            h.wfile.write(data[: max(1, len(data) // 2)])
        elif kind == "oversized":
            # Valid JSON beyond the cap: a project name of 9 MiB.
            big = b'{"status":"arbeit","project":"' + b"A" * (9 << 20) + b'","items":[],"todos":[]}'
            h.send_header("Content-Length", str(len(big)))
            h.end_headers()
            try:
                h.wfile.write(big)
            except OSError:
                pass  # the client stops reading at its cap
        else:
            # The real reply with a Latin-1 text put in front: no longer UTF-8.
            bad = b'{"notiz":"M\xfcller \xff\xfe",' + data.lstrip()[1:] if data.lstrip().startswith(b"{") else b"\xff" + data
            h.send_header("Content-Length", str(len(bad)))
            h.end_headers()
            h.wfile.write(bad)
        h.close_connection = True


class FaultyNetwork(unittest.TestCase):
    def setUp(self):
        self.server = Server(password=PASSWORD)
        self.addCleanup(self.server.stop)
        self.proxy = FaultProxy(self.server.port)
        self.addCleanup(self.proxy.stop)
        self.session = Session()
        self.addCleanup(self.session.close)
        self.host = TrayHost(self.session.env["DBUS_SESSION_BUS_ADDRESS"]).start()
        self.addCleanup(self.host.stop)
        self.session.write_config(url=self.proxy.base + "/app", user="admin", password=PASSWORD)

    def sound(self):
        """The program runs and its tray item answers, with plain texts."""
        self.assertIsNone(self.session.app.poll(), "the program ended")
        started = time.monotonic()
        texts = self.item.menu().texts()
        self.assertLess(time.monotonic() - started, 2.0, "the menu took long")
        self.assertIn("Beenden", texts)
        self.assertTrue(all(len(t) < 400 for t in texts), texts)
        label = self.item.prop("XAyatanaLabel")
        self.assertLess(len(label), 100, label[:200])
        return texts

    def ours(self, path, since):
        return [r for r in self.proxy.requests if r["path"] == path and r["start"] >= since]

    def test_slow_then_hostile_then_healthy(self):
        for path in POLLS:
            self.proxy.modes[path] = "hang"
        self.proxy.modes["/api/hub/x/fokus/tag"] = "trickle"  # headers, then a byte a second
        # Pending entries come once a minute: their one request of the test gets a bad body.
        self.proxy.modes["/api/admin/pending"] = "hostile"
        t0 = time.monotonic()
        self.session.start_app()
        self.item = self.host.wait_for_item(timeout=20)

        # Slow: every poll of the launch (to-dos and capture state at 6 s, hub items and
        # status at 8 s, the first 15-second tick) is given up after 8 s.
        held = lambda: [r for r in self.proxy.requests if r["mode"] in ("hang", "trickle")]
        wait_for(lambda: len(held()) >= 6 and all(r["end"] for r in held()),
                 timeout=40, what="the held polls given up")
        slow = held()
        for path in POLLS[:2] + POLLS[3:]:
            self.assertTrue([r for r in slow if r["path"] == path], path)
        for r in slow:
            self.assertEqual(r["ended_by"], "client", r)
            self.assertGreater(r["end"] - r["start"], 7.5, r)
            self.assertLess(r["end"] - r["start"], 10.0, r)
        # Never more than one of each at once; the hub items' one-shot at 8 s may still
        # wait when the first 15-second tick goes out.
        for path in POLLS:
            limit = 2 if path == "/api/hub/push" else 1
            self.assertLessEqual(self.proxy.max_in_flight.get(path, 0), limit, path)
        texts = self.sound()
        self.assertIn("Server nicht erreichbar", texts)
        print("held:", sorted((r["path"], r["mode"], round(r["end"] - r["start"], 2)) for r in slow),
              "most in flight:", self.proxy.max_in_flight)
        slow_phase = time.monotonic()

        # Hostile bodies on every poll, a different kind in turn; opening the menu asks
        # for the to-dos and the capture state once more.
        for path in POLLS:
            self.proxy.modes[path] = "hostile"
        while time.monotonic() - t0 < 47:
            self.item.about_to_show(0)
            pump(None, 4)
            self.item.closed(0)
            self.sound()
        hostile = [r for r in self.proxy.requests if r["kind"]]
        served = {(r["path"], r["kind"]) for r in hostile}
        print("hostile replies:", sorted(served))
        self.assertEqual({p for p, _ in served}, set(POLLS), served)
        for kind in HOSTILE:
            self.assertGreaterEqual(len([p for p, k in served if k == kind]), 2, (kind, served))
        # The polls kept their pace: nothing was asked more often for the bad replies.
        for path in ("/api/hub/push", "/api/hub/x/erfassung/zustand"):
            self.assertLessEqual(len(self.ours(path, slow_phase)), 2 + 9, path)
        texts = self.sound()
        self.assertFalse([t for t in texts if "\ufffd" in t or "AAAA" in t], texts)

        # Healthy again: the next hub poll brings an item, which asks for the status at once.
        for path in POLLS:
            self.proxy.modes[path] = None
        self.server.scenario(push=[{"id": 5, "text": "Wieder da"}])
        wait_for(lambda: any(t.startswith("Arbeit: Kunde A") for t in self.item.menu().texts()),
                 timeout=25, interval=0.3, what="the status line back")
        self.sound()
        with open(os.path.join(self.session.home, "app.log"), errors="replace") as f:
            log = f.read()
        self.assertNotIn("CRITICAL", log)


if __name__ == "__main__":
    unittest.main()
