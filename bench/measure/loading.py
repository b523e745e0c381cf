"""The chapter view's loading line: on a page the site takes SLOW_MS to
answer, chosen as a reader chooses it, and on such a page loaded ahead."""

from measure.config import HEADER, REST, TOC_HEADER, entry_centre, ms
from measure.images import page_present

# The site holds these chapters' pages back this long: the one chosen after
# the usual 200 ms rest, then the one rested on until it was loaded ahead.
SLOW_CHAPTER, AHEAD_CHAPTER = 3, 4
SLOW_MS = 2000
AHEAD_REST = 3000  # ms on the entry before the click: the page loaded ahead by then
LINE_SHOWN_GOAL = 350  # ms after the press
# The line: the view's top rows, filled in the highlight colour as far as
# the load has come (5 % at least, 16 px of the 320).
LINE_COLOUR = bytes((48, 140, 198))
LINE_PIXELS = 12


def line_shown(image):
    """Whether the loading line is in the frame: a run of its colour along the view's top edge."""
    return LINE_COLOUR * LINE_PIXELS in image.row(HEADER + 1)


class LoadingRuns:
    """A fresh reader at rest: the slow chapter with a 200 ms rest, then the
    next slow one after a rest long enough for its page to load ahead."""

    def reader_loading(self):
        self.site.delay({f"/Talm{n}.html": SLOW_MS for n in (SLOW_CHAPTER, AHEAD_CHAPTER)})
        try:
            return self.at_rest(self.loading_rows)
        finally:
            self.site.delay({})

    def loading_rows(self, program, window):
        out = {}
        # Chapter 3 is the third entry, and then chapter 4 in its place.
        for label, chapter, how in (("loading", SLOW_CHAPTER, REST),
                                    ("loading_ahead", AHEAD_CHAPTER, ["--rest", str(AHEAD_REST)])):
            mark = self.site.log_mark()
            recording = self.click(window, entry_centre(SLOW_CHAPTER - 1), label.replace("_", "-"), quiet=1500,
                                   max_ms=12000, how=how + ["--min", str(SLOW_MS + 1500)])
            out.update(self.loading_figures(label, recording, f"/Talm{chapter}.html", mark))
            self.click(window, TOC_HEADER, "toc", quiet=300, keep="last")
        return out

    def loading_figures(self, label, recording, path, mark):
        """When the line showed and went after the press, against the page's
        answer from the site and the frames that show the page."""
        press = recording.press
        shown = [f for f in recording.frames if line_shown(f.image())]
        out = {f"{label}_line_frames": len(shown), f"{label}_dir": recording.dir,
               f"{label}_page_present": page_present(recording.last.image(), HEADER),
               f"{label}_requested": path in self.site.pages_requested(mark)}
        answered = self.site.answered(path)
        if answered:
            out[f"{label}_answered_ms"] = ms(answered[-1] - press)
        if not shown:
            return out
        out[f"{label}_line_shown_ms"] = ms(shown[0].t - press)
        after = [f for f in recording.frames if f.t > shown[-1].t]
        if after:
            gone = after[0]
            out[f"{label}_line_gone_ms"] = ms(gone.t - press)
            # Frames with the page painted (its links) and the line still over it.
            out[f"{label}_page_frames_with_line"] = sum(1 for f in shown if page_present(f.image(), HEADER))
            ends = [t for _, t in self.site.answers() if press < t <= gone.t]
            if ends:
                out[f"{label}_gone_after_answers_ms"] = ms(gone.t - max(ends))
        return out
