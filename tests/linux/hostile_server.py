"""Hostile HTTP replies for the SoupHttp adapter tests, on loopback.

Two servers: the "own" origin that the requests go to, and an "other" origin (another
port) that records every request reaching it. Prints "OWN_PORT OTHER_PORT" once both
listen, then serves until terminated.
"""

import gzip
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MIB = 1 << 20
BOMB = gzip.compress(b"\0" * (64 * MIB), 9)  # about 64 KiB on the wire
SMALL = gzip.compress(b'{"ok": true}')
seen_by_other = []
lock = threading.Lock()


class Own(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    other_port = 0

    def log_message(self, *args):
        pass

    def reply(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        path, _, query = self.path.partition("?")
        other = "http://127.0.0.1:%d" % self.other_port
        if path == "/size":
            self.reply(200, b"a" * int(query))
        elif path == "/endless":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            chunk = b"x" * 65536
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                pass
            self.close_connection = True
        elif path == "/bomb":
            self.reply(200, BOMB, [("Content-Encoding", "gzip"), ("Content-Type", "application/json")])
        elif path == "/gzip":
            self.reply(200, SMALL, [("Content-Encoding", "gzip"), ("Content-Type", "application/json")])
        elif path == "/to-other":
            self.reply(307, b"", [("Location", other + "/landed")])
        elif path == "/to-same":
            self.reply(307, b"", [("Location", "/echo")])
        elif path == "/see-other":
            self.reply(303, b"", [("Location", "/echo")])
        elif path == "/loop":
            self.reply(307, b"", [("Location", "/loop")])
        elif path == "/echo":
            body = {"method": self.command, "cookie": self.headers.get("Cookie"),
                    "authorization": self.headers.get("Authorization")}
            self.reply(200, json.dumps(body).encode())
        elif path == "/hang":
            time.sleep(float(query or 3))
            self.reply(200, b"late")
        elif path == "/seen":
            with lock:
                self.reply(200, json.dumps(seen_by_other).encode())
        elif path == "/forget":
            with lock:
                seen_by_other.clear()
            self.reply(200)
        else:
            self.reply(404)

    do_GET = do_POST = handle_any


class Other(Own):
    def handle_any(self):
        with lock:
            seen_by_other.append({"path": self.path, "cookie": self.headers.get("Cookie"),
                                  "authorization": self.headers.get("Authorization")})
        self.reply(200, b'{"other": true}')

    do_GET = do_POST = handle_any


def main():
    other = ThreadingHTTPServer(("127.0.0.1", 0), Other)
    Own.other_port = other.server_address[1]
    own = ThreadingHTTPServer(("127.0.0.1", 0), Own)
    own.daemon_threads = other.daemon_threads = True
    threading.Thread(target=other.serve_forever, daemon=True).start()
    print(own.server_address[1], other.server_address[1], flush=True)
    own.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
