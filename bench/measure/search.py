"""The textbook's search: terms typed key by key, their places, Enter on one."""

import time

from measure.config import (
    HEADER, HEADER_SPACE, REST, SCAN_SAMPLE_S, SEARCH_IDLE_S, SEARCH_OPEN, SEARCH_QUIET, SEARCH_TERM, SECOND_TERM,
    SELECT_ALL, TOC_HEADER, TYPING_EVERY, entry_centre, ms)
from measure.images import find_bar_top, list_pixels, match_highlighted, page_present, places_listed
from measure.processes import outside_qt_mappers
from measure.slide import analyse_slide


class SearchRuns:
    """The textbook's search in fresh readers at rest."""

    def type_term(self, window, keys, label, quiet, max_ms=15000, keep="all", during=None):
        """Presses keys (framegrab's names) one every TYPING_EVERY ms, the last
        one's press being time zero, and records until the window, but for a
        caret blinking, has been still for quiet ms."""
        options = ["--window", str(window), "--keys", ",".join(keys[:-1]), "--keys-every", str(TYPING_EVERY),
                   "--rest", str(TYPING_EVERY), "--key", keys[-1], "--caret", "--quiet", str(quiet),
                   "--max", str(max_ms), "--keep", keep]
        recording = self.grab(options, label, during=during, every=SCAN_SAMPLE_S)[0]
        if recording.press is None:
            raise RuntimeError(f"{label}: the keys were not pressed ({recording.reason})")
        return recording

    def reader_search(self):
        """The textbook's search. In a fresh reader at rest (no chapter read):
        Ctrl+F and SEARCH_TERM typed, the process tree sampled meanwhile and
        its memory read before and SEARCH_IDLE_S after; then SECOND_TERM typed
        over it (Ctrl+A) and Enter, which opens its first place. In a second
        fresh reader, with chapter 1 open and the table of contents back,
        SEARCH_TERM typed the same way: its page in sight beside the pages
        read."""
        out = self.at_rest(self.search_first)
        try:
            out.update(self.at_rest(self.search_beside_chapter))
        except RuntimeError as e:
            out["search_chapter_error"] = str(e)
        return out

    def search_sampled(self, program, window, label):
        """Ctrl+F and SEARCH_TERM typed, the process tree read every
        SCAN_SAMPLE_S meanwhile: the places listed, the pages asked of the
        site, the renderers and PSS at most."""
        samples = []  # (PSS KiB, renderers)
        mark = self.site.log_mark()

        def sample():
            samples.append(program.sample())

        recording = self.type_term(window, [SEARCH_OPEN] + list(SEARCH_TERM), label, SEARCH_QUIET, during=sample)
        pages = self.site.pages_requested(mark)
        out = {f"{label}_{k}": v for k, v in typed_search(recording).items()}
        out.update({f"{label}_requests": len(pages), f"{label}_samples": len(samples),
                    f"{label}_renderers_max": max((s[1] for s in samples), default=None),
                    f"{label}_pss_max": max((s[0] for s in samples), default=None),
                    f"{label}_dir": recording.dir, f"{label}_press_ns": recording.press})
        return out, recording

    def search_first(self, program, window):
        # A press on the empty header row makes the window active, with the
        # focus on the first entry, where Ctrl+F opens the search.
        self.click(window, HEADER_SPACE, "activate", quiet=300, keep="last")
        pss, renderers = program.sample()
        out = {"search_pss_start": pss, "search_renderers_start": renderers,
               "search_footprint_start": program.footprint(),
               "search_sharers_start": outside_qt_mappers(set(program.tree()))}
        measured, recording = self.search_sampled(program, window, "search")
        out.update(measured)
        time.sleep(max(0.0, SEARCH_IDLE_S - ms(time.monotonic_ns() - recording.press) / 1000))
        pss, renderers = program.sample()
        out.update(search_pss_after=pss, search_renderers_after=renderers,
                   search_footprint_after=program.footprint(),
                   search_sharers_after=outside_qt_mappers(set(program.tree())))
        # A second term over the first, every chapter read by now.
        recording = self.type_term(window, [SELECT_ALL] + list(SECOND_TERM), "search-second", 1000, max_ms=5000)
        out.update({f"search_second_{k}": v for k, v in typed_search(recording).items()})
        out["search_second_dir"] = recording.dir
        # Enter in the field: its first place opens, with the slide.
        recording = self.grab(["--window", str(window), "--key", "Return", "--caret", "--quiet", "1000",
                               "--max", "10000", "--keep", "all"], "search-place")[0]
        if recording.press is None:
            raise RuntimeError(f"search-place: Enter was not pressed ({recording.reason})")
        changes = [f for f in recording.frames[1:] if not f.caret]
        final = recording.last.image()
        shown = bool(changes) and recording.reason == "quiet" and match_highlighted(final)
        out.update(search_place_ms=ms(changes[-1].t - recording.press) if shown else None,
                   search_place_highlighted=match_highlighted(final), search_place_frames=len(changes),
                   search_place_dir=recording.dir)
        # The slide: the search's field rows (where the caret blinks) and the
        # list's bottom edge (its corner drawn anew once the focus has left
        # the list) left out, the page first seen where it lands, at its
        # match, judged above the find bar, whose field takes the focus frame
        # only as the slide ends.
        slide = analyse_slide(recording, 0, page_bottom=find_bar_top(final), skip_rows={final.height - 1})
        out.update({f"search_place_slide_{k}": v for k, v in slide.items()})
        return out

    def search_beside_chapter(self, program, window):
        chapter = self.click(window, entry_centre(0), "search-chapter1", quiet=800, max_ms=15000, keep="last",
                             how=REST)
        if not page_present(chapter.last.image(), HEADER):
            raise RuntimeError("talmeno: chapter 1 is not on screen")
        self.click(window, TOC_HEADER, "toc", quiet=300, keep="last")
        return self.search_sampled(program, window, "search_chapter")[0]


def typed_search(recording):
    """After the last key of a term typed into the search (ms): the first frame
    listing a place for it (a place shown, the list not as it was at the key)
    and the last change but the caret's, after which the window was still for
    the quiet time (None if it never was, or if no place is listed then)."""
    frames = recording.frames
    before = frames[0].image()
    had_places = places_listed(before)
    changes = [f for f in frames[1:] if not f.caret]
    first = None
    for f in changes:
        image = f.image()
        if places_listed(image) and (not had_places or list_pixels(image) != list_pixels(before)):
            first = ms(f.t - recording.press)
            break
    settled = bool(changes) and recording.reason == "quiet" and places_listed(frames[-1].image())
    return {"first_ms": first, "all_ms": ms(changes[-1].t - recording.press) if settled else None,
            "changes": len(changes)}
