"""The reader's event loop watched from inside its process, by the library
bench/loopwatch.cpp preloaded into it: each gap of 5 ms or more between two
turns of a precise 1 ms timer on its GUI thread, on framegrab's clock."""

import os

from measure.config import TOOLS

LIBRARY = os.path.join(TOOLS, "libloopwatch.so")
REPORTED_MS = 5  # shorter gaps are not written down


class LoopWatch:
    """The gaps of one reader's run, written to path."""

    def __init__(self, path):
        self.path = path

    def env(self):
        """What the reader is started with for the watch."""
        return {"LD_PRELOAD": LIBRARY, "TALMENO_BENCH_LOOP": self.path}

    def gaps(self):
        """[(start ns, end ns)] of every gap written down so far."""
        try:
            with open(self.path) as f:
                lines = [line.split() for line in f]
        except OSError:
            return []
        return [(int(end) - int(length), int(end)) for kind, end, length in (l for l in lines if len(l) == 3)
                if kind == "gap"]

    def started(self):
        """When the watch began (ns), or None if it never did."""
        try:
            with open(self.path) as f:
                return next((int(line.split()[1]) for line in f if line.startswith("start ")), None)
        except OSError:
            return None

    def longest(self, begin, end):
        """The longest stall (ms) between begin and end (ns), each gap cut to
        that span; at most REPORTED_MS when none was written down (None when
        the watch never began)."""
        if self.started() is None:
            return None
        cut = [min(b, end) - max(a, begin) for a, b in self.gaps() if b > begin and a < end]
        return max(cut) / 1e6 if cut and max(cut) / 1e6 >= REPORTED_MS else REPORTED_MS
