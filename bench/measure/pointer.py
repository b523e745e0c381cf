"""The pages the site is asked for while the pointer moves over the entries."""

import statistics
import time

from measure.config import (
    CHAPTERS, ENTRY, HEADER_SPACE, JITTER_EVERY, REST, REST_ON_ENTRY_S, SCAN_IDLE_S, SCAN_REST, SCAN_S,
    SCAN_SAMPLE_S, SCAN_STEPS, SCAN_STEP_MS, SWEEP, SWEEP_AFTER_S, entry_centre, ms)
from measure.processes import outside_qt_mappers


class PointerRuns:
    """Sweeps, rests and slow scans over the table of contents, with no click."""

    def reader_requests(self, window):
        """The pages the site is asked for while the pointer sweeps down the
        table of contents, and while it rests on one entry."""
        x, y0, y1, step, every = SWEEP
        mark = self.site.log_mark()
        recording = self.grab(["--window", str(window), "--sweep", f"{x},{y0},{y1},{step},{every}",
                               "--quiet", "300", "--max", "5000", "--keep", "none"], "sweep")[0]
        if recording.sweep is None:
            raise RuntimeError(f"the sweep was not made ({recording.reason})")
        time.sleep(max(0.0, SWEEP_AFTER_S - ms(time.monotonic_ns() - recording.sweep[1]) / 1000))
        swept = self.site.pages_requested(mark)
        sweep_ms = ms(recording.sweep[1] - recording.sweep[0])
        mark = self.site.log_mark()
        rest_at = entry_centre(4)
        recording = self.grab(["--window", str(window), "--jitter",
                               f"{rest_at[0]},{rest_at[1]},{int(REST_ON_ENTRY_S * 1000)},{JITTER_EVERY}",
                               "--quiet", "100", "--max", "2000", "--keep", "none"], "rest",
                              timeout=REST_ON_ENTRY_S + 60)[0]
        if recording.jitter is None:
            raise RuntimeError(f"the rest was not made ({recording.reason})")
        rested = self.site.pages_requested(mark)
        return {"requests_sweep": len(swept), "requests_sweep_pages": swept,
                "requests_sweep_ms": sweep_ms,
                "requests_rest": len(rested), "requests_rest_pages": rested,
                "requests_rest_moves": recording.jitter[2]}

    def reader_scan(self, program, window):
        """The pointer resting SCAN_REST ms on each entry in turn, down the
        column and back up, for SCAN_S s, no click: the pages asked of the
        site, the renderers and PSS sampled while it runs, the PSS before it
        and SCAN_IDLE_S after it; then chapter 1 opened, for its PSS in the
        same reader. At its end the pointer leaves the column for the empty
        header row, so as not to rest on the last entry."""
        x, y0 = entry_centre(0)
        y1 = entry_centre(CHAPTERS - 1)[1]
        out = {}
        pss, renderers = program.sample()
        out.update(scan_pss_start=pss, scan_renderers_start=renderers, scan_footprint_start=program.footprint(),
                   scan_sharers_start=outside_qt_mappers(set(program.tree())))
        samples = []  # (t ns, PSS KiB, renderers, pages asked so far, ms the reading took)
        mark = self.site.log_mark()

        def sample():
            begin = time.monotonic_ns()
            pss, renderers = program.sample()
            samples.append((begin, pss, renderers, len(self.site.pages_requested(mark)),
                            ms(time.monotonic_ns() - begin)))

        recording = self.grab(["--window", str(window), "--scan",
                               f"{x},{y0},{y1},{ENTRY},{SCAN_REST},{SCAN_S * 1000},{SCAN_STEPS},{SCAN_STEP_MS}",
                               "--leave", f"{HEADER_SPACE[0]},{HEADER_SPACE[1]}",
                               "--quiet", "100", "--max", "1000", "--keep", "none"], "scan",
                              timeout=SCAN_S + 60, during=sample, every=SCAN_SAMPLE_S)[0]
        if recording.scan is None or recording.leave is None:
            raise RuntimeError(f"the scan was not made ({recording.reason})")
        ended = recording.leave
        time.sleep(max(0.0, SWEEP_AFTER_S - ms(time.monotonic_ns() - ended) / 1000))
        pages = self.site.pages_requested(mark)
        # The samples taken during the scan (ms after its first motion).
        samples = [(ms(t - recording.scan[0]), *rest) for t, *rest in samples if recording.scan[0] <= t <= ended]
        out.update(scan_requests=len(pages), scan_requests_pages=pages, scan_rests=recording.scan[2],
                   scan_ms=ms(recording.scan[1] - recording.scan[0]), scan_samples=len(samples),
                   scan_pss_max=max(s[1] for s in samples) if samples else None,
                   scan_renderers_max=max(s[2] for s in samples) if samples else None,
                   scan_sample_ms=statistics.median(s[4] for s in samples) if samples else None,
                   scan_points=samples)
        time.sleep(max(0.0, SCAN_IDLE_S - ms(time.monotonic_ns() - ended) / 1000))
        pss, renderers = program.sample()
        out.update(scan_pss_after=pss, scan_renderers_after=renderers, scan_footprint_after=program.footprint(),
                   scan_sharers_after=outside_qt_mappers(set(program.tree())))
        chapter = self.click(window, entry_centre(0), "scan-chapter", quiet=800, max_ms=15000, keep="none", how=REST)
        if chapter.press is not None:
            time.sleep(0.5)
            out.update(scan_pss_chapter=program.sample()[0], scan_footprint_chapter=program.footprint())
        return out
