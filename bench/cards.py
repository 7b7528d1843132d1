#!/usr/bin/env python3
"""How soon a card is on screen: card_driver under Xvfb shows N cards of each kind, each
timed from Karte::zeigen until its window has drawn the first frame. The first card of
a run pays for the style sheet, the icon theme and the fonts. Last, the CPU time the
driver uses while a card waits on screen.

    bench/cards.py [--rounds 30] [--driver build/tests/card_driver]
"""

import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "tests", "e2e")
sys.path.insert(0, E2E)
from e2e import Session  # noqa: E402


def cpu_ticks(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--rounds", type=int, default=30)
    p.add_argument("--driver", default=os.path.join(HERE, "..", "build", "tests", "card_driver"))
    args = p.parse_args()
    for warm in (False, True):
        print("\n" + ("after the panel's warm-up (as in the program, 3 s after start)" if warm
                      else "cold: the first card of the process"))
        run(args, warm)


def run(args, warm):
    session = Session()
    try:
        argv = [args.driver, os.path.join(E2E, "cards.json")] + (["--warm"] if warm else [])
        proc = subprocess.Popen(argv, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=session.env,
                                text=True, bufsize=1)
        assert proc.stdout.readline().strip() == "ready"
        print("kind      first ms  median ms  max ms   (%d cards each)" % args.rounds)
        for kind in ("frage", "ziel", "hinweis", "warnung"):
            proc.stdin.write("bench\t%d\t%s\n" % (args.rounds, kind))
            line = proc.stdout.readline().split()
            while line and line[0] != "bench":
                line = proc.stdout.readline().split()
            first, median, worst = line[1:4]
            print("%-9s %8s  %9s  %6s" % (kind, first, median, worst))
        if warm:
            # A waiting card: no timer (a warning) and no animation left.
            proc.stdin.write("show\twarnung\n")
            proc.stdout.readline()
            time.sleep(1.5)
            before = cpu_ticks(proc.pid)
            time.sleep(5)
            print("CPU while a card waits: %d clock ticks in 5 s" % (cpu_ticks(proc.pid) - before))
        proc.stdin.write("quit\n")
        proc.stdin.flush()
        proc.wait(10)
    finally:
        session.close()


if __name__ == "__main__":
    main()
