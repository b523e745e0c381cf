"""The web engine's floor (bench/bareview.cpp): the longest stall of its event
loop as the engine starts after the window's first paint, watched from inside
as the reader's (measure/loopwatch.py), and Back between chapter 1 and the
page its "next chapter" link leads to, measured as in Chromium's window."""

import os

from measure.config import PARK, TOOLS, ms
from measure.images import next_link, page_present, similar
from measure.loopwatch import LoopWatch
from measure.processes import Program


class FloorRuns:
    def engine_floor(self):
        watch = LoopWatch(os.path.join(self.work, f"floor-{self.counter:04d}.loop"))
        env = self.launch_env(True, extra=watch.env())
        argv = [os.path.join(TOOLS, "bare_view"), self.site.url("/Talm1.html")]
        log = os.path.join(self.work, f"bare_view-{self.counter:04d}.log")

        def launch():
            return Program("bare_view", argv, env, log)

        recording, program = self.grab(
            ["--next-window", "--pointer", PARK, "--quiet", "1500", "--max", "30000", "--map-timeout", "30000",
             "--keep", "all"], "bare-view", launch=launch)
        try:
            if recording.mapped is None or len(recording.frames) < 2:
                raise RuntimeError("bare_view: no window appeared")
            last = recording.last.image()
            if not page_present(last):
                raise RuntimeError("bare_view: chapter 1 is not on screen")
            # From the window's first paint, as it says, until the page is painted.
            program.wait_idle(1.0, 6.0)
            with open(log) as f:
                painted = next((int(line.split()[1]) for line in f if line.startswith("painted ")), None)
            if painted is None:
                raise RuntimeError("bare_view: it did not say when it painted")
            m = {"floor_stall_start_ms": watch.longest(painted, recording.last.t + 1),
                 "floor_page_ms": ms(recording.last.t - program.started), "floor_dir": recording.dir}
            at = next_link(last, topmost=True)
            if at is None:
                raise RuntimeError("bare_view: no link in chapter 1")
            click = self.click(recording.window, at, "bare-view-link", quiet=800, max_ms=5000, keep="last",
                               settle=20, need_change=True)
            target = click.last.image()
            if len(click.frames) >= 2 and page_present(target) and not similar(target, last):
                m["floor_link_ms"] = ms(click.last.t - click.press)
                measured, _ = self.back(recording.window, "floor_back_link", last, 0)
                m.update(measured)
            return m
        finally:
            program.stop()
