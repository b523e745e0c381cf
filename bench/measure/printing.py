"""Printing the heaviest chapter to a PDF file as a reader does: Ctrl+P, the
preview's Print button, Enter in Qt's print dialog (its printer "Print to
File (PDF)", the file in the reader's home, as Qt suggests it). The event
loop is watched from inside (measure/loopwatch.py) while the preview and the
file are made."""

import glob
import os
import tempfile
import time

from measure.config import HEAVY_CHAPTER, HEADER, REST, entry_centre, ms
from measure.images import page_present
from measure.loopwatch import LoopWatch

PRINT_KEY = "Control_L+p"
FILE_LIMIT_S = 60  # the longest wait for the file
TOOLBAR_ROWS = range(6, 32)  # where the preview's toolbar has its buttons' icons
ICON = 24  # px, the toolbar's icons


def print_button(image):
    """Where to click the preview's Print button, the toolbar's last: left of
    the right-most column of icon pixels in the toolbar; None if none."""
    ground = image.row(2)[3 * (image.width - 2):3 * (image.width - 1)]
    for x in range(image.width - 1, image.width // 2, -1):
        pixel = slice(3 * x, 3 * x + 3)
        if any(max(abs(a - b) for a, b in zip(image.row(y)[pixel], ground)) > 60 for y in TOOLBAR_ROWS):
            return x - ICON // 2 + 1, (TOOLBAR_ROWS.start + TOOLBAR_ROWS.stop) // 2
    return None


def finished_pdf(folder):
    """The PDF file in folder once it is whole (it ends in %%EOF), or None."""
    for path in glob.glob(os.path.join(folder, "*.pdf")):
        try:
            with open(path, "rb") as f:
                f.seek(max(0, os.path.getsize(path) - 16))
                if b"%%EOF" in f.read():
                    return path
        except OSError:
            pass
    return None


class PrintRuns:
    def reader_print(self):
        """In a fresh reader with a home of its own (where the file goes)."""
        home = tempfile.mkdtemp(prefix="print-", dir=self.work)
        watch = LoopWatch(home + ".loop")
        return self.at_rest(lambda program, window: self.print_rows(window, home, watch),
                            env=dict(watch.env(), HOME=home), cwd=home)

    def print_rows(self, window, home, watch):
        chapter = self.click(window, entry_centre(HEAVY_CHAPTER - 1), "print-chapter", quiet=1500, max_ms=15000,
                             keep="last", how=REST)
        if not page_present(chapter.last.image(), HEADER):
            raise RuntimeError(f"talmeno: chapter {HEAVY_CHAPTER} is not on screen")
        out = {}
        # Ctrl+P: the preview dialog comes, its pages drawn.
        preview, key = self.in_next_window(["--window", str(window), "--key", PRINT_KEY], "print-preview", 1500)
        out.update(print_preview_ms=ms(preview.mapped - key), print_preview_painted_ms=ms(preview.last.t - key),
                   print_preview_stall_ms=watch.longest(key, preview.last.t), print_preview_dir=preview.dir)
        at = print_button(preview.last.image())
        if at is None:
            raise RuntimeError("the print preview shows no Print button")
        # Its Print button: Qt's print dialog (smaller than a main window).
        dialog, _ = self.in_next_window(["--window", str(preview.window), "--click", f"{at[0]},{at[1]}",
                                         "--settle", "100"], "print-dialog", 500, ["--min-size", "100,100"])
        # Enter: the dialog's Print; the file is written while the preview
        # dialog waits, and it closes once the file is done.
        enter = self.grab(["--window", str(dialog.window), "--key", "Return", "--quiet", "50", "--max", "1000",
                           "--keep", "none"], "print-enter")[0]
        if enter.press is None:
            raise RuntimeError(f"print dialog: Enter was not pressed ({enter.reason})")
        deadline = time.monotonic() + FILE_LIMIT_S
        path = finished_pdf(home)
        while path is None and time.monotonic() < deadline:
            time.sleep(0.002)
            path = finished_pdf(home)
        if path is None:
            out["print_file_missing"] = True
            return out
        done = time.monotonic_ns()
        out.update(print_file_ms=ms(done - enter.press), print_file_kib=os.path.getsize(path) / 1024,
                   print_stall_ms=watch.longest(enter.press, done))
        return out

    def in_next_window(self, action, label, quiet, window_options=()):
        """Records the next window to appear while framegrab makes the action
        (its options) in another; returns that recording and the action's press."""
        pressed = {}

        def act():
            recording = self.grab(action + ["--quiet", "50", "--max", "500", "--keep", "none"], label + "-press")[0]
            pressed["t"] = recording.press

        recording, _ = self.grab(["--next-window", *window_options, "--quiet", str(quiet), "--max", "20000",
                                  "--map-timeout", "15000", "--keep", "last"], label, launch=act)
        if recording.mapped is None or pressed.get("t") is None or not recording.frames:
            raise RuntimeError(f"{label}: no window came ({recording.reason})")
        return recording, pressed["t"]
