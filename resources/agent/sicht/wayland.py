"""The few Wayland interfaces the agent speaks over the compositor's socket.

zwlr_foreign_toplevel_manager_v1 (wlroots compositors such as sway) names every toplevel's
app id and marks the activated one; ext_idle_notifier_v1 or, older, org_kde_kwin_idle (sway,
KWin) tell when the seat went idle and when it resumed. A thread reads the socket all the
time, so the compositor never sees a full buffer, and keeps only what the agent asks for.
Titles arrive on this socket as well; they are dropped as they come.
"""

import os
import socket
import struct
import threading
import time

MAX_MESSAGE = 4096  # the protocol's own limit for one message
MAX_TOPLEVELS = 4096
MAX_APP_ID = 255
IDLE_STEP_MS = 1000  # idle times are known to this step

# Opcodes, from the protocols' XML (requests and events counted separately, from 0).
DISPLAY_SYNC, DISPLAY_GET_REGISTRY = 0, 1
DISPLAY_ERROR, DISPLAY_DELETE_ID = 0, 1
REGISTRY_BIND = 0
REGISTRY_GLOBAL = 0
CALLBACK_DONE = 0
TOPLEVEL_MANAGER_TOPLEVEL, TOPLEVEL_MANAGER_FINISHED = 0, 1
HANDLE_APP_ID, HANDLE_STATE, HANDLE_DONE, HANDLE_CLOSED = 1, 4, 5, 6
HANDLE_DESTROY = 7
HANDLE_STATE_ACTIVATED = 2
EXT_IDLE_GET_NOTIFICATION = 1  # (new_id, timeout, seat)
KDE_IDLE_GET_TIMEOUT = 0  # (new_id, seat, timeout)
IDLE_IDLED, IDLE_RESUMED = 0, 1  # the same in both idle protocols


def socket_path(env=None):
    env = os.environ if env is None else env
    name = env.get("WAYLAND_DISPLAY") or ""
    if not name:
        return None
    if os.path.isabs(name):
        return name
    runtime = env.get("XDG_RUNTIME_DIR") or ""
    return os.path.join(runtime, name) if os.path.isabs(runtime) else None


def _string(text):
    data = text.encode("utf-8") + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


class Fehler(OSError):
    pass


class Verbindung:
    """One client connection: the registry, the bound globals and the reading thread."""

    def __init__(self, path, timeout=3.0):
        if not path:
            raise Fehler("keine Wayland-Anzeige")
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        try:
            self.sock.connect(path)
        except OSError as e:
            self.sock.close()
            raise Fehler("Wayland-Anzeige nicht erreichbar (%s)" % e.strerror)
        self.lock = threading.Lock()
        self.next_id = 2  # 1 is wl_display
        self.handlers = {1: self._display_event}
        self.globals = {}  # interface -> (name, version)
        self.closed = False
        self.toplevels = {}  # handle id -> [app_id, activated, pending_app_id, pending_activated]
        self.active = None  # handle id of the activated toplevel
        self.idle_since = None  # monotonic time the seat went idle, None while in use
        self.toplevel_manager = False
        self.idle = False
        self._buffer = b""
        registry = self._new(self._registry_event)
        self._send(1, DISPLAY_GET_REGISTRY, struct.pack("=I", registry))
        self.registry = registry
        self._roundtrip(timeout)

    # -- wire

    def _new(self, handler):
        object_id = self.next_id
        self.next_id += 1
        self.handlers[object_id] = handler
        return object_id

    def _send(self, object_id, opcode, payload=b""):
        size = 8 + len(payload)
        with self.lock:
            self.sock.sendall(struct.pack("=II", object_id, (size << 16) | opcode) + payload)

    def _read_some(self):
        chunk = self.sock.recv(65536)
        if not chunk:
            raise Fehler("Wayland-Anzeige hat die Verbindung beendet")
        self._buffer += chunk
        while len(self._buffer) >= 8:
            object_id, word = struct.unpack_from("=II", self._buffer)
            size, opcode = word >> 16, word & 0xFFFF
            if size < 8 or size > MAX_MESSAGE or size % 4:
                raise Fehler("Wayland-Nachricht passt nicht")
            if len(self._buffer) < size:
                break
            body, self._buffer = self._buffer[8:size], self._buffer[size:]
            handler = self.handlers.get(object_id)
            if handler:
                try:
                    handler(opcode, body)
                except (struct.error, IndexError):
                    pass  # a malformed event is dropped, the rest of the stream counts

    def _roundtrip(self, timeout):
        done = []
        callback = self._new(lambda opcode, body: done.append(True))
        self._send(1, DISPLAY_SYNC, struct.pack("=I", callback))
        end = time.monotonic() + timeout
        while not done:
            if time.monotonic() > end:
                raise Fehler("Wayland-Anzeige antwortet nicht")
            self._read_some()

    @staticmethod
    def _take_string(body, at):
        (length,) = struct.unpack_from("=I", body, at)
        at += 4
        if length == 0 or at + length > len(body):
            return None, at
        text = body[at:at + length - 1].decode("utf-8", "replace")
        return text, at + length + (-length % 4)

    # -- events

    def _display_event(self, opcode, body):
        if opcode == DISPLAY_ERROR:
            self.closed = True
        elif opcode == DISPLAY_DELETE_ID and len(body) >= 4:
            self.handlers.pop(struct.unpack_from("=I", body)[0], None)

    def _registry_event(self, opcode, body):
        if opcode != REGISTRY_GLOBAL or len(body) < 12:
            return
        (name,) = struct.unpack_from("=I", body)
        interface, at = self._take_string(body, 4)
        if interface is None or at + 4 > len(body):
            return
        (version,) = struct.unpack_from("=I", body, at)
        self.globals.setdefault(interface, (name, version))

    def _bind(self, interface, version, handler):
        name, offered = self.globals[interface]
        object_id = self._new(handler)
        self._send(self.registry, REGISTRY_BIND,
                   struct.pack("=I", name) + _string(interface) + struct.pack("=II", min(version, offered), object_id))
        return object_id

    def _manager_event(self, opcode, body):
        if opcode == TOPLEVEL_MANAGER_TOPLEVEL and len(body) >= 4:
            (handle,) = struct.unpack_from("=I", body)
            if len(self.toplevels) >= MAX_TOPLEVELS:
                self.handlers[handle] = lambda o, b: None  # kept known, never read
                return
            self.toplevels[handle] = [None, False, None, False]
            self.handlers[handle] = lambda o, b, h=handle: self._handle_event(h, o, b)
        elif opcode == TOPLEVEL_MANAGER_FINISHED:
            self.toplevel_manager = False

    def _handle_event(self, handle, opcode, body):
        entry = self.toplevels.get(handle)
        if entry is None:
            return
        if opcode == HANDLE_APP_ID:
            app_id, _ = self._take_string(body, 0)
            entry[2] = app_id[:MAX_APP_ID] if app_id else None
        elif opcode == HANDLE_STATE and len(body) >= 4:
            (length,) = struct.unpack_from("=I", body)
            states = body[4:4 + length]
            entry[3] = HANDLE_STATE_ACTIVATED in struct.unpack("=%dI" % (len(states) // 4), states[:len(states) // 4 * 4])
        elif opcode == HANDLE_DONE:
            # Changes count once the compositor says they are complete.
            if entry[2] is not None:
                entry[0] = entry[2]
            entry[1] = entry[3]
            if entry[1]:
                self.active = handle
            elif self.active == handle:
                self.active = None
        elif opcode == HANDLE_CLOSED:
            self.toplevels.pop(handle, None)
            if self.active == handle:
                self.active = None
            self._send(handle, HANDLE_DESTROY)
        # titles (opcode 0) and outputs are not kept

    def _idle_event(self, opcode, body):
        if opcode == IDLE_IDLED:
            self.idle_since = time.monotonic() - IDLE_STEP_MS / 1000.0
        elif opcode == IDLE_RESUMED:
            self.idle_since = None

    # -- what the agent uses

    def beobachten(self):
        """Binds what this compositor offers; then reads on a thread of its own."""
        if "zwlr_foreign_toplevel_manager_v1" in self.globals:
            self._bind("zwlr_foreign_toplevel_manager_v1", 3, self._manager_event)
            self.toplevel_manager = True
        seat = self._bind("wl_seat", 1, lambda o, b: None) if "wl_seat" in self.globals else None
        if seat and "ext_idle_notifier_v1" in self.globals:
            notifier = self._bind("ext_idle_notifier_v1", 1, lambda o, b: None)
            note = self._new(self._idle_event)
            self._send(notifier, EXT_IDLE_GET_NOTIFICATION, struct.pack("=III", note, IDLE_STEP_MS, seat))
            self.idle = True
        elif seat and "org_kde_kwin_idle" in self.globals:
            manager = self._bind("org_kde_kwin_idle", 1, lambda o, b: None)
            note = self._new(self._idle_event)
            self._send(manager, KDE_IDLE_GET_TIMEOUT, struct.pack("=III", note, seat, IDLE_STEP_MS))
            self.idle = True
        self._roundtrip(3.0)  # the toplevels that exist now
        self.sock.settimeout(None)
        threading.Thread(target=self._lesen, daemon=True).start()

    def _lesen(self):
        try:
            while not self.closed:
                self._read_some()
        except (OSError, struct.error):
            pass
        self.closed = True
        self.active = None
        self.sock.close()

    def vorne(self):
        entry = self.toplevels.get(self.active) if self.active is not None else None
        return entry[0] if entry else None

    def leerlauf(self):
        if not self.idle or self.closed:
            return None
        since = self.idle_since
        return 0.0 if since is None else max(0.0, time.monotonic() - since)


def verbinden(env=None):
    """A connection to this session's compositor, or Fehler."""
    return Verbindung(socket_path(env))
