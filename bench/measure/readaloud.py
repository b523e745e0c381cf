"""Reading aloud the heaviest chapter (Ctrl+Shift+U) through the benchmark's
own speech service (measure/speech.py), timed from the service's side of
the connection: when each sentence is asked to be spoken and when the
service tells its end. The event loop is watched from inside
(measure/loopwatch.py) and the reader's memory read while it reads."""

import os
import statistics
import time

from measure.config import HEAVY_CHAPTER, HEADER, REST, SCAN_SAMPLE_S, entry_centre, ms
from measure.images import page_present
from measure.loopwatch import LoopWatch
from measure.processes import outside_qt_mappers
from measure.speech import SENTENCE_S, SpeechService

READ_KEY = "Control_L+Shift_L+u"
STOP_KEY = "Escape"
PAGE_KEY, HOME_KEY = "Page_Down", "Home"
LOOK_PAGES = 40  # Page Down presses that reach the heaviest chapter's end
READ_LIMIT_S = 180  # the longest a chapter's reading is followed
# The reading is over once no sentence has been asked for this long after an end.
OVER_S = 2.0
# The footprint (costly to read) is read at these times after the key, and at the end.
FOOTPRINT_AT_S = (3.0, 10.0)
FIRST_GOAL, NEXT_GOAL, MEMORY_GOAL = 150, 50, 10  # ms, ms, MiB


class ReadAloudRuns:
    def reader_readaloud(self):
        service = SpeechService()
        try:
            watch = LoopWatch(os.path.join(self.work, f"read-{self.counter:04d}.loop"))
            return self.at_rest(lambda program, window: self.readaloud_rows(program, window, service, watch),
                                env=dict(watch.env(), **service.env()))
        finally:
            service.stop()

    def readaloud_rows(self, program, window, service, watch):
        chapter = self.click(window, entry_centre(HEAVY_CHAPTER - 1), "read-chapter", quiet=1500, max_ms=15000,
                             keep="last", how=REST)
        if not page_present(chapter.last.image(), HEADER):
            raise RuntimeError(f"talmeno: chapter {HEAVY_CHAPTER} is not on screen")
        program.wait_idle(1.0, 6.0)
        out = {"read_pss_chapter": program.sample()[0], "read_footprint_chapter": program.footprint(),
               "read_sharers_chapter": outside_qt_mappers(set(program.tree()))}
        # The chapter looked through once, page by page, and back to its top:
        # its pictures decoded and its tiles drawn, as the reading's scrolling
        # will have them.
        for key, name in [(PAGE_KEY, "read-look")] * LOOK_PAGES + [(HOME_KEY, "read-home")]:
            self.grab(["--window", str(window), "--key", key, "--quiet", "100", "--max", "2000", "--keep", "none"],
                      name)
        program.wait_idle(1.0, 6.0)
        out["read_footprint_scrolled"] = program.footprint()
        out.update({f"read_footprint_{kind}_scrolled": kib for kind, kib in program.footprint_by_kind().items()})
        key = self.grab(["--window", str(window), "--key", READ_KEY, "--quiet", "50", "--max", "500",
                         "--keep", "none"], "read-key")[0].press
        if key is None:
            raise RuntimeError("read aloud: the key was not pressed")
        most = 0
        footprints = []
        begun = time.monotonic()
        while time.monotonic() < begun + READ_LIMIT_S:
            begin = time.monotonic()
            most = max(most, program.sample()[0])
            if len(footprints) < len(FOOTPRINT_AT_S) and begin - begun >= FOOTPRINT_AT_S[len(footprints)]:
                footprints.append(program.footprint())
            events = service.since(key)
            if events and events[-1][1] == "end" and time.monotonic_ns() - events[-1][0] > OVER_S * 1e9:
                break
            time.sleep(max(0.0, SCAN_SAMPLE_S - (time.monotonic() - begin)))
        footprints.append(program.footprint())
        # Where it grew: the same split at the reading's end.
        out.update({f"read_footprint_{kind}_end": kib for kind, kib in program.footprint_by_kind().items()})
        out.update(read_pss_max=most, read_footprint_max=max(footprints),
                   read_sharers_after=outside_qt_mappers(set(program.tree())))
        self.grab(["--window", str(window), "--key", STOP_KEY, "--quiet", "50", "--max", "500", "--keep", "none"],
                  "read-stop")
        out.update(reading_figures(service.since(key), key))
        if out.get("read_last_end_ns"):
            out["read_stall_ms"] = watch.longest(key, out.pop("read_last_end_ns"))
        return out


def reading_figures(events, key):
    """From the key to the first sentence asked for; from each sentence's end
    to the next one's request."""
    speaks = [t for t, kind, _ in events if kind == "speak"]
    ends = [t for t, kind, _ in events if kind == "end"]
    out = {"read_sentences": len(speaks), "read_sentence_s": SENTENCE_S}
    if not speaks:
        return out
    out["read_first_ms"] = ms(speaks[0] - key)
    # Each later request against the last end before it.
    gaps = [ms(t - max(e for e in ends if e < t)) for t in speaks[1:] if any(e < t for e in ends)]
    if gaps:
        out.update(read_next_ms=statistics.median(gaps), read_next_max_ms=max(gaps))
    if ends:
        out["read_last_end_ns"] = ends[-1]
        out["read_ms"] = ms(ends[-1] - key)
    return out
