"""The agent's Wayland client (resources/agent/sicht/wayland.py) against a scripted
compositor on a real socket: the activated toplevel counts once the compositor says `done`,
focus moves and closing follow, and what a hostile or broken compositor sends (strings
longer than their message, oversized messages, endless app ids, a flood of toplevels) never
ends the agent, never names a wrong program and never keeps a title."""

import os
import socket
import struct
import sys
import tempfile
import threading
import time
import unittest

from e2e import SOURCE, wait_for

sys.path.insert(0, os.path.join(SOURCE, "resources", "agent"))
from sicht import wayland  # noqa: E402

TITLE = "Geheimer Titel"
HANDLE = 0xFF000000  # the first id the compositor gives its own objects


def message(object_id, opcode, payload=b""):
    return struct.pack("=II", object_id, ((8 + len(payload)) << 16) | opcode) + payload


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


def uint(*values):
    return struct.pack("=%dI" % len(values), *values)


def state(*states):
    data = uint(*states)
    return uint(len(data)) + data


class Compositor:
    """Answers the client's registry and sync requests; `script(manager)` gives the bytes
    it sends when the toplevel manager is bound."""

    GLOBALS = [(1, "wl_seat", 1), (2, "zwlr_foreign_toplevel_manager_v1", 3), (3, "ext_idle_notifier_v1", 1)]

    def __init__(self, script):
        self.folder = tempfile.mkdtemp(prefix="orda-wl-wire-")
        self.path = os.path.join(self.folder, "wayland-test")
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(1)
        self.script = script
        self.client = None
        self.idle_note = None
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        self.client, _ = self.listener.accept()
        buffer = b""
        while True:
            try:
                chunk = self.client.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            buffer += chunk
            while len(buffer) >= 8:
                object_id, word = struct.unpack_from("=II", buffer)
                size = word >> 16
                if len(buffer) < size:
                    break
                body, buffer = buffer[8:size], buffer[size:]
                self._request(object_id, word & 0xFFFF, body)

    def _request(self, object_id, opcode, body):
        if object_id == 1 and opcode == 1:  # get_registry
            self.registry = struct.unpack_from("=I", body)[0]
            for name, interface, version in self.GLOBALS:
                self.send(message(self.registry, 0, uint(name) + string(interface) + uint(version)))
        elif object_id == 1 and opcode == 0:  # sync
            callback = struct.unpack_from("=I", body)[0]
            self.send(message(callback, 0, uint(0)) + message(1, 1, uint(callback)))
        elif object_id == getattr(self, "registry", None) and opcode == 0:  # bind
            (name,) = struct.unpack_from("=I", body)
            (length,) = struct.unpack_from("=I", body, 4)
            new_id = struct.unpack_from("=I", body, 8 + length + (-length % 4) + 4)[0]
            if name == 2:
                self.manager = new_id
                self.send(self.script(new_id))
            if name == 3:
                self.notifier = new_id
        elif object_id == getattr(self, "notifier", None) and opcode == 1:
            self.idle_note = struct.unpack_from("=I", body)[0]

    def send(self, data):
        self.client.sendall(data)

    def close(self):
        for s in (self.client, self.listener):
            if s:
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                s.close()
        try:
            os.unlink(self.path)
            os.rmdir(self.folder)
        except OSError:
            pass


def toplevel(manager, handle, app_id, *states, title=TITLE):
    return (message(manager, 0, uint(handle)) + message(handle, 0, string(title)) +
            message(handle, 1, string(app_id)) + message(handle, 4, state(*states)) + message(handle, 5))


def connect(script):
    compositor = Compositor(script)
    client = wayland.verbinden({"WAYLAND_DISPLAY": compositor.path})
    client.beobachten()
    return compositor, client


class ForeignToplevels(unittest.TestCase):
    def start(self, script):
        compositor, client = connect(script)
        self.addCleanup(compositor.close)
        return compositor, client

    def test_the_activated_toplevel_follows_done_and_closing(self):
        compositor, client = self.start(lambda m: toplevel(m, HANDLE, "org.a.Alpha") +
                                        toplevel(m, HANDLE + 1, "org.b.Beta", 0, 2))  # maximised, activated
        self.assertEqual(client.vorne(), "org.b.Beta")
        # A state without its done does not count yet; with it, the focus has moved.
        compositor.send(message(HANDLE + 1, 4, state()) + message(HANDLE, 4, state(2)))
        time.sleep(0.2)
        self.assertEqual(client.vorne(), "org.b.Beta")
        compositor.send(message(HANDLE + 1, 5) + message(HANDLE, 5))
        wait_for(lambda: client.vorne() == "org.a.Alpha", timeout=5, what="focus on Alpha")
        compositor.send(message(HANDLE, 1, string("org.a.Renamed")) + message(HANDLE, 5))
        wait_for(lambda: client.vorne() == "org.a.Renamed", timeout=5, what="the new app id")
        compositor.send(message(HANDLE, 6))  # closed
        wait_for(lambda: client.vorne() is None, timeout=5, what="nothing in front")
        self.assertNotIn(TITLE, repr(vars(client)))

    def test_hostile_messages_never_name_a_wrong_program(self):
        long_id = "org.x." + "y" * 3000
        cases = [
            # (what, extra bytes after a good toplevel "org.a.Alpha" in front, expected front)
            ("string longer than its message",
             message(HANDLE, 1, uint(4000) + b"org.evil\0\0\0\0") + message(HANDLE, 5), "org.a.Alpha"),
            ("app id longer than any", message(HANDLE, 1, string(long_id)) + message(HANDLE, 5), long_id[:255]),
            ("events for an unknown object", message(0x7000, 1, string("org.evil")) + message(0x7000, 5),
             "org.a.Alpha"),
            ("a state array cut short", message(HANDLE, 4, uint(12) + uint(2)) + message(HANDLE, 5),
             "org.a.Alpha"),
            ("an app id of nothing", message(HANDLE, 1, uint(0)) + message(HANDLE, 5), "org.a.Alpha"),
            ("an app id without its length", message(HANDLE, 1) + message(HANDLE, 5), "org.a.Alpha"),
        ]
        for what, extra, expected in cases:
            with self.subTest(what):
                compositor, client = self.start(lambda m: toplevel(m, HANDLE, "org.a.Alpha", 2))
                compositor.send(extra)
                compositor.send(message(HANDLE, 0, string(TITLE)) + message(HANDLE, 5))
                time.sleep(0.3)
                self.assertFalse(client.closed, what)
                self.assertEqual(client.vorne(), expected)

    def test_malformed_events_while_starting_are_dropped(self):
        # The first toplevels arrive inside the start's round trip, before the reading thread.
        compositor, client = self.start(lambda m: message(m, 0, uint(HANDLE)) + message(HANDLE, 1) +
                                        message(HANDLE, 4, uint(99)) + message(m, 0) +
                                        toplevel(m, HANDLE + 1, "org.b.Beta", 2))
        self.assertEqual(client.vorne(), "org.b.Beta")

    def test_a_broken_stream_ends_the_connection_not_the_agent(self):
        for what, data in [("message larger than the protocol allows", struct.pack("=II", HANDLE, (8000 << 16) | 1)),
                           ("size below the header", struct.pack("=II", HANDLE, (4 << 16) | 1)),
                           ("compositor gone", None)]:
            with self.subTest(what):
                compositor, client = self.start(lambda m: toplevel(m, HANDLE, "org.a.Alpha", 2))
                if data is None:
                    compositor.close()
                else:
                    compositor.send(data)
                wait_for(lambda: client.closed, timeout=5, what="the connection given up")
                self.assertIsNone(client.vorne())
                self.assertIsNone(client.leerlauf())

    def test_a_flood_of_toplevels_is_bounded(self):
        flood = lambda m: b"".join(message(m, 0, uint(HANDLE + i)) for i in range(wayland.MAX_TOPLEVELS + 500))
        compositor, client = self.start(flood)
        self.assertLessEqual(len(client.toplevels), wayland.MAX_TOPLEVELS)
        # One beyond the bound that claims the focus is not believed.
        last = HANDLE + wayland.MAX_TOPLEVELS + 10
        compositor.send(message(last, 1, string("org.evil")) + message(last, 4, state(2)) + message(last, 5))
        time.sleep(0.3)
        self.assertIsNone(client.vorne())
        self.assertFalse(client.closed)

    def test_idle_time_from_idled_and_resumed(self):
        compositor, client = self.start(lambda m: toplevel(m, HANDLE, "org.a.Alpha", 2))
        self.assertEqual(client.leerlauf(), 0.0)
        wait_for(lambda: compositor.idle_note, timeout=5, what="the idle notification")
        compositor.send(message(compositor.idle_note, 0))  # idled: no input for the step
        wait_for(lambda: (client.leerlauf() or 0) >= wayland.IDLE_STEP_MS / 1000.0, timeout=5, what="idle")
        compositor.send(message(compositor.idle_note, 1))  # resumed
        wait_for(lambda: client.leerlauf() == 0.0, timeout=5, what="in use again")


if __name__ == "__main__":
    unittest.main()
