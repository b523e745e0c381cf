"""A person's click after a rest on the entry: the pointer rests 0 to 400 ms
on the entry, then the button is held HOLD ms as a hand holds it, at 100 %
and at 125 %. Times run from the release, when the reader acts on the click."""

from measure.config import REST, TOC_HEADER, ZOOM_IN, ZOOM_LEVEL, ZOOM_STEPS, entry_centre

RESTS = [0, 60, 100, 150, 250, 400]  # ms on the entry before the press
HOLD = 100  # ms between the press and the release
ZOOMS = [100, ZOOM_LEVEL]


def rest_how(rest):
    """framegrab's options for a person's click after that rest."""
    return (["--no-rest"] if rest == 0 else ["--rest", str(rest)]) + ["--hold", str(HOLD)]


class RestRuns:
    rests_done = 0  # readers made so far, for the order of the rests

    def reader_rests(self):
        """Per zoom, a fresh reader: chapter 1 opened (not counted), zoomed,
        then chapters 2–7, one for each rest, the rests in an order turned by
        one each run, so that each rest falls on other chapters."""
        turn = self.rests_done % len(RESTS)
        self.rests_done += 1
        order = RESTS[turn:] + RESTS[:turn]
        out = {}
        for zoom in ZOOMS:
            out.update(self.at_rest(lambda program, window: self.rest_rows(window, order, zoom)))
        return out

    def rest_rows(self, window, order, zoom):
        first = self.click(window, entry_centre(0), "rests-first", quiet=800, max_ms=15000, keep="last", how=REST)
        page = first.last.image()
        if zoom != 100:
            page = self.zoom(window, [ZOOM_IN] * ZOOM_STEPS, page, "zoom")
            if page is None:
                raise RuntimeError("the zoom keys changed nothing")
        out = {}
        for chapter, rest in enumerate(order, start=2):
            self.click(window, TOC_HEADER, "toc", quiet=300, keep="last")
            label = f"rest{zoom}_{rest}"
            measured = self.reader_chapter(window, 0, label, quiet=800, before=page, how=rest_how(rest))
            page = measured.pop("final")
            measured[label + "_chapter"] = chapter
            hold = measured.get(label + "_hold_ms")
            # From the release: the page first seen in the slide, painted with it over.
            for key in ("_slide_page_visible_ms", "_ms"):
                value = measured.get(label + key)
                measured[label + key.replace("_ms", "_after_release_ms")] = (
                    None if value is None or hold is None else value - hold)
            out.update(measured)
        return out
