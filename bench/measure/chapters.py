"""Choosing chapters in the reader, one reader after another."""

import os
import shutil
import statistics
import time

from measure.config import (
    BACK_AFTER, CHAPTERS, DOUBLE_CLICK, HEADER, HEADER_SPACE, HEAVY_CHAPTER, KEYBOARD, NO_REST, PARK, REST,
    TOC_HEADER, SELF_MADE, ZOOM_IN, ZOOM_RESET, ZOOM_STEPS, entry_centre, ms)
from measure.images import entry_painted, next_link, page_present, similar
from measure.processes import Program
from measure.slide import analyse_slide


class ChapterRuns:
    """The reader's chapters, chosen in each way (see config.CHOICES)."""

    def reader_run(self, run, long_run):
        """One reader, chapter after chapter: the first (cold) and two later ones
        chosen with the pointer resting on them, one by keyboard, one with no
        rest, one as soon as the table of contents is back, one by a double
        click; then two more at 125 % (the zoom set back to 100 % after them);
        then, in the long run, the rest and the links."""
        m = {}
        measures, program, recording = self.startup("talmeno", self.reader, True)
        window = recording.window
        m.update({"startup_" + k: v for k, v in measures.items()})
        try:
            if not entry_painted(recording.last.image()):
                raise RuntimeError("talmeno: the table of contents is not on screen")
            # Cold engine, idle window: at least a second after the table of
            # contents showed, and the process tree at rest.
            m["idle_wait_s"] = program.wait_idle(1.0, 6.0)
            m.update(program.memory("idle"))

            cold = self.reader_chapter(window, 0, "cold", quiet=1500, how=REST)  # chapter 1
            page = cold.pop("final")
            m.update(cold)
            time.sleep(0.5)
            m.update(program.memory("first"))
            opened = 1

            # Later chapters: back to the table of contents, then an entry.
            def later(label, slot, how, before, quiet=800, back=True):
                nonlocal opened
                if back:
                    self.click(window, TOC_HEADER, "toc", quiet=300, keep="last")
                out = self.reader_chapter(window, slot, label, quiet=quiet, before=before, how=how)
                final = out.pop("final")
                m.update(out)
                opened += 1
                return final

            page = later("later", 0, REST, page)  # chapter 2
            # The heaviest, from its place once chapters 1 and 2 are gone.
            page = later("heavy", HEAVY_CHAPTER - 3, REST, page)
            # The header press leaves the focus on the top entry (chapter 3);
            # Tab moves it to the next (chapter 4), Enter 300 ms later.
            page = later("kblater", 1, KEYBOARD, page)
            page = later("norest", 0, NO_REST, page)  # chapter 3
            # Chapter 5 with no rest; once it is on screen (the window still
            # for BACK_AFTER ms), back to the table of contents and chapter 6.
            page = later("lead", 0, NO_REST, page, quiet=BACK_AFTER)
            page = later("tocfast", 0, ["--pre-click", f"{TOC_HEADER[0]},{TOC_HEADER[1]}", "--on-change"], page,
                         back=False)
            page = later("double", 0, DOUBLE_CLICK, page)  # chapter 7

            # Zoomed to 125 % in the chapter view, then chapters 8 and 9 chosen
            # as chapter 2 was; back to 100 % after them.
            page = self.zoom(window, [ZOOM_IN] * ZOOM_STEPS, page, "zoom")
            m["zoom_changed"] = page is not None
            if page is not None:
                page = later("zoomfirst", 0, REST, page)
                page = later("zoomlater", 0, REST, page)
                m["zoom_reset"] = self.zoom(window, [ZOOM_RESET], page, "zoom-reset") is not None

            if long_run:
                m.update(self.reader_long(program, window, opened))
        finally:
            program.stop()
        return m

    def zoom(self, window, keys, before, label):
        """Presses the zoom keys in the chapter view and waits until the level
        shown over the page has gone (1 s) and the window is still. The page
        then, or None if the keys changed nothing."""
        recording = self.grab(["--window", str(window), "--keys", ",".join(keys), "--quiet", "300", "--min", "1500",
                               "--max", "6000", "--keep", "last"], label)[0]
        final = recording.last.image()
        shutil.rmtree(recording.dir, ignore_errors=True)
        return None if similar(final, before, rows=1.0) else final

    def reader_chapter(self, window, slot, label, quiet, before=None, how=None):
        """Chooses the entry in the given slot (how: framegrab's options for the
        press, see click()) and measures the slide and the page."""
        keyboard = how is not None and "--key" in how
        recording = self.click(window, None if keyboard else entry_centre(slot), "chapter-" + label, quiet=quiet,
                               max_ms=15000, how=how)
        final = recording.last.image()
        out = {}
        present = page_present(final, HEADER)
        out[label + "_page_present"] = present
        out[label + "_ms"] = ms(recording.last.t - recording.press) if present else None
        slide = analyse_slide(recording, slot, before, hidden_mid_slide=recording.press2 is not None)
        for k, v in slide.items():
            out[f"{label}_slide_{k}"] = v
        # How the press came: the pointer's rest on the entry, the focus's
        # time on it, the second click, the press after the header's.
        if recording.arrive is not None:
            out[label + "_rest_ms"] = ms(recording.press - recording.arrive)
        if recording.keys is not None:
            out[label + "_focus_ms"] = ms(recording.press - recording.keys)
        if recording.release is not None:
            out[label + "_hold_ms"] = ms(recording.release - recording.press)
        if recording.press2 is not None:
            out[label + "_second_click_ms"] = ms(recording.press2 - recording.press)
        if recording.pre:
            out[label + "_after_header_ms"] = ms(recording.press - recording.pre[-1])
            # The press landed on the table of contents: its entries, not a page.
            out[label + "_on_contents"] = not page_present(recording.frames[0].image(), HEADER)
        out[label + "_dir"] = recording.dir
        out[label + "_press_ns"] = recording.press
        out["final"] = final
        return out

    def reader_fresh(self, kind):
        """A reader of its own for one first chapter: kind "kbcold" (Enter on the
        second entry, focused by Tab 300 ms before, after a press on the empty
        header row has made the window active), "norestcold" (a click with no
        rest on the first entry), "onmap" (a click on the first entry the moment
        the window shows its table of contents), "requests" (the pages asked
        for while the pointer sweeps the entries and rests on one; no click),
        "back" (Back to the previous chapter and to the page before a link),
        "scan" (the pointer resting on entry after entry for 40 s), "search"
        (the textbook's search, in two readers: see reader_search) or "floor"
        (no reader: the web engine by itself, measure/floor.py); or one of
        the kinds that make their readers themselves (config.SELF_MADE: the
        loading line, light or dark, printing, reading aloud, the rests
        before a person's click, the event loop's stalls)."""
        if kind == "onmap":
            return self.reader_on_map()
        if kind == "search":
            return self.reader_search()
        if kind == "floor":
            return self.engine_floor()
        if kind in SELF_MADE:
            return getattr(self, "reader_" + kind)()
        measures, program, recording = self.startup("talmeno", self.reader, True)
        window = recording.window
        m = {}
        try:
            if not entry_painted(recording.last.image()):
                raise RuntimeError("talmeno: the table of contents is not on screen")
            program.wait_idle(1.0, 6.0)
            if kind == "kbcold":
                self.click(window, HEADER_SPACE, "activate", quiet=300, keep="last")
                out = self.reader_chapter(window, 1, kind, quiet=1500, how=KEYBOARD)
            elif kind == "norestcold":
                out = self.reader_chapter(window, 0, kind, quiet=1500, how=NO_REST)
            elif kind == "back":
                return self.reader_back(window)
            elif kind == "scan":
                return self.reader_scan(program, window)
            else:
                return self.reader_requests(window)
            out.pop("final")
            m.update(out)
        finally:
            program.stop()
        return m

    def reader_on_map(self, label="onmap", env=None):
        """A click on the first entry the moment the window shows its table of
        contents: the engine is still starting then. env: more for the reader's
        environment (figures under label, and its "_end_ns" for a watch)."""
        env = self.launch_env(True, reader=True, extra=env)
        log_path = os.path.join(self.work, "talmeno.log")
        at = entry_centre(0)
        recording, program = self.grab(
            ["--next-window", "--pointer", PARK, "--click", f"{at[0]},{at[1]}", "--click-on-map", "--quiet", "1500",
             "--max", "20000", "--map-timeout", "30000", "--keep", "all"],
            "talmeno-onmap", launch=lambda: Program("talmeno", [self.reader], env, log_path))
        try:
            if recording.press is None:
                raise RuntimeError(f"talmeno: no click as the window appeared ({recording.reason})")
            if not entry_painted(recording.frames[0].image()):
                raise RuntimeError("talmeno: the click did not land on the table of contents")
            final = recording.last.image()
            present = page_present(final, HEADER)
            m = {f"{label}_page_present": present,
                 f"{label}_ms": ms(recording.last.t - recording.press) if present else None,
                 f"{label}_click_after_start_ms": ms(recording.press - program.started),
                 f"{label}_click_after_map_ms": ms(recording.press - recording.mapped),
                 f"{label}_press_ns": recording.press, f"{label}_end_ns": recording.last.t}
            for k, v in analyse_slide(recording, 0).items():
                m[f"{label}_slide_{k}"] = v
            m[f"{label}_dir"] = recording.dir
        finally:
            program.stop()
        return m

    def reader_long(self, program, window, opened):
        """Opens every remaining chapter, then follows links; memory after."""
        out = {"long_links_missed": 0}
        for _ in range(CHAPTERS - opened):
            self.click(window, TOC_HEADER, "toc", quiet=200, keep="none", settle=30)
            recording = self.click(window, entry_centre(0), "chapter", quiet=300, max_ms=10000, keep="last",
                                   settle=30, need_change=True)
        last = recording.last.image()
        followed = 0
        link_times = []
        for _ in range(self.args.links):
            at = next_link(last, HEADER)
            if at is None:
                break
            recording = self.click(window, at, "link", quiet=150, max_ms=5000, keep="last", settle=20,
                                   need_change=True)
            image = recording.last.image()
            if len(recording.frames) >= 2 and page_present(image, HEADER):
                link_times.append(ms(recording.last.t - recording.press))
            if len(recording.frames) < 2 or not page_present(image, HEADER):
                out["long_links_missed"] += 1
                time.sleep(0.3)
                recording = self.grab(["--window", str(window), "--quiet", "200", "--max", "3000",
                                       "--keep", "last"], "link-wait")[0]
                image = recording.last.image()
            else:
                followed += 1
            last = image
            shutil.rmtree(recording.dir, ignore_errors=True)
        out["long_links_followed"] = followed
        out["link_ms"] = statistics.median(link_times) if link_times else None
        program.wait_idle(0.5, 5.0)
        out.update(program.memory("long"))
        return out
