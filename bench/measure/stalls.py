"""The event loop's longest stalls in the reader itself, watched from inside
(measure/loopwatch.py): while the engine starts after the window's first
paint, while a chapter clicked the moment the entries are drawn comes in,
and while the textbook's search opens."""

import os
import time

from measure.config import HEADER_SPACE, SEARCH_OPEN, ms
from measure.loopwatch import LoopWatch

STALL_GOAL = 50  # ms


class StallRuns:
    def reader_stalls(self):
        out = {}
        path = os.path.join(self.work, f"stalls-{self.counter:04d}")
        watch = LoopWatch(path + "-start.loop")
        out.update(self.at_rest_watched(watch))
        watch = LoopWatch(path + "-onmap.loop")
        onmap = self.reader_on_map("stall_onmap", env=watch.env())
        press, end = onmap.pop("stall_onmap_press_ns"), onmap.pop("stall_onmap_end_ns")
        out["stall_onmap_ms"] = watch.longest(press, end) if onmap.get("stall_onmap_page_present") else None
        out.update({k: v for k, v in onmap.items() if k in ("stall_onmap_page_present", "stall_onmap_dir")})
        return out

    def at_rest_watched(self, watch):
        """The engine's start, from the table of contents' first frame on screen
        until the reader is at rest; then the search opened (Ctrl+F)."""
        measures, program, recording = self.startup("talmeno", self.reader, True, env=watch.env())
        try:
            painted = program.started + measures["on_screen_ms"] * 1e6
            program.wait_idle(1.0, 6.0)
            rested = time.monotonic_ns()
            out = {"stall_start_ms": watch.longest(painted, rested), "stall_start_rest_ms": ms(rested - painted)}
            # The window made active by a press on the empty header row, with
            # the focus on the first entry, where Ctrl+F opens the search.
            self.click(recording.window, HEADER_SPACE, "activate", quiet=300, keep="last")
            search = self.grab(["--window", str(recording.window), "--key", SEARCH_OPEN, "--caret", "--quiet", "500",
                                "--max", "5000", "--keep", "none"], "stall-search")[0]
            if search.press is not None:
                shown = [f for f in search.frames[1:] if not f.caret]
                out["stall_search_ms"] = watch.longest(search.press, (shown[-1].t if shown else search.press) + 1)
                out["stall_search_shown_ms"] = ms(shown[-1].t - search.press) if shown else None
            return out
        finally:
            program.stop()
