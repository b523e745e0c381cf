"""Back (Alt+Left) in the chapter view."""

import shutil

from measure.config import BACK_KEY, BACK_QUIET, HEADER, MARGIN, REST, TOC_HEADER, entry_centre, ms
from measure.images import next_link, page_present, similar


class BackRuns:
    """Back to the previous chapter and to the page before a link."""

    def settle_pointer(self, window):
        """Moves the pointer onto the page's left margin and waits until the window is still."""
        x, y = MARGIN
        recording = self.grab(["--window", str(window), "--sweep", f"{x},{y},{y},1,0", "--quiet", "300",
                               "--max", "3000", "--keep", "none"], "margin")[0]
        shutil.rmtree(recording.dir, ignore_errors=True)

    def back(self, window, label, previous, top):
        """Presses Back (Alt+Left) with the pointer on the page's margin: the
        time to the last frame before the window stays still, if that frame
        shows the previous page as it was (previous: a picture of it)."""
        self.settle_pointer(window)
        recording = self.click(window, None, label, quiet=BACK_QUIET, max_ms=10000, keep="last",
                               how=["--key", BACK_KEY], need_change=True)
        final = recording.last.image()
        shows = len(recording.frames) >= 2 and page_present(final, top) and similar(final, previous)
        return {f"{label}_ms": ms(recording.last.t - recording.press) if shows else None,
                f"{label}_shows_previous": shows, f"{label}_frames": len(recording.frames),
                f"{label}_dir": recording.dir}, final

    def reader_back(self, window):
        """Back (Alt+Left) in the chapter view: from chapter 2's page to chapter
        1's, opened just before it; then, in chapter 1, from the page its
        "next chapter" link leads to (chapter 2's) back to chapter 1's, as in
        Chromium's window (Bench.chromium_run)."""
        out = {}
        first = self.click(window, entry_centre(0), "back-chapter1", quiet=800, max_ms=15000, keep="last", how=REST)
        chapter1 = first.last.image()
        if not page_present(chapter1, HEADER):
            raise RuntimeError("talmeno: chapter 1 is not on screen")
        self.click(window, TOC_HEADER, "toc", quiet=300, keep="last")
        second = self.click(window, entry_centre(0), "back-chapter2", quiet=800, max_ms=15000, keep="last", how=REST)
        if not page_present(second.last.image(), HEADER):
            raise RuntimeError("talmeno: chapter 2 is not on screen")
        measured, page = self.back(window, "back_chapter", chapter1, HEADER)
        out.update(measured)
        if not measured["back_chapter_shows_previous"]:
            return out
        at = next_link(page, HEADER, topmost=True)
        if at is None:
            raise RuntimeError("talmeno: no link in chapter 1")
        link = self.click(window, at, "back-link", quiet=800, max_ms=5000, keep="last", settle=20, need_change=True)
        target = link.last.image()
        out["back_link_followed"] = page_present(target, HEADER) and not similar(target, page)
        if out["back_link_followed"]:
            out.update(self.back(window, "back_link", page, HEADER)[0])
        return out
