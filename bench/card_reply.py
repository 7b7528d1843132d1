#!/usr/bin/python3
"""A card on screen after the server's reply, end to end in the real program.

    bench/card_reply.py [--rounds 8] [--kinds frage,warnung] [--binary build/orda-viza]
                        [--no-a11y]

Runs build/orda-viza signed in under Xvfb with a private session bus against the demo
server (bench/timed_server.py: server.py that notes the moment it sends each capture-state
and target-list reply). Each round makes one card of each kind appear through the
program's own 15-second capture poll and takes it away again at the next poll:

  frage    a new open question; the program fetches the target list ("buchung/ziele")
           after the capture-state reply and builds the card from both;
  warnung  a new measurement warning; the card follows the capture-state reply directly.

Timed from the moment the server starts sending the capture-state reply that first
carries the new question or warning, to the first drawing into the card's window after
it is mapped, as the X server reports it (DAMAGE extension, DamageNotify time stamp).
Both ends read CLOCK_MONOTONIC of this machine: the server through time.monotonic_ns(),
Xvfb for its event time stamps (milliseconds). "ziele" is the part until the server
starts sending the target list, "map" the moment the bench received MapNotify.
Last, the UI process's RSS and PSS before the first card and after the last one (what the cards'
widgets, styles and fonts keep). Needs python3-xlib (scripts/install-deps.sh).
"""

import argparse
import os
import queue
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
import e2e  # noqa: E402
from bench import rollup  # noqa: E402
from e2e import Session, free_port, stop_process, wait_for  # noqa: E402

from Xlib import X, display  # noqa: E402
from Xlib.ext import damage  # noqa: E402

PASSWORD = "geheim"
CARD_TITLE = "Orda Viza: "


class TimedServer(e2e.Server):
    """bench/timed_server.py on a free port; its lines go to `sent`."""

    def __init__(self):
        self.port = free_port()
        self.base = "http://127.0.0.1:%d" % self.port
        env = dict(os.environ, ORDAZ_ADMIN_PASSWORD=PASSWORD, ORDAZ_TEST="1")
        self.proc = subprocess.Popen([sys.executable, os.path.join(HERE, "timed_server.py"),
                                      str(self.port)], cwd=os.path.join(REPO, "server"), env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.sent = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        wait_for(self._healthy, timeout=10, what="demo server")

    def _read(self):
        for line in self.proc.stdout:
            f = line.split()
            if len(f) == 5 and f[0] == "gesendet":
                self.sent.put((f[1].rsplit("/", 1)[-1], int(f[2]), f[3], f[4]))


class XWatch(threading.Thread):
    """Top-level windows of the display: creation, map and first drawing after the map.
    Every new window gets a DAMAGE object before it can be mapped and drawn."""

    def __init__(self, name):
        super().__init__(daemon=True)
        self.d = display.Display(name)
        if not self.d.has_extension("DAMAGE"):
            raise SystemExit("the X server has no DAMAGE extension")
        self.d.damage_query_version()
        self.notify = self.d.extension_event.DamageNotify
        self.d.set_error_handler(lambda *a: None)  # a window gone before we looked at it
        self.utf8 = self.d.intern_atom("UTF8_STRING")
        self.net_name = self.d.intern_atom("_NET_WM_NAME")
        self.d.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.d.sync()
        self.events = queue.Queue()
        self.late = set()  # windows already viewable when their DAMAGE object was made
        self.late_cards = 0
        self.mapped = set()

    def name(self, w):
        try:
            p = w.get_full_property(self.net_name, self.utf8)
            return p.value.decode("utf-8", "replace") if p else ""
        except Exception:
            return ""

    def run(self):
        while True:
            try:
                ev = self.d.next_event()
            except Exception:
                return  # the display has gone: the bench is ending
            now = time.monotonic_ns()
            if ev.type == X.CreateNotify:
                ev.window.damage_create(damage.DamageReportRawRectangles)
                try:
                    if ev.window.get_attributes().map_state != X.IsUnmapped:
                        self.late.add(ev.window.id)
                except Exception:
                    pass
            elif ev.type == X.MapNotify:
                self.mapped.add(ev.window.id)
                name = self.name(ev.window)
                if name.startswith(CARD_TITLE) and ev.window.id in self.late:
                    self.late_cards += 1  # its first drawing may have gone unseen
                self.events.put(("map", ev.window.id, now, name))
            elif ev.type == X.UnmapNotify:
                self.mapped.discard(ev.window.id)
                self.events.put(("unmap", ev.window.id, now, ""))
            elif ev.type == self.notify and ev.drawable.id in self.mapped:
                self.mapped.discard(ev.drawable.id)  # the first drawing is enough
                self.events.put(("frame", ev.drawable.id, ev.timestamp, now))


def x_ms(ns):
    """CLOCK_MONOTONIC in ns as an X time stamp (milliseconds, 32 bits)."""
    return (ns // 1_000_000) & 0xFFFFFFFF


class Bench:
    def __init__(self, args):
        self.args = args
        self.server = TimedServer()
        # Warnings and hints would own the card; each round sets what it needs.
        self.server.scenario(erfassung={"messfehler": None, "hinweis": None, "frage": None})
        self.session = Session()
        self.watch = XWatch(self.session.env["DISPLAY"])
        self.watch.start()
        self.session.write_config(url=self.server.base + "/app", user="admin", password=PASSWORD)
        # A connected agent, installed as a user service: the setup window stays closed, as
        # on every day after the first (without the service it opens beside the cards).
        with open(os.path.join(self.session.config_dir, "config.json"), "w") as f:
            f.write('{"server": "%s", "token": "x"}\n' % self.server.base)
        unit = os.path.join(self.session.home, ".config", "systemd", "user")
        os.makedirs(unit, exist_ok=True)
        open(os.path.join(unit, "de.tannvolk.vada.service"), "w").close()
        e2e.BINARY = args.binary
        if args.a11y:
            self.session.start_a11y()  # as in a desktop session: the cards' accessibles are made
        self.session.start_app()
        self.warnung = 0

    def close(self):
        self.session.close()
        self.server.stop()

    def drain(self, q):
        while not q.empty():
            q.get_nowait()

    def next_reply(self, match, timeout=40):
        """The first capture-state reply for which match(question id, warning number) holds."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                path, t, frage, warnung = self.server.sent.get(timeout=1)
            except queue.Empty:
                continue
            if path == "zustand" and match(frage, warnung):
                return t
        raise AssertionError("no such capture-state reply within %d s" % timeout)

    def card(self, timeout=5):
        """(window, MapNotify ns, first frame X ms) of the next card window."""
        end = time.monotonic() + timeout
        win = mapped = None
        while time.monotonic() < end:
            try:
                kind, w, t, extra = self.watch.events.get(timeout=0.2)
            except queue.Empty:
                continue
            if kind == "map" and extra.startswith(CARD_TITLE):
                win, mapped = w, t
            elif kind == "frame" and w == win:
                self.lag = (x_ms(extra) - t) & 0xFFFFFFFF  # event stamp to its arrival here
                return win, mapped, t
        raise AssertionError("no card drawn within %d s" % timeout)

    def gone(self, win, timeout=40):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            try:
                kind, w, _, _ = self.watch.events.get(timeout=1)
            except queue.Empty:
                continue
            if kind == "unmap" and w == win:
                return
        raise AssertionError("card not taken down")

    def round(self, kind):
        self.drain(self.server.sent)
        self.drain(self.watch.events)
        if kind == "frage":
            self.server.scenario(frage_art="weiter")
            reply = self.next_reply(lambda f, w: f != "-")
            ziele = None
        else:
            self.warnung += 1
            nummer = str(self.warnung)
            self.server.scenario(erfassung={"messfehler": {"warnung": self.warnung,
                                                           "seit": time.time() - 120}})
            reply = self.next_reply(lambda f, w: w == nummer)
        win, mapped, frame = self.card()
        ziele = None
        while not self.server.sent.empty():
            path, t, _, _ = self.server.sent.get_nowait()
            if path == "ziele" and ziele is None and t >= reply:
                ziele = t
        latency = (frame - x_ms(reply)) & 0xFFFFFFFF
        # Away again at the next poll.
        self.server.scenario(erfassung={"frage": None, "messfehler": None})
        self.gone(win)
        return {"ms": latency, "map": (mapped - reply) / 1e6, "lag": self.lag,
                "ziele": None if ziele is None else (ziele - reply) / 1e6}


def summary(values):
    v = sorted(values)
    return "median %5.1f  worst %5.1f  best %5.1f" % (statistics.median(v), v[-1], v[0])


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--rounds", type=int, default=8)
    p.add_argument("--kinds", default="frage,warnung")
    p.add_argument("--binary", default=os.path.join(REPO, "build", "orda-viza"))
    p.add_argument("--no-a11y", dest="a11y", action="store_false",
                   help="without the accessibility bus (by default it runs, as on a desktop)")
    args = p.parse_args()
    kinds = [k for k in args.kinds.split(",") if k]
    bench = Bench(args)
    results = {k: [] for k in kinds}
    try:
        # Past the start: the first capture poll comes 6 s after it, the card warm-up at 3 s.
        time.sleep(7)
        mem = [rollup(bench.session.app.pid)]
        for r in range(1, args.rounds + 1):
            for k in kinds:
                res = bench.round(k)
                results[k].append(res)
                extra = "" if res["ziele"] is None else "  targets sent after %5.1f ms" % res["ziele"]
                print("round %d %-8s drawn %4d ms after the reply  (mapped %5.1f ms, event in %d ms)%s"
                      % (r, k, res["ms"], res["map"], res["lag"], extra), flush=True)
        mem.append(rollup(bench.session.app.pid))
    finally:
        bench.close()
    print("\ncard drawn after the capture-state reply, ms (X time stamps, 1 ms steps)")
    for k in kinds:
        rs = results[k]
        if rs:
            print("%-8s %2d cards  %s" % (k, len(rs), summary([r["ms"] for r in rs])))
            z = [r["ziele"] for r in rs if r["ziele"] is not None]
            if z:
                print("         target list sent after the reply: %s" % summary(z))
    if len(mem) == 2:
        print("UI process before the first card RSS %.1f, PSS %.1f MiB; after the last %.1f, %.1f"
              % tuple(kb / 1024 for kb in (*mem[0], *mem[1])))
    if bench.watch.late_cards:
        print("note: %d card windows were viewable before the bench could watch them"
              % bench.watch.late_cards)
    print("load average: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))


if __name__ == "__main__":
    main()
