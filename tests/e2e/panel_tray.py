"""For the tray tests on real panels: the tray item alone (tray_driver) in a desktop
session, and reading the panel's pixels (where the item is, how it stands off)."""

import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
ICON_DIR = os.path.join(os.environ.get("ORDA_SOURCE", os.path.join(HERE, "..", "..")),
                        "resources", "icons")
DRIVER = os.environ.get("ORDA_TRAY_DRIVER", "")

# The tray item's states in the order the panel tests show them.
STATES = ["idle", "notSetUp", "tracking", "paused", "question", "problem"]


def luminance(rgb):
    return (0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]) / 255


def changed_box(a, b, threshold=60):
    """The smallest box (x, y, w, h) holding every pixel that differs between a and b."""
    xs, ys = [], []
    for y in range(a.height):
        for x in range(a.width):
            if max(abs(p - q) for p, q in zip(a.pixel(x, y), b.pixel(x, y))) > threshold:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def union(boxes):
    boxes = [b for b in boxes if b]
    if not boxes:
        return None
    x0, y0 = min(b[0] for b in boxes), min(b[1] for b in boxes)
    x1, y1 = max(b[0] + b[2] for b in boxes), max(b[1] + b[3] for b in boxes)
    return x0, y0, x1 - x0, y1 - y0


class Driver:
    """tray_driver in the session: the tray adapter alone, its state set over stdin."""

    def __init__(self, session):
        self.proc = session.popen([DRIVER, ICON_DIR], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True, bufsize=1)
        assert self.proc.stdout.readline().strip() == "ready"

    def send(self, *args):
        self.proc.stdin.write("\t".join(args) + "\n")
        self.proc.stdin.flush()
        while True:
            line = self.proc.stdout.readline().strip()
            if line == "ok":
                return
            if line.startswith("error") or not line:
                raise AssertionError("driver answered %r to %r" % (line, args))

    def stop(self):
        self.proc.stdin.close()
        self.proc.wait(10)
