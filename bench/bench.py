#!/usr/bin/env python3
"""Talmeno's benchmark, side by side with a bare Qt window and Chromium's app window.

Run through bench/run, which installs what is missing first. This script builds
the reader (build-bench/, Release) and the benchmark's own programs
(build-bench-tools/), starts its own Xvfb and its own loopback copy of the demo
site, measures, prints a table and writes bench/results.md.

Every time is taken on CLOCK_MONOTONIC: a program's start is the moment just
before it is launched, and what the screen shows is recorded by framegrab
(bench/framegrab.cpp), which also injects the clicks, so press and frames share
that clock.
"""

import argparse
import array
import datetime
import json
import os
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BUILD = os.path.join(ROOT, "build-bench")
TOOLS = os.path.join(ROOT, "build-bench-tools")
FRAMEGRAB = os.path.join(TOOLS, "framegrab")
TST_EVENTLOOP = os.path.join(BUILD, "bin", "tst_eventloop")
# Its test functions, each run in a process of its own; a function without
# rows is reported under the name given here.
EVENTLOOP_FUNCTIONS = {"engineStart": "engine start", "noLongGaps": None, "typingASearch": "typing a search"}
# The functions --only-new runs.
NEW_EVENTLOOP = ["typingASearch"]
RESULTS = os.path.join(HERE, "results.md")
# What --only-new writes: its figures beside the last full run's.
RESULTS_NEW = os.path.join(HERE, "results-new.md")

# The reader's window (see res/Unit2.ui): 320x480, tab headers 28 px high, the
# entries 40 px high one under the other.
WIDTH, HEIGHT = 320, 480
HEADER = 28
ENTRY = 40
TOC_HEADER = (46, 14)  # centre of the "Оглавление" header
HEADER_SPACE = (260, 14)  # the header row right of the two headers: a press there changes nothing
CHAPTERS = 11
# The demo site's heaviest chapter (its page and figures about 1.7 MB), opened
# third, from its place in the table of contents once chapters 1 and 2 are gone.
HEAVY_CHAPTER = 11
CHROMIUM_LINKS = 5  # in-page links followed in Chromium's window, for their timing
# The programs measured, in the order of their runs (interleaved) and of the table's columns.
PROGRAMS = ["bare_widgets", "bare_gl", "bare_webengine", "talmeno", "chromium"]
# The readers started for one first chapter each, for the requests, for Back,
# for the slow scan and for the textbook's search (see Bench.reader_fresh).
FRESH = ["kbcold", "norestcold", "onmap", "requests", "back", "scan", "search"]
# The parts --only-new measures: the zoomed chapters (reader run), Back (a
# reader of its own and Chromium), the requests, the slow scan and the search.
NEW_FRESH = ["requests", "back", "scan", "search"]
COLUMNS = {
    "talmeno": "Talmeno",
    "bare_widgets": "Bare Qt Widgets window",
    "bare_gl": "Bare window, GL-capable (the reader's floor)",
    "bare_webengine": "Bare window linking Qt WebEngine",
    "chromium": "Chromium app window",
}
GAP_GOAL = 50  # ms between two turns of the reader's event loop
PICTURES = ["startup.svg", "slide.svg", "chapters.svg"]  # drawn by plots.py beside results.md
PARK = "1279,1023"  # where the pointer waits while a window appears: the screen's far corner
# How a chapter is chosen (framegrab's options for the press): the pointer rests
# on the entry for exactly 200 ms, or arrives and presses at once; an entry
# that took the keyboard focus (Tab) 300 ms before gets Enter; two clicks 120
# ms apart.
REST = ["--rest", "200"]
NO_REST = ["--no-rest"]
KEYBOARD = ["--keys", "Tab", "--rest", "300", "--key", "Return"]
DOUBLE_CLICK = REST + ["--double-click", "120"]
# After a chapter has opened with no rest, the header is pressed once the
# window has been still this long (the chapter on screen), and the next entry
# at the first frame showing the table of contents again.
BACK_AFTER = 150
# The pointer sweeping down the table of contents at a reading pace, no click:
# from the header row to below the last entry, 40 px every 100 ms, moved as a
# hand moves it: a step of 4 px every 10 ms (a mouse reports its motion every
# 8 ms or so), not one jump of 40 px after a 100 ms halt on each entry.
SWEEP = (160, 8, HEADER + ENTRY * CHAPTERS + 8, 4, 10)
SWEEP_AFTER_S = 2.0  # requests still counted this long after the sweep's last step
# The pointer resting on one entry, no click, as a hand rests: it moves 1 px
# right and back every JITTER_EVERY ms.
REST_ON_ENTRY_S = 10.0
JITTER_EVERY = 100
# A slow scan: the pointer rests SCAN_REST ms on each entry in turn, down the
# column and back up, for SCAN_S s, no click; from one entry to the next it
# moves in SCAN_STEPS quick steps SCAN_STEP_MS apart, as a hand does. The
# reader's processes are sampled every SCAN_SAMPLE_S while it runs, and its
# memory read again SCAN_IDLE_S after it.
SCAN_REST = 150
SCAN_S = 40
SCAN_STEPS, SCAN_STEP_MS = 4, 8
SCAN_SAMPLE_S = 0.1
SCAN_IDLE_S = 30
SCAN_RENDERERS_GOAL = 3
SCAN_IDLE_SLACK = 0.05  # memory 30 s after the scan within this share of its start
# Keys (framegrab's chords). Chromium's zoom levels go 100, 110, 125 %.
ZOOM_IN = "Control_L+plus"
ZOOM_RESET = "Control_L+0"
ZOOM_STEPS = 2
ZOOM_LEVEL = 125
BACK_KEY = "Alt_L+Left"
# Before Back is pressed, the pointer waits on the page's left margin, where
# nothing under it changes its look (no link, no hover: Chromium would show a
# link's address at the bottom).
MARGIN = (4, 240)
# Back: the page painted is the last frame before the window has been still this long (as for a later chapter).
BACK_QUIET = 800
# The ways a chapter is chosen, as reported: (key, description, target for the
# page first seen after the press, target for painted and slide over; ms, None
# where there is none). "fresh": measured in a reader of its own.
CHOICES = [
    ("cold", "First chapter (1, cold): pointer resting 200 ms on the entry, click", 40, 320, False),
    ("later", "Later chapter (2): pointer resting 200 ms, click", 40, 320, False),
    ("heavy", f"Heaviest chapter ({HEAVY_CHAPTER}): pointer resting 200 ms, click", 40, 320, False),
    ("kbcold", "First chapter (2, cold): Enter on the entry focused (Tab) 300 ms before", 40, 320, True),
    ("kblater", "Later chapter (4): Enter on the entry focused (Tab) 300 ms before", 40, 320, False),
    ("norestcold", "First chapter (1, cold): click with no rest", 80, None, True),
    ("norest", "Later chapter (3): click with no rest", 80, None, False),
    ("tocfast", f"Later chapter (6) picked at the first frame of the table of contents, its header pressed once "
                f"chapter 5 (no rest) was on screen ({BACK_AFTER} ms still)", 80, None, False),
    ("double", "Later chapter (7): double click (two clicks 120 ms apart) after a 200 ms rest", None, None, False),
    ("onmap", "First chapter (1): click the moment the window shows its table of contents", None, 600, True),
    ("zoomfirst", f"First chapter after zooming to {ZOOM_LEVEL} % (8; Ctrl+plus twice): pointer resting 200 ms, click",
     40, 320, False),
    ("zoomlater", f"Later chapter at {ZOOM_LEVEL} % (9): pointer resting 200 ms, click", 40, 320, False),
]
# The zoomed chapters' places in the table of contents: the top entry once
# chapters 1–7 are gone (8, then 9), or, when only chapter 1 was opened
# before (--only-new), the seventh (the same chapters).
ZOOM_SLOT = {False: 0, True: 6}
DOUBLE_SLACK = 30  # a double click: no later than the single click (chapter 2, same run) + this, ms
SCAN = (f"Slow scan ({SCAN_REST} ms resting on each entry in turn, down the column and back up for {SCAN_S} s, "
        "no click)")
# The textbook's search (Ctrl+F on the table of contents). Terms are typed
# key by key, one key every TYPING_EVERY ms, as a typist types; Latin ones,
# so that no keymap change is needed. The demo site's texts have SEARCH_TERM
# in SEARCH_PLACES chapters (2, 5, 7, 8, 10 and 11: the heaviest is the last),
# SECOND_TERM in 3 (chapter 2 the first of them).
SEARCH_OPEN = "Control_L+f"
SELECT_ALL = "Control_L+a"
SEARCH_TERM = "RTK"
SEARCH_PLACES = 6
SECOND_TERM = "GNSS"
SECOND_FIRST_CHAPTER = 2
TYPING_EVERY = 120
# The list is complete once the window, but for the field's blinking caret,
# has been still this long (ms): longer than any wait between two chapters
# read that changes nothing on the screen.
SEARCH_QUIET = 2000
SEARCH_GOAL = 1500  # ms after the last key: every place of a first term listed
SECOND_GOAL = 50  # ms after the last key: the places of a term, every chapter read
SEARCH_RENDERERS_GOAL = 3  # counting the page in sight
SEARCH_IDLE_S = 30  # memory read again this long after the search's last key
SEARCH_IDLE_SLACK = 0.05
# The list of places starts below the search's field row (px from the window's top).
SEARCH_LIST_TOP = 60
# The active match, which the engine paints orange (255, 150, 50; the other
# matches yellow): at least this many of its pixels on the page.
MATCH_PIXELS = 100
SEARCH = "Textbook search"
GAP_LABELS = {"engine start": "engine start (from the window's first paint until the engine answers a script)",
              "typing a search": "typing a search (the textbook's search opened and a term typed into it, a "
                                 "character every 100 ms, until every chapter is read; the test's small chapters)"}


def entry_centre(slot):
    """Where to click the entry shown in the given slot (0 = top) of the table of contents."""
    return 160, HEADER + ENTRY * slot + ENTRY // 2


def ms(ns):
    return ns / 1e6


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def stop_process(proc):
    """Asks a child process to end, and kills it if it has not within 5 s."""
    proc.terminate()
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


# ---------------------------------------------------------------------------
# Images: what framegrab writes (binary PPM, packed RGB rows).


class Image:
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        magic, size, depth, pixels = data.split(b"\n", 3)
        assert magic == b"P6" and depth == b"255", path
        self.width, self.height = map(int, size.split())
        self.pixels = pixels
        self.stride = self.width * 3

    @classmethod
    def from_rows(cls, width, rows):
        image = cls.__new__(cls)
        image.width, image.height = width, len(rows)
        image.pixels = b"".join(rows)
        image.stride = width * 3
        return image

    def row(self, y, x0=0, x1=None):
        x1 = self.width if x1 is None else x1
        start = y * self.stride
        return self.pixels[start + 3 * x0:start + 3 * x1]


# The underline of a link, in the colour of an unvisited or a visited link
# (Chromium's defaults, Qt WebEngine's too).
LINK_COLOURS = [bytes((0, 0, 238)), bytes((85, 26, 139))]
LINK_RUNS = [re.compile(b"(?:" + re.escape(c) + b"){8,}") for c in LINK_COLOURS]


def link_underlines(image, top=0):
    """The links' underlines: [(y, x0, x1)], runs of at least 8 link-coloured pixels in a row."""
    found = []
    for y in range(top, image.height):
        row = image.row(y)
        for pattern in LINK_RUNS:
            for m in pattern.finditer(row):
                # A run may start inside a pixel; keep whole pixels only.
                start = m.start() + (-m.start()) % 3
                x0, x1 = start // 3, m.end() // 3
                if x1 - x0 >= 8:
                    found.append((y, x0, x1))
    return found


def page_present(image, top=0):
    """Whether a demo chapter page is painted: both links of its navigation line are underlined."""
    lines = link_underlines(image, top)
    return len({(x0, x1) for _, x0, x1 in lines}) >= 2


def next_link(image, top=0, topmost=False):
    """Where to click the "next chapter" link: above the right-most underline of
    the lowest link line (topmost: of the topmost one, the navigation line's)."""
    lines = link_underlines(image, top)
    if not lines:
        return None
    y = (min if topmost else max)(y for y, _, _ in lines)
    # An underline may be two rows thick: the runs of its first row.
    x0, x1 = max(((a, b) for yy, a, b in lines if yy == y), key=lambda r: r[0])
    return (x0 + x1) // 2, y - 6


def is_blank(image, top=0):
    """True when every pixel below top has the same colour."""
    first = image.pixels[top * image.stride:top * image.stride + 3]
    body = image.pixels[top * image.stride:]
    return body == first * (len(body) // 3)


# ---------------------------------------------------------------------------
# The slide: where the outgoing table of contents is in each frame.


def slide_offsets(frames, references, skip_rows):
    """For each frame, how far (px) the contents have moved left compared to
    the references (the frame the press landed on, and what it may turn into
    while it slides): the smallest d for which the frame's columns [0, W-d)
    show a reference's [d, W) on every content row but skip_rows. None when
    the outgoing contents are nowhere to be seen."""
    reference = references[0]
    rows = [y for y in range(HEADER, reference.height) if y not in skip_rows]
    # Rows with detail come first: they tell offsets apart fastest.
    rows.sort(key=lambda y: -len(set(reference.row(y)[::3])))
    width = reference.width
    ref_rows = [{y: r.row(y) for y in rows} for r in references]
    result = []
    for image in frames:
        if image.width != width:
            result.append(None)
            continue
        frame_rows = {y: image.row(y) for y in rows}
        found = None
        for d in range(width):
            cut = 3 * (width - d)
            if any(all(frame_rows[y][:cut] == ref[y][3 * d:] for y in rows) for ref in ref_rows):
                found = d
                break
        result.append(found)
    return result


def without_entry(image, slot):
    """The table of contents in image as it is once the entry in slot is hidden:
    the entries below move up by one entry, background comes in at the bottom."""
    top = HEADER + ENTRY * slot
    rows = [image.row(y) for y in range(top)]
    rows += [image.row(y) for y in range(top + ENTRY, image.height)]
    rows += [image.row(image.height - 1)] * ENTRY
    return Image.from_rows(image.width, rows)


def incoming_visible(image, d, page, before=None):
    """Whether the incoming strip [W-d, W) shows the final page's columns [0, d).
    It is judged on the rows where that strip of the final page differs from
    what the view showed before the press (before: a picture of it, or None for
    a blank view); None when there are no such rows, as then the strip cannot
    tell the new page from what was there."""
    width = image.width
    rows = []
    for y in range(HEADER, page.height):
        strip = page.row(y, 0, d)
        old = before.row(y, 0, d) if before else b"\xff" * len(strip)
        if strip != old:
            rows.append(y)
    if not rows:
        return None
    same = sum(1 for y in rows if image.row(y, width - d, width) == page.row(y, 0, d))
    return same >= 0.9 * len(rows)


def analyse_slide(recording, clicked_slot, before=None, hidden_mid_slide=False):
    """The slide after a press on an entry: its frames, duration and when the
    page showed in it. before: a picture of the chapter view before the press
    (the previous chapter), or None if it was blank. hidden_mid_slide: the
    entry may be hidden while the contents slide (a second click on it)."""
    frames = recording.frames
    reference = frames[0].image()
    final = frames[-1].image()
    skip = set(range(HEADER + ENTRY * clicked_slot - 1, HEADER + ENTRY * (clicked_slot + 1) + 1))
    images = [f.image() for f in frames[1:]]
    references = [reference] + ([without_entry(reference, clicked_slot)] if hidden_mid_slide else [])
    offsets = slide_offsets(images, references, skip)
    moving = []  # (time after the press in ms, offset)
    landed = None
    for frame, image, d in zip(frames[1:], images, offsets):
        t = ms(frame.t - recording.press)
        if d is not None and 0 < d < WIDTH:
            moving.append((t, d, image))
        elif moving and landed is None and (d is None or d >= WIDTH):
            landed = t
    positions = sorted({d for _, d, _ in moving})
    result = {"frames": len(moving), "positions": len(positions), "landed_ms": landed,
              "points": [(t, d) for t, d, _ in moving]}
    if not moving:
        return result
    result["first_moving_ms"] = moving[0][0]
    if len(moving) >= 2:
        # Least-squares line through (t, d): its slope gives the duration of a
        # full width, its intercept when the slide started.
        n = len(moving)
        mt = sum(t for t, _, _ in moving) / n
        md = sum(d for _, d, _ in moving) / n
        stt = sum((t - mt) ** 2 for t, _, _ in moving)
        slope = sum((t - mt) * (d - md) for t, d, _ in moving) / stt if stt else 0
        if slope > 0:
            start = mt - md / slope
            result["duration_ms"] = WIDTH / slope
            result["start_ms"] = start
            # Positions shown per second while it moved.
            span = moving[-1][0] - moving[0][0]
            result["fps"] = (len(positions) - 1) / span * 1000 if span > 0 else None
    # When the incoming page first showed: the first moving frame whose incoming
    # strip shows the final page (frames whose strip of the page is still
    # blank margin cannot tell).
    visible_at = None
    first_telling = None
    for t, d, image in moving:
        seen = incoming_visible(image, d, final, before)
        if seen is None:
            continue
        if first_telling is None:
            first_telling = seen
            result["first_telling_ms"] = t
        if seen:
            visible_at = t
            break
    if visible_at is None and landed is not None and page_present(final, HEADER):
        visible_at = landed
    result["page_visible_ms"] = visible_at
    # From the first frame: the first moving frame already shows the page.
    # When the first frame that can tell comes later than the second moving
    # frame, the frames before it may have shown either: it cannot be told.
    telling_at = result.get("first_telling_ms")
    if first_telling is None or telling_at is None:
        result["page_visible_from_first_frame"] = None
    elif not first_telling:
        result["page_visible_from_first_frame"] = False
    elif len(moving) > 1 and telling_at > moving[1][0]:
        result["page_visible_from_first_frame"] = None
    else:
        result["page_visible_from_first_frame"] = True
    return result


# ---------------------------------------------------------------------------
# Processes.


def can_drop_caches():
    return os.geteuid() == 0 and os.access("/proc/sys/vm/drop_caches", os.W_OK)


def drop_caches():
    """Empties the page cache, so that the next program starts from the disk."""
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def proc_table():
    """{pid: (ppid, session, cmdline)} of every process."""
    table = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
            with open(f"/proc/{name}/cmdline", "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        table[int(name)] = (int(fields[1]), int(fields[3]), cmdline, int(fields[11]) + int(fields[12]))
    return table


class Program:
    """A program under measurement, started in a session of its own. Its tree is
    every process of that session, every descendant, and every process whose
    command line names marker (for helpers that leave the session)."""

    def __init__(self, name, argv, env, logfile, marker=None):
        self.name = name
        self.marker = marker
        self.log = open(logfile, "ab")
        self.started = time.monotonic_ns()
        self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=self.log, start_new_session=True)

    def tree(self, table=None):
        table = table or proc_table()
        root = self.proc.pid
        members = {pid for pid, (ppid, sid, cmd, _) in table.items()
                   if pid == root or sid == root or (self.marker and self.marker in cmd)}
        grew = True
        while grew:
            grew = False
            for pid, (ppid, _, _, _) in table.items():
                if ppid in members and pid not in members:
                    members.add(pid)
                    grew = True
        return {pid: table[pid] for pid in members}

    def cpu_ticks(self):
        return sum(entry[3] for entry in self.tree().values())

    def pss(self):
        """The tree's proportional set size in KiB, and a breakdown by process kind."""
        total = 0
        parts = {}
        tree = self.tree()
        for pid, (_, _, cmd, _) in tree.items():
            try:
                with open(f"/proc/{pid}/smaps_rollup") as f:
                    kib = next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
            except (OSError, StopIteration):
                continue
            total += kib
            kind = re.search(r"--type=(\S+)", cmd)
            utility = re.search(r"--utility-sub-type=(\S+)", cmd)
            label = os.path.basename(cmd.split(" ")[0]) or "?"
            if is_renderer(pid, tree):
                label += ":renderer"
            elif kind:
                label += ":" + kind.group(1) + (":" + utility.group(1).split(".")[-1] if utility else "")
            parts[label] = parts.get(label, 0) + kib
        return total, parts

    def memory(self, label):
        total, parts = self.pss()
        return {f"pss_{label}": total, f"pss_{label}_parts": parts, f"footprint_{label}": self.footprint(),
                f"sharers_{label}": outside_qt_mappers(set(self.tree())), f"renderers_{label}": self.renderers()}

    def sample(self):
        """The tree's PSS in KiB and its renderers, from one reading of the process table."""
        tree = self.tree()
        total = 0
        for pid in tree:
            try:
                with open(f"/proc/{pid}/smaps_rollup") as f:
                    total += next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
            except (OSError, StopIteration):
                continue
        return total, sum(1 for pid in tree if is_renderer(pid, tree))

    def renderers(self):
        """How many of the tree's processes are the engine's page renderers."""
        tree = self.tree()
        return sum(1 for pid in tree if is_renderer(pid, tree))

    def footprint(self):
        """The tree's resident memory in KiB with every physical page counted
        once: what its PSS would be if no process outside it shared its pages
        (PSS falls when, say, another Qt program maps the same libraries)."""
        pages = set()
        for pid in self.tree():
            pages |= resident_pages(pid)
        return len(pages) * os.sysconf("SC_PAGE_SIZE") // 1024

    def wait_idle(self, at_least_s, limit_s, quiet_ticks=1, window_s=0.2):
        """Waits at least at_least_s, then until the tree has used at most
        quiet_ticks of CPU time over window_s, or limit_s has passed. Returns the wait."""
        begin = time.monotonic()
        time.sleep(at_least_s)
        last = self.cpu_ticks()
        while time.monotonic() - begin < limit_s:
            time.sleep(window_s)
            now = self.cpu_ticks()
            if now - last <= quiet_ticks:
                break
            last = now
        return time.monotonic() - begin

    def stop(self):
        pids = list(self.tree())
        for pid in pids:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and any(os.path.exists(f"/proc/{p}") and not zombie(p) for p in pids):
            time.sleep(0.05)
        for pid in pids:
            if os.path.exists(f"/proc/{pid}") and not zombie(pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
        self.log.close()


def is_renderer(pid, tree):
    """Whether a process of the tree is a page renderer: one that says so, or
    (Qt WebEngine) a child of the zygote, which keeps the zygote's command line."""
    ppid, _, cmd, _ = tree[pid]
    if "--type=renderer" in cmd:
        return True
    return "--type=zygote" in cmd and ppid in tree and "--type=zygote" in tree[ppid][2]


def outside_qt_mappers(tree):
    """How many processes outside tree map Qt's core library: while there are
    any, the PSS of a Qt program is lowered by what they share with it."""
    count = 0
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in tree:
            continue
        try:
            with open(f"/proc/{name}/maps") as f:
                if "libQt6Core.so" in f.read():
                    count += 1
        except OSError:
            pass
    return count


def resident_pages(pid):
    """The physical page frames a process has resident (needs root to see them)."""
    page = os.sysconf("SC_PAGE_SIZE")
    frames = set()
    try:
        with open(f"/proc/{pid}/smaps") as f:
            smaps = f.read()
        pagemap = os.open(f"/proc/{pid}/pagemap", os.O_RDONLY)
    except OSError:
        return frames
    try:
        # Only the mappings that have something resident are read.
        for m in re.finditer(r"^([0-9a-f]+)-([0-9a-f]+) .*\n(?:(?![0-9a-f]+-).*\n)*?Rss:\s+(\d+) kB", smaps, re.M):
            if m.group(3) == "0":
                continue
            start, end = int(m.group(1), 16) // page, int(m.group(2), 16) // page
            data = os.pread(pagemap, 8 * (end - start), 8 * start)
            entries = array.array("Q", data)
            for entry in entries:
                if entry >> 63:  # present
                    frames.add(entry & ((1 << 55) - 1))
    except OSError:
        pass
    finally:
        os.close(pagemap)
    return frames


def zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
        return stat[stat.rindex(")") + 2] == "Z"
    except OSError:
        return True


# ---------------------------------------------------------------------------
# The display, the site and the recordings.


class Xvfb:
    """An Xvfb of our own, on a display number it picks itself."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        data = b""
        deadline = time.monotonic() + 20
        while not data.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 32) if ready else b""
            if not chunk:
                self.stop()
                raise RuntimeError("Xvfb did not start")
            data += chunk
        os.close(read_end)
        self.display = ":" + data.decode().strip()

    def stop(self):
        stop_process(self.proc)


class Site:
    """The demo site on a loopback port: the one asked for if it is free, else any
    free one. Python's http.server logs each request it answers on its standard
    error, which goes to a file, so that the requests can be counted."""

    def __init__(self, directory, port=0):
        self.log = tempfile.NamedTemporaryFile(prefix="talmeno-bench-site-", suffix=".log")
        for attempt in ([port, 0] if port else [0]):
            self.proc = subprocess.Popen(
                [sys.executable, "-u", "-m", "http.server", str(attempt), "--bind", "127.0.0.1",
                 "--directory", directory],
                stdout=subprocess.PIPE, stderr=self.log, text=True)
            ready, _, _ = select.select([self.proc.stdout], [], [], 10)
            line = self.proc.stdout.readline() if ready else ""
            m = re.search(r"port (\d+)", line)
            if m:
                self.port = int(m.group(1))
                return
            stop_process(self.proc)
        self.log.close()
        raise RuntimeError("the demo site could not be served")

    def url(self, path=""):
        return f"http://127.0.0.1:{self.port}{path}"

    def log_mark(self):
        """Where the request log ends now."""
        return os.path.getsize(self.log.name)

    def pages_requested(self, since):
        """The pages (.html) asked for since the log's mark, in order."""
        with open(self.log.name, "rb") as f:
            f.seek(since)
            text = f.read().decode(errors="replace")
        return re.findall(r'"GET (/[^ "?]*\.html)[^"]*"', text)

    def stop(self):
        stop_process(self.proc)
        self.log.close()


class Frame:
    def __init__(self, index, t, digest, path, caret=False):
        self.index, self.t, self.hash, self.path = index, t, digest, path
        self.caret = caret  # differs from the frame before only where a text field's caret blinks
        self._image = None

    def image(self):
        if self._image is None:
            self._image = Image(self.path)
        return self._image


class Recording:
    def __init__(self, text):
        self.mapped = self.press = self.end = self.window = None
        self.arrive = self.press2 = self.keys = self.sweep = self.scheduling = None
        self.jitter = self.scan = self.leave = None
        self.pre = []
        self.reason = None
        self.frames = []
        for line in text.splitlines():
            f = line.split()
            if not f:
                continue
            if f[0] == "mapped":
                self.mapped, self.window = int(f[1]), int(f[2])
            elif f[0] == "press":
                self.press = int(f[1])
            elif f[0] == "press2":
                self.press2 = int(f[1])
            elif f[0] == "scheduling":
                self.scheduling = f[1]
            elif f[0] == "arrive":
                self.arrive = int(f[1])
            elif f[0] == "keys":
                self.keys = int(f[1])
            elif f[0] == "pre":
                self.pre.append(int(f[1]))
            elif f[0] == "sweep":
                self.sweep = (int(f[1]), int(f[2]), int(f[3]))
            elif f[0] == "jitter":
                self.jitter = (int(f[1]), int(f[2]), int(f[3]))
            elif f[0] == "scan":
                self.scan = (int(f[1]), int(f[2]), int(f[3]))
            elif f[0] == "leave":
                self.leave = int(f[1])
            elif f[0] == "frame":
                self.frames.append(Frame(int(f[1]), int(f[2]), f[3], None if f[4] == "-" else f[4],
                                         caret=f[5:6] == ["caret"]))
            elif f[0] == "end":
                self.end, self.reason = int(f[1]), f[2]

    @property
    def last(self):
        return self.frames[-1]


class Bench:
    def __init__(self, args, display, site, work, reader):
        self.args = args
        self.reader = reader
        self.display = display
        self.site = site
        self.work = work
        self.env = dict(os.environ)
        self.env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=os.path.join(work, "runtime"))
        for key in ("QTWEBENGINE_DISABLE_SANDBOX", "QT_LOGGING_RULES", "WAYLAND_DISPLAY"):
            self.env.pop(key, None)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.counter = 0
        self.scheduling = set()  # how framegrab ran: real-time, normal

    def outdir(self, label):
        self.counter += 1
        path = os.path.join(self.work, f"{self.counter:04d}-{label}")
        return path

    def grab(self, options, label, launch=None, timeout=90, during=None, every=0.1):
        """Runs framegrab with options; with launch, starts the program once
        framegrab listens (returning it too); with during, calls it about
        every `every` s until framegrab ends."""
        out = self.outdir(label)
        proc = subprocess.Popen([FRAMEGRAB] + options + ["--out", out], env=self.env, stdout=subprocess.PIPE,
                                text=True)
        program = None
        head = ""
        if during:
            return self.grab_during(proc, out, timeout, during, every), None
        if launch:
            ready, _, _ = select.select([proc.stdout], [], [], 10)
            head = proc.stdout.readline() if ready else ""
            if not head.startswith("ready"):
                proc.kill()
                raise RuntimeError("framegrab did not get ready")
            program = launch()
        try:
            text, _ = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            if program:
                program.stop()
            raise
        return self.recording(head + text, out), program

    def recording(self, text, out):
        recording = Recording(text)
        recording.dir = out
        if recording.scheduling:
            self.scheduling.add(recording.scheduling)
        return recording

    def grab_during(self, proc, out, timeout, during, every):
        """Reads framegrab's output while calling during() every `every` s."""
        deadline = time.monotonic() + timeout
        fd = proc.stdout.fileno()
        chunks = []
        while True:
            begin = time.monotonic()
            if begin > deadline:
                proc.kill()
                proc.wait()
                raise RuntimeError("framegrab did not end in time")
            during()
            ready, _, _ = select.select([fd], [], [], max(0.0, every - (time.monotonic() - begin)))
            if ready:
                data = os.read(fd, 65536)
                if not data:
                    break
                chunks.append(data)
        proc.wait()
        proc.stdout.close()
        return self.recording(b"".join(chunks).decode(), out)

    def click(self, window, at, label, quiet=500, max_ms=10000, keep="all", settle=150, need_change=False,
              how=None):
        """Clicks at (window coordinates) and records what follows. how: framegrab's
        options for the press instead of letting the hover settle for settle ms
        (REST, NO_REST, KEYBOARD, …; with at None, the action is in how)."""
        options = ["--window", str(window), "--quiet", str(quiet), "--max", str(max_ms), "--keep", keep]
        if at is not None:
            options += ["--click", f"{at[0]},{at[1]}"]
        options += how if how is not None else ["--settle", str(settle)]
        if need_change:
            options.append("--need-change")
        recording, _ = self.grab(options, label)
        if recording.press is None:
            raise RuntimeError(f"{label}: the click was not made ({recording.reason})")
        return recording

    def launch_env(self, web_engine, reader=False):
        env = dict(self.env)
        if reader:
            env.update(item.split("=", 1) for item in self.args.reader_env)
        if web_engine:
            # Chromium's sandbox refuses to run as root; for this launch only.
            if os.geteuid() == 0:
                env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        return env

    # -- start-up of a Qt program --------------------------------------------

    def startup(self, name, path, web_engine, quiet=800, cold=False):
        """Launches a Qt program and records its window until it is still;
        cold: with the page cache dropped just before the launch.
        Returns (measures, program, recording); the program is left running."""
        env = self.launch_env(web_engine, reader=name == "talmeno")
        log_path = os.path.join(self.work, name + ".log")

        def launch():
            if cold:
                drop_caches()
            return Program(name, [path], env, log_path)

        recording, program = self.grab(
            ["--next-window", "--pointer", PARK, "--quiet", str(quiet), "--max", "30000", "--map-timeout", "30000",
             "--keep", "all"],
            name + "-startup", launch=launch)
        if recording.mapped is None:
            program.stop()
            raise RuntimeError(f"{name}: no window appeared")
        # The first frame showing what the window settles on; one entry may
        # still change its look (the window becoming active focuses the first).
        settled = recording.last.image()
        painted = next(f for f in recording.frames
                       if f.hash == recording.last.hash or (entry_painted(f.image()) and similar(f.image(), settled)))
        measures = {
            "mapped_ms": ms(recording.mapped - program.started),
            "on_screen_ms": ms(painted.t - program.started),
            "frames": len(recording.frames),
        }
        return measures, program, recording

    # -- the reader ------------------------------------------------------------

    def reader_run(self, run, long_run):
        """One reader, chapter after chapter: the first (cold) and two later ones
        chosen with the pointer resting on them, one by keyboard, one with no
        rest, one as soon as the table of contents is back, one by a double
        click; then two more at 125 % (the zoom set back to 100 % after them);
        then, in the long run, the rest and the links. With --only-new, the
        first chapter and the zoomed ones only."""
        only_new = self.args.only_new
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

            if not only_new:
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
                page = later("zoomfirst", ZOOM_SLOT[only_new], REST, page)
                page = later("zoomlater", ZOOM_SLOT[only_new], REST, page)
                m["zoom_reset"] = self.zoom(window, [ZOOM_RESET], page, "zoom-reset") is not None

            if long_run and not only_new:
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
        "scan" (the pointer resting on entry after entry for 40 s) or "search"
        (the textbook's search, in two readers: see reader_search)."""
        if kind == "onmap":
            return self.reader_on_map()
        if kind == "search":
            return self.reader_search()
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

    def at_rest(self, act):
        """Starts a reader, waits until it is at rest on its table of contents,
        and returns act(program, window); the reader is stopped after."""
        _, program, recording = self.startup("talmeno", self.reader, True)
        try:
            if not entry_painted(recording.last.image()):
                raise RuntimeError("talmeno: the table of contents is not on screen")
            program.wait_idle(1.0, 6.0)
            return act(program, recording.window)
        finally:
            program.stop()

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
                               "--max", "10000", "--keep", "last"], "search-place")[0]
        if recording.press is None:
            raise RuntimeError(f"search-place: Enter was not pressed ({recording.reason})")
        changes = [f for f in recording.frames[1:] if not f.caret]
        final = recording.last.image()
        shown = bool(changes) and recording.reason == "quiet" and match_highlighted(final)
        out.update(search_place_ms=ms(changes[-1].t - recording.press) if shown else None,
                   search_place_highlighted=match_highlighted(final), search_place_frames=len(changes),
                   search_place_dir=recording.dir)
        return out

    def search_beside_chapter(self, program, window):
        chapter = self.click(window, entry_centre(0), "search-chapter1", quiet=800, max_ms=15000, keep="last",
                             how=REST)
        if not page_present(chapter.last.image(), HEADER):
            raise RuntimeError("talmeno: chapter 1 is not on screen")
        self.click(window, TOC_HEADER, "toc", quiet=300, keep="last")
        return self.search_sampled(program, window, "search_chapter")[0]

    def reader_on_map(self):
        """A click on the first entry the moment the window shows its table of
        contents: the engine is still starting then."""
        env = self.launch_env(True, reader=True)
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
            m = {"onmap_page_present": present,
                 "onmap_ms": ms(recording.last.t - recording.press) if present else None,
                 "onmap_click_after_start_ms": ms(recording.press - program.started),
                 "onmap_click_after_map_ms": ms(recording.press - recording.mapped)}
            for k, v in analyse_slide(recording, 0).items():
                m[f"onmap_slide_{k}"] = v
            m["onmap_dir"] = recording.dir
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

    # -- the bare windows --------------------------------------------------------

    def bare_run(self, name):
        measures, program, recording = self.startup(name, os.path.join(TOOLS, name), name == "bare_webengine")
        try:
            if not entry_painted(recording.last.image()):
                raise RuntimeError(f"{name}: its buttons are not on screen")
            time.sleep(0.2)
            memory = program.memory("idle")
        finally:
            program.stop()
        return {"startup_" + k: v for k, v in measures.items()} | memory

    # -- start-up from the disk -------------------------------------------------

    def cold_run(self, name):
        """Start-up with the page cache dropped just before the launch."""
        if name == "chromium":
            m = self.chromium_run(-1, cold=True)
            return {"cold_on_screen_ms": m.get("window_ms"), "cold_mapped_ms": m.get("mapped_ms")}
        path = self.reader if name == "talmeno" else os.path.join(TOOLS, name)
        measures, program, _ = self.startup(name, path, name in ("talmeno", "bare_webengine"), cold=True)
        program.stop()
        return {"cold_" + k: v for k, v in measures.items()}

    # -- the reader's event loop -------------------------------------------------

    def eventloop_run(self, functions):
        """Runs these functions of the reader's event-loop test
        (tests/tst_eventloop.cpp), each in a process of its own (the engine
        starts once per process: its start, from the window's first paint until
        it is ready, is one of them), and reads the longest gap between two
        turns of the loop that it prints for each of their rows:
        {"gap_<row>": ms, "turns_<row>": turns}."""
        env = self.launch_env(True)
        out = {}
        for function in functions:
            try:
                done = subprocess.run([TST_EVENTLOOP, function], env=env, capture_output=True, text=True,
                                      timeout=600)
            except subprocess.TimeoutExpired:
                raise RuntimeError(f"tst_eventloop {function} did not end within 10 minutes")
            out[f"eventloop_status_{function}"] = done.returncode
            found = re.finditer(r"::(\w+)\(([^()]*)\)\s+longest gap: (\d+) ms over (\d+) turns",
                                done.stdout + done.stderr)
            gaps = 0
            for m in found:
                name = m.group(2) or EVENTLOOP_FUNCTIONS[m.group(1)]
                out["gap_" + name] = int(m.group(3))
                out["turns_" + name] = int(m.group(4))
                gaps += 1
            if not gaps:
                raise RuntimeError(f"tst_eventloop {function} printed no gaps (status {done.returncode})")
        return out

    # -- Chromium ---------------------------------------------------------------

    def chromium_flags(self, profile):
        flags = [
            "--no-sandbox",  # as root, Chromium's sandbox refuses to start
            f"--user-data-dir={profile}", "--no-first-run", "--no-default-browser-check",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--password-store=basic",
            "--test-type",  # no warning bar about --no-sandbox over the page
            f"--window-size={WIDTH},{HEIGHT}", "--window-position=0,0",
        ]
        if self.args.chromium_disable_gpu:
            flags.append("--disable-gpu")
        return flags

    def chromium_run(self, run, cold=False):
        base = tempfile.mkdtemp(prefix="chromium-", dir=self.work)
        home = os.path.join(base, "home")
        os.makedirs(home)
        env = dict(self.env, HOME=home)
        profile = os.path.join(base, "profile")
        # No "translate this page?" bubble over the Russian page, as for a
        # user who has said no to it once.
        os.makedirs(os.path.join(profile, "Default"))
        with open(os.path.join(profile, "Default", "Preferences"), "w") as f:
            json.dump({"translate": {"enabled": False}}, f)
        argv = [self.args.chromium, f"--app={self.site.url('/Talm1.html')}"] + self.chromium_flags(profile)
        def launch():
            if cold:
                drop_caches()
            return Program("chromium", argv, env, os.path.join(self.work, "chromium.log"), marker=base)

        recording, program = self.grab(
            # From the disk its window may stay black for longer than it is still when warm.
            ["--next-window", "--pointer", PARK, "--quiet", "4000" if cold else "1500", "--max", "30000",
             "--map-timeout", "30000", "--keep", "all"],
            "chromium", launch=launch)
        m = {}
        try:
            if recording.mapped is None:
                raise RuntimeError("chromium: no window appeared")
            frames = recording.frames
            m["mapped_ms"] = ms(recording.mapped - program.started)
            # Its window shows: the first picture after the mapping's.
            m["window_ms"] = ms(frames[1].t - program.started) if len(frames) > 1 else None
            present = page_present(recording.last.image())
            m["page_present"] = present
            m["page_ms"] = ms(recording.last.t - program.started) if present else None
            if cold:
                return m
            time.sleep(1.0)
            m.update(program.memory("page"))
            m["dir"] = recording.dir
            last = recording.last.image()
            # Back (Alt+Left) after chapter 1's "next chapter" link, as in the
            # reader (Bench.reader_back); then the links from chapter 1 again.
            at = next_link(last, topmost=True)
            if at is not None:
                click = self.click(recording.window, at, "chromium-back-link", quiet=800, max_ms=5000, keep="last",
                                   settle=20, need_change=True)
                target = click.last.image()
                m["back_link_followed"] = page_present(target) and not similar(target, last)
                if m["back_link_followed"]:
                    measured, target = self.back(recording.window, "back_link", last, 0)
                    m.update(measured)
                last = target
            # In-page links, for comparison with the reader's.
            times = []
            for _ in range(CHROMIUM_LINKS):
                at = next_link(last)
                if at is None:
                    break
                click = self.click(recording.window, at, "chromium-link", quiet=300, max_ms=5000, keep="last",
                                   settle=20, need_change=True)
                last = click.last.image()
                if len(click.frames) >= 2 and page_present(last):
                    times.append(ms(click.last.t - click.press))
            m["link_ms"] = statistics.median(times) if times else None
        finally:
            program.stop()
            shutil.rmtree(base, ignore_errors=True)
        return m


def similar(a, b, rows=0.9):
    """Whether at least that share of the two pictures' rows are identical."""
    if (a.width, a.height) != (b.width, b.height):
        return False
    return sum(1 for y in range(a.height) if a.row(y) == b.row(y)) >= rows * a.height


def entry_painted(image):
    """Whether the table of contents (the reader's or a bare window's) is painted:
    the column of entries has its 40-px rhythm of button edges, not one colour."""
    if is_blank(image, HEADER):
        return False
    # Each entry's rows differ from the rows of its neighbour's edge.
    distinct_rows = len({image.row(y) for y in range(HEADER, min(image.height, HEADER + ENTRY * CHAPTERS))})
    return distinct_rows > 3 * CHAPTERS


def places_listed(image):
    """Whether the textbook search's list shows a place: text (dark pixels) in it."""
    for y in range(SEARCH_LIST_TOP, image.height - 2):
        row = image.row(y, 2, image.width - 18)  # not the list's frame or scroll bar
        if min(row) >= 100:
            continue
        if any(r < 100 and g < 100 and b < 100 for r, g, b in zip(row[0::3], row[1::3], row[2::3])):
            return True
    return False


def list_pixels(image):
    """The rows of the search's list of places."""
    return image.pixels[SEARCH_LIST_TOP * image.stride:]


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


def match_highlighted(image):
    """Whether the page shows its active match, which the engine paints orange."""
    count = 0
    for y in range(HEADER, image.height):
        row = image.row(y)
        if b"\xff" not in row:
            continue
        count += sum(1 for r, g, b in zip(row[0::3], row[1::3], row[2::3]) if r >= 240 and 120 <= g <= 180 and b <= 80)
    return count >= MATCH_PIXELS


# ---------------------------------------------------------------------------
# Statistics and the report.


def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return {"median": statistics.median(values), "min": min(values), "max": max(values), "n": len(values)}


def fmt(s, unit="", digits=0):
    if not s:
        return "—"
    f = f"{{:.{digits}f}}"
    if s["min"] == s["max"]:
        return f.format(s["median"]) + unit
    return f"{f.format(s['median'])}{unit} ({f.format(s['min'])}–{f.format(s['max'])})"


def mib(kib):
    return None if kib is None else kib / 1024


def machine():
    cpu = "?"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    with open("/proc/meminfo") as f:
        mem_kib = int(next(line.split()[1] for line in f if line.startswith("MemTotal")))
    return {"nproc": os.cpu_count(), "cpu": cpu, "memory_gib": round(mem_kib / 1024 / 1024, 1)}


def loadavg():
    with open("/proc/loadavg") as f:
        return [float(x) for x in f.read().split()[:3]]


def collect(results, key, transform=None):
    out = [r.get(key) for r in results]
    if transform:
        out = [None if v is None else transform(v) for v in out]
    return summary(out)


def row(label, **cells):
    """A row of the figures table: its label and a cell for each program that has one."""
    return label, cells


# Rows written as (label, talmeno, bare widgets, bare + web engine, chromium).
OLD_COLUMNS = ["talmeno", "bare_widgets", "bare_webengine", "chromium"]


def cells_of(r):
    """The cells of a row in the order of COLUMNS ("" where a program has none)."""
    label, cells = r if len(r) == 2 and isinstance(r[1], dict) else (r[0], dict(zip(OLD_COLUMNS, r[1:])))
    return label, [cells.get(p, "") for p in COLUMNS]


def report(data):
    reader, bare, bare_gl, bare_we, chromium = (data[p] for p in ("talmeno", "bare_widgets", "bare_gl",
                                                                  "bare_webengine", "chromium"))
    cold = data.get("cold", {})
    gaps = data.get("eventloop", [])
    fresh = data.get("fresh", [])
    S = {
        "t_toc": collect(reader, "startup_on_screen_ms"),
        "t_toc_map": collect(reader, "startup_mapped_ms"),
        "t_bare": collect(bare, "startup_on_screen_ms"),
        "t_bare_map": collect(bare, "startup_mapped_ms"),
        "t_bare_gl": collect(bare_gl, "startup_on_screen_ms"),
        "t_bare_gl_map": collect(bare_gl, "startup_mapped_ms"),
        "t_bare_we": collect(bare_we, "startup_on_screen_ms"),
        "t_bare_we_map": collect(bare_we, "startup_mapped_ms"),
        "t_chr_window": collect(chromium, "window_ms"),
        "t_chr_map": collect(chromium, "mapped_ms"),
        "t_chr_page": collect(chromium, "page_ms"),
        "cold": collect(reader, "cold_ms"),
        "later": collect(reader, "later_ms"),
        "heavy": collect(reader, "heavy_ms"),
        "heavy_visible": collect(reader, "heavy_slide_page_visible_ms"),
        "cold_dur": collect(reader, "cold_slide_duration_ms"),
        "later_dur": collect(reader, "later_slide_duration_ms"),
        "cold_frames": collect(reader, "cold_slide_frames"),
        "later_frames": collect(reader, "later_slide_frames"),
        "cold_positions": collect(reader, "cold_slide_positions"),
        "later_positions": collect(reader, "later_slide_positions"),
        "cold_fps": collect(reader, "cold_slide_fps"),
        "later_fps": collect(reader, "later_slide_fps"),
        "cold_start": collect(reader, "cold_slide_start_ms"),
        "later_start": collect(reader, "later_slide_start_ms"),
        "cold_visible": collect(reader, "cold_slide_page_visible_ms"),
        "later_telling": collect(reader, "later_slide_first_telling_ms"),
        "link": collect(reader, "link_ms"),
        "renderers_first": collect(reader, "renderers_first"),
        "renderers_long": collect(reader, "renderers_long"),
        "requests_sweep": collect(fresh, "requests_sweep"),
        "requests_rest": collect(fresh, "requests_rest"),
        "sweep_ms": collect(fresh, "requests_sweep_ms"),
        "onmap_after_start": collect(fresh, "onmap_click_after_start_ms"),
        "onmap_after_map": collect(fresh, "onmap_click_after_map_ms"),
        "tocfast_after_header": collect(reader, "tocfast_after_header_ms"),
        "lead_ms": collect(reader, "lead_ms"),
        "chr_link": collect(chromium, "link_ms"),
        "back_chapter": collect(fresh, "back_chapter_ms"),
        "back_link": collect(fresh, "back_link_ms"),
        "chr_back_link": collect(chromium, "back_link_ms"),
        "rest_moves": collect(fresh, "requests_rest_moves"),
        "scan_requests": collect(fresh, "scan_requests"),
        "scan_rests": collect(fresh, "scan_rests"),
        "scan_ms": collect(fresh, "scan_ms"),
        "scan_samples": collect(fresh, "scan_samples"),
        "scan_renderers_start": collect(fresh, "scan_renderers_start"),
        "scan_renderers_max": collect(fresh, "scan_renderers_max"),
        "scan_renderers_after": collect(fresh, "scan_renderers_after"),
        "scan_pss_start": collect(fresh, "scan_pss_start", mib),
        "scan_pss_max": collect(fresh, "scan_pss_max", mib),
        "scan_pss_after": collect(fresh, "scan_pss_after", mib),
        "scan_pss_chapter": collect(fresh, "scan_pss_chapter", mib),
        "scan_idle_ratio": per_run_ratio(fresh, "scan_pss_after", "scan_pss_start"),
        "scan_fp_start": collect(fresh, "scan_footprint_start", mib),
        "scan_fp_after": collect(fresh, "scan_footprint_after", mib),
        "scan_fp_chapter": collect(fresh, "scan_footprint_chapter", mib),
        "scan_fp_idle_ratio": per_run_ratio(fresh, "scan_footprint_after", "scan_footprint_start"),
        "search_first": collect(fresh, "search_first_ms"),
        "search_all": collect(fresh, "search_all_ms"),
        "search_chapter_first": collect(fresh, "search_chapter_first_ms"),
        "search_chapter_all": collect(fresh, "search_chapter_all_ms"),
        "search_second": collect(fresh, "search_second_all_ms"),
        "search_place": collect(fresh, "search_place_ms"),
        "search_requests": collect(fresh, "search_requests"),
        "search_chapter_requests": collect(fresh, "search_chapter_requests"),
        "search_samples": collect(fresh, "search_samples"),
        "search_chapter_samples": collect(fresh, "search_chapter_samples"),
        "search_renderers_start": collect(fresh, "search_renderers_start"),
        "search_renderers_max": collect(fresh, "search_renderers_max"),
        "search_renderers_after": collect(fresh, "search_renderers_after"),
        "search_chapter_renderers_max": collect(fresh, "search_chapter_renderers_max"),
        "search_pss_start": collect(fresh, "search_pss_start", mib),
        "search_pss_max": collect(fresh, "search_pss_max", mib),
        "search_pss_after": collect(fresh, "search_pss_after", mib),
        "search_idle_ratio": per_run_ratio(fresh, "search_pss_after", "search_pss_start"),
        "search_fp_start": collect(fresh, "search_footprint_start", mib),
        "search_fp_after": collect(fresh, "search_footprint_after", mib),
        "search_fp_idle_ratio": per_run_ratio(fresh, "search_footprint_after", "search_footprint_start"),
        "later_visible": collect(reader, "later_slide_page_visible_ms"),
        "pss_idle": collect(reader, "pss_idle", mib),
        "pss_first": collect(reader, "pss_first", mib),
        "pss_long": collect(reader, "pss_long", mib),
        "pss_bare": collect(bare, "pss_idle", mib),
        "pss_bare_gl": collect(bare_gl, "pss_idle", mib),
        "pss_bare_we": collect(bare_we, "pss_idle", mib),
        "pss_chr": collect(chromium, "pss_page", mib),
        "fp_idle": collect(reader, "footprint_idle", mib),
        "fp_first": collect(reader, "footprint_first", mib),
        "fp_long": collect(reader, "footprint_long", mib),
        "fp_bare": collect(bare, "footprint_idle", mib),
        "fp_bare_gl": collect(bare_gl, "footprint_idle", mib),
        "fp_bare_we": collect(bare_we, "footprint_idle", mib),
        "fp_chr": collect(chromium, "footprint_page", mib),
    }
    for p in PROGRAMS:
        S["cold_on_screen_" + p] = collect(cold.get(p, []), "cold_on_screen_ms")
        S["cold_mapped_" + p] = collect(cold.get(p, []), "cold_mapped_ms")
    gap_rows = []  # the event-loop test's rows, in the order it printed them
    for r in gaps:
        for k in r:
            if k.startswith("gap_") and k[4:] not in gap_rows:
                gap_rows.append(k[4:])
    for name in gap_rows:
        S["gap_" + name] = collect(gaps, "gap_" + name)
        S["turns_" + name] = collect(gaps, "turns_" + name)
    cold_first_frame = [r.get("cold_slide_page_visible_from_first_frame") for r in reader]
    later_first_frame = [r.get("later_slide_page_visible_from_first_frame") for r in reader]
    # Each way of choosing a chapter: first seen, painted and slide over, slide start.
    for key, _, _, _, in_fresh in CHOICES:
        source = fresh if in_fresh else reader
        S[key + "_seen"] = collect(source, key + "_slide_page_visible_ms")
        S[key + "_painted"] = collect(source, key + "_ms")
        S[key + "_start"] = collect(source, key + "_slide_start_ms")
    # A double click against the single click of the same run.
    for what, suffix in (("seen", "_slide_page_visible_ms"), ("painted", "_ms")):
        S["double_minus_" + what] = summary([
            r["double" + suffix] - r["later" + suffix] for r in reader
            if r.get("double" + suffix) is not None and r.get("later" + suffix) is not None])

    def runs(flags):
        told = [v for v in flags if v is not None]
        text = f"{sum(1 for v in told if v)}/{len(told)}"
        if len(told) < len(flags):
            text += f" ({len(flags) - len(told)} could not tell)"
        return text

    def per_program(prefix, digits=0):
        return {p: fmt(S[prefix + p], digits=digits) for p in PROGRAMS if S.get(prefix + p)}

    skipped = "skipped (needs root)" if data.get("cold_skipped") else ""
    rows = [
        row("Start-up: process start → window mapped (ms)", talmeno=fmt(S["t_toc_map"]),
            bare_widgets=fmt(S["t_bare_map"]), bare_gl=fmt(S["t_bare_gl_map"]),
            bare_webengine=fmt(S["t_bare_we_map"]), chromium=fmt(S["t_chr_map"])),
        row("Start-up: process start → table of contents painted / Chromium window painted (ms)",
            talmeno=fmt(S["t_toc"]), bare_widgets=fmt(S["t_bare"]), bare_gl=fmt(S["t_bare_gl"]),
            bare_webengine=fmt(S["t_bare_we"]), chromium=fmt(S["t_chr_window"])),
        row("Start-up from the disk (page cache dropped): process start → window mapped (ms)",
            **(per_program("cold_mapped_") or {"talmeno": skipped})),
        row("Start-up from the disk (page cache dropped): process start → table of contents painted / "
            "Chromium window painted (ms)", **(per_program("cold_on_screen_") or {"talmeno": skipped})),
        row("First chapter, cold: press → page painted, slide over (ms); Chromium: start → page painted",
            talmeno=fmt(S["cold"]), chromium=fmt(S["t_chr_page"])),
        row("In-page link (no slide): press → page painted (ms; median of a run's links)", talmeno=fmt(S["link"]),
            chromium=fmt(S["chr_link"])),
        row("Back (Alt+Left) from a chapter's first page to the previous chapter, opened just before it (2 → 1): "
            "key press → page painted (ms)", talmeno=fmt(S["back_chapter"])),
        row("Back (Alt+Left) between two pages of one chapter (chapter 1, its next-chapter link, back to chapter 1): "
            "key press → page painted (ms)", talmeno=fmt(S["back_link"]), chromium=fmt(S["chr_back_link"])),
    ]
    for key, description, _, _, _ in CHOICES:
        rows.append(row(f"{description}: press → page first seen / painted, slide over / slide starts (ms)",
                        talmeno=f"{fmt(S[key + '_seen'])} / {fmt(S[key + '_painted'])} / {fmt(S[key + '_start'])}"))
    rows += [
        row("Double click minus the single click (chapter 2) of the same run: page first seen / painted (ms)",
            talmeno=f"{fmt(S['double_minus_seen'])} / {fmt(S['double_minus_painted'])}"),
        row("Picked as soon as the table of contents is back: header press → entry press / chapter 5's press → "
            "its page painted (ms)", talmeno=f"{fmt(S['tocfast_after_header'])} / {fmt(S['lead_ms'])}"),
        row("Click the moment the window appears: process start → click / window mapped → click (ms)",
            talmeno=f"{fmt(S['onmap_after_start'])} / {fmt(S['onmap_after_map'])}"),
        row("Slide, cold: duration (ms, fitted)", talmeno=fmt(S["cold_dur"])),
        row("Slide, cold: frames shown / distinct positions / positions per second",
            talmeno=f"{fmt(S['cold_frames'])} / {fmt(S['cold_positions'])} / {fmt(S['cold_fps'])}"),
        row("Slide, cold: press → slide starts (ms)", talmeno=fmt(S["cold_start"])),
        row("Slide, cold: press → page first visible (ms)", talmeno=fmt(S["cold_visible"])),
        row("Slide, cold: page visible from its first frame (runs)", talmeno=runs(cold_first_frame)),
        row("Slide, later: duration (ms, fitted)", talmeno=fmt(S["later_dur"])),
        row("Slide, later: frames shown / distinct positions / positions per second",
            talmeno=f"{fmt(S['later_frames'])} / {fmt(S['later_positions'])} / {fmt(S['later_fps'])}"),
        row("Slide, later: press → slide starts (ms)", talmeno=fmt(S["later_start"])),
        row("Slide, later: press → page first visible (ms)", talmeno=fmt(S["later_visible"])),
        row("Slide, later: press → first frame that can tell the page from the previous one (ms)",
            talmeno=fmt(S["later_telling"])),
        row("Slide, later: page visible from its first frame (runs)", talmeno=runs(later_first_frame)),
    ]
    for name in gap_rows:
        rows.append(row(f"Event loop, {GAP_LABELS.get(name, name)} (tests/tst_eventloop): longest gap between two "
                        "turns (ms) / turns",
                        talmeno=f"{fmt(S['gap_' + name])} / {fmt(S['turns_' + name])}"))
    rows += [
        row("PSS, idle on the table of contents (MiB)", talmeno=fmt(S["pss_idle"], digits=1),
            bare_widgets=fmt(S["pss_bare"], digits=1), bare_gl=fmt(S["pss_bare_gl"], digits=1),
            bare_webengine=fmt(S["pss_bare_we"], digits=1)),
        row("PSS, first chapter open (MiB); Chromium: same page", talmeno=fmt(S["pss_first"], digits=1),
            chromium=fmt(S["pss_chr"], digits=1)),
        row(f"PSS, after all {CHAPTERS} chapters and {data['links']} links (MiB)",
            talmeno=fmt(S["pss_long"], digits=1)),
        row(f"Page renderer processes: first chapter open / after all {CHAPTERS} chapters and {data['links']} links",
            talmeno=f"{fmt(S['renderers_first'])} / {fmt(S['renderers_long'])}"),
        row("Footprint (every resident page once), idle on the table of contents (MiB)",
            talmeno=fmt(S["fp_idle"], digits=1), bare_widgets=fmt(S["fp_bare"], digits=1),
            bare_gl=fmt(S["fp_bare_gl"], digits=1), bare_webengine=fmt(S["fp_bare_we"], digits=1)),
        row("Footprint, first chapter open (MiB); Chromium: same page", talmeno=fmt(S["fp_first"], digits=1),
            chromium=fmt(S["fp_chr"], digits=1)),
        row(f"Footprint, after all {CHAPTERS} chapters and {data['links']} links (MiB)",
            talmeno=fmt(S["fp_long"], digits=1)),
        row(f"Pages asked of the site while the pointer sweeps down all {CHAPTERS} entries (40 px per 100 ms, "
            f"no click; counted until {SWEEP_AFTER_S:.0f} s after) / while it rests on one entry for "
            f"{REST_ON_ENTRY_S:.0f} s, moving 1 px and back every {JITTER_EVERY} ms",
            talmeno=f"{fmt(S['requests_sweep'])} / {fmt(S['requests_rest'])}"),
        row(f"{SCAN}: pages asked of the site (counted until {SWEEP_AFTER_S:.0f} s after) / rests made",
            talmeno=f"{fmt(S['scan_requests'])} / {fmt(S['scan_rests'])}"),
        row(f"{SCAN}: page renderer processes at its start / at most during it (sampled every "
            f"{SCAN_SAMPLE_S * 1000:.0f} ms) / {SCAN_IDLE_S} s after it",
            talmeno=f"{fmt(S['scan_renderers_start'])} / {fmt(S['scan_renderers_max'])} / "
                    f"{fmt(S['scan_renderers_after'])}"),
        row(f"{SCAN}: PSS at its start / at most during it / {SCAN_IDLE_S} s after it, idle / with chapter 1 then "
            "opened (MiB)",
            talmeno=" / ".join(fmt(S[k], digits=1) for k in ("scan_pss_start", "scan_pss_max", "scan_pss_after",
                                                               "scan_pss_chapter"))),
        row(f"{SCAN}: footprint at its start / {SCAN_IDLE_S} s after it, idle / with chapter 1 then opened (MiB)",
            talmeno=" / ".join(fmt(S[k], digits=1) for k in ("scan_fp_start", "scan_fp_after", "scan_fp_chapter"))),
        row(f"{SEARCH}, first term, none read (\"{SEARCH_TERM}\", in {SEARCH_PLACES} chapters; Ctrl+F on the table "
            f"of contents of a fresh reader at rest, then the term typed a key every {TYPING_EVERY} ms): last key → "
            "first place listed / all places listed (ms)",
            talmeno=f"{fmt(S['search_first'])} / {fmt(S['search_all'])}"),
        row(f"{SEARCH}, first term with chapter 1 open (its page in sight; a fresh reader): last key → first place "
            "listed / all places listed (ms)",
            talmeno=f"{fmt(S['search_chapter_first'])} / {fmt(S['search_chapter_all'])}"),
        row(f"{SEARCH}, second term, all read (\"{SECOND_TERM}\" typed over the first after Ctrl+A): last key → "
            "places listed (ms)", talmeno=fmt(S["search_second"])),
        row(f"{SEARCH}, Enter after the second term: its first place (chapter {SECOND_FIRST_CHAPTER}) opened: key press "
            "→ page painted, slide over, its match highlighted (ms)", talmeno=fmt(S["search_place"])),
        row(f"{SEARCH}, first term, none in sight: pages asked of the site / page renderer processes before it / at "
            f"most while it runs (sampled every {SCAN_SAMPLE_S * 1000:.0f} ms) / {SEARCH_IDLE_S} s after its last key",
            talmeno=" / ".join(fmt(S[k]) for k in ("search_requests", "search_renderers_start", "search_renderers_max",
                                                   "search_renderers_after"))),
        row(f"{SEARCH}, first term with chapter 1 open: pages asked of the site / page renderer processes at most "
            "while it runs",
            talmeno=f"{fmt(S['search_chapter_requests'])} / {fmt(S['search_chapter_renderers_max'])}"),
        row(f"{SEARCH}, first term, none in sight: PSS before it / at most while it runs / {SEARCH_IDLE_S} s after its "
            "last key (MiB)",
            talmeno=" / ".join(fmt(S[k], digits=1) for k in ("search_pss_start", "search_pss_max",
                                                               "search_pss_after"))),
        row(f"{SEARCH}, first term, none in sight: footprint before it / {SEARCH_IDLE_S} s after its last key (MiB)",
            talmeno=" / ".join(fmt(S[k], digits=1) for k in ("search_fp_start", "search_fp_after"))),
    ]

    def ratio(a, b):
        if not a or not b or not b["median"]:
            return None
        return a["median"] / b["median"]

    def verdict(ok):
        return "—" if ok is None else ("met" if ok else "**not met**")

    targets = []
    for label, a, b in (("", "t_toc", "t_bare_gl"), (" from the disk", "cold_on_screen_talmeno",
                                                       "cold_on_screen_bare_gl")):
        r = ratio(S[a], S[b])
        targets.append((f"Table of contents on screen{label} ≤ 1.15× the GL-capable bare window",
                        f"{fmt(S[a])} vs {fmt(S[b])} ms: ×{r:.2f}" if r else ((label and skipped) or "—"),
                        verdict(None if r is None else r <= 1.15)))
    r = ratio(S["t_toc"], S["t_chr_window"])
    targets.append(("… and well under (≤ 0.5×) Chromium's time to its window",
                    f"{fmt(S['t_toc'])} vs {fmt(S['t_chr_window'])} ms: ×{r:.2f}" if r else "—",
                    verdict(None if r is None else r <= 0.5)))
    floor = f"; the engine's floor, an in-page link painted {fmt(S['link'])} ms after the press" if S["link"] else ""
    for key, description, seen_goal, painted_goal, _ in CHOICES:
        v, p = S[key + "_seen"], S[key + "_painted"]
        if seen_goal is not None:
            targets.append((f"{description}: page first seen ≤ {seen_goal} ms after the press",
                            (f"{fmt(v)} ms" if v else "—") + (floor if seen_goal > 40 else ""),
                            verdict(None if not v else v["median"] <= seen_goal)))
        if painted_goal is not None:
            targets.append((f"{description}: page painted and slide over ≤ {painted_goal} ms after the press",
                            f"{fmt(p)} ms" if p else "—", verdict(None if not p else p["median"] <= painted_goal)))
    for what, label in (("seen", "first seen"), ("painted", "painted")):
        d = S["double_minus_" + what]
        targets.append((f"Double click: page {label} no later than the single click of the same run + {DOUBLE_SLACK} ms",
                        f"{fmt(S['double_' + what])} vs {fmt(S['later_' + what])} ms; per run "
                        f"{fmt(d)} ms later" if d else "—", verdict(None if not d else d["median"] <= DOUBLE_SLACK)))
    targets.append(("Click the moment the window appears: the slide starts at the press",
                    f"press → slide starts {fmt(S['onmap_start'])} ms (idle window, first chapter: "
                    f"{fmt(S['cold_start'])} ms)" if S["onmap_start"] else "—", "reported"))
    chromium_back = S["chr_back_link"]
    for key, label in (("back_chapter", "from a chapter's first page to the previous chapter (opened just before it)"),
                       ("back_link", "between two pages of one chapter (after its next-chapter link)")):
        b = S[key]
        targets.append((f"Back (Alt+Left) {label}: page painted no later than Chromium's Back on the same two pages "
                        "(chapter 1 and its next-chapter link)",
                        f"{fmt(b)} vs {fmt(chromium_back)} ms" if b and chromium_back
                        else (f"{fmt(b)} ms" if b else "—"),
                        verdict(None if not b or not chromium_back else b["median"] <= chromium_back["median"])))
    for label, key in (("cold", "cold"), ("later", "later")):
        f, d = S[key + "_positions"], S[key + "_dur"]
        targets.append((f"Slide ({label}): ≥ 15 distinct frames (≥ 50 per second)",
                        f"{fmt(f)} positions, {fmt(S[key + '_fps'])} per second" if f else "—",
                        verdict(None if not f else f["median"] >= 15)))
        targets.append((f"Slide ({label}): 300 ± 20 ms",
                        f"{fmt(d)} ms: ×{d['median'] / 300:.2f}" if d else "—",
                        verdict(None if not d else abs(d["median"] - 300) <= 20)))
        flags = [v for v in (cold_first_frame if label == "cold" else later_first_frame) if v is not None]
        seen = sum(1 for v in flags if v)
        targets.append((f"Slide ({label}): the incoming page visible from its first frame",
                        f"{runs(cold_first_frame if label == 'cold' else later_first_frame)} runs; page first visible "
                        f"{fmt(S[key + '_visible'])} ms after the press"
                        + ("" if flags else " (the chapters' pages look alike in the strip that first slides in: "
                           "the previous chapter cannot be told from the new one there)"),
                        verdict(None if not flags else seen == len(flags))))
    for name in gap_rows:
        g = S["gap_" + name]
        targets.append((f"Event loop, {name}: no gap between two turns over {GAP_GOAL} ms",
                        f"longest {fmt(g)} ms" if g else "—", verdict(None if not g else g["median"] <= GAP_GOAL)))

    def also(a, b):
        f = ratio(S[a], S[b])
        return f" (footprint ×{f:.2f})" if f else ""

    r = ratio(S["pss_first"], S["pss_chr"])
    targets.append(("Memory (PSS), chapter open ≤ 0.70× Chromium's app window on the same page",
                    f"{fmt(S['pss_first'], digits=1)} vs {fmt(S['pss_chr'], digits=1)} MiB: ×{r:.2f}"
                    + also("fp_first", "fp_chr") if r else "—",
                    verdict(None if r is None else r <= 0.70)))
    n = S["renderers_first"]
    targets.append(("Page renderer processes with a chapter open: no more than one shown page and one ready page (2)",
                    f"{fmt(n)} (after all chapters and links: {fmt(S['renderers_long'])})" if n else "—",
                    verdict(None if not n else n["max"] <= 2)))
    r = ratio(S["pss_long"], S["pss_first"])
    targets.append((f"Memory (PSS) after all chapters and {data['links']} links ≤ 1.15× after the first chapter",
                    f"{fmt(S['pss_long'], digits=1)} vs {fmt(S['pss_first'], digits=1)} MiB: ×{r:.2f}"
                    + also("fp_long", "fp_first") if r else "—",
                    verdict(None if r is None else r <= 1.15)))
    pages = [p for r in fresh for p in r.get("requests_sweep_pages", [])]
    sweep = S["requests_sweep"]
    targets.append((f"Requests: the pointer sweeping down the {CHAPTERS} entries at a reading pace, no click, asks "
                    "the site for no page",
                    f"{fmt(sweep)} per sweep of {fmt(S['sweep_ms'])} ms"
                    + (f" ({', '.join(sorted(set(pages)))})" if pages else "") if sweep else "—",
                    verdict(None if not sweep else sweep["median"] == 0)))
    rest = S["requests_rest"]
    pages = [p for r in fresh for p in r.get("requests_rest_pages", [])]
    targets.append((f"Requests: a {REST_ON_ENTRY_S:.0f} s rest on one entry, the pointer moving 1 px and back every "
                    f"{JITTER_EVERY} ms, asks for one page",
                    f"{fmt(rest)} over {fmt(S['rest_moves'])} moves"
                    + (f" ({', '.join(sorted(set(pages)))})" if pages else "") if rest else "—",
                    verdict(None if not rest else rest["median"] == 1)))
    pages = [p for r in fresh for p in r.get("scan_requests_pages", [])]
    targets.append((f"{SCAN}: pages the reader asks of the site",
                    f"{fmt(S['scan_requests'])} over {fmt(S['scan_rests'])} rests"
                    + (f" ({', '.join(sorted(set(pages)))})" if pages else "") if S["scan_requests"] else "—",
                    "reported"))
    n = S["scan_renderers_max"]
    targets.append((f"{SCAN}: page renderer processes ≤ {SCAN_RENDERERS_GOAL} throughout",
                    f"at most {fmt(n)} (sampled every {SCAN_SAMPLE_S * 1000:.0f} ms, {fmt(S['scan_samples'])} "
                    "samples)" if n else "—", verdict(None if not n else n["max"] <= SCAN_RENDERERS_GOAL)))
    opened, source = (S["pss_first"], "the reader run's first chapter") if S["pss_first"] else \
        (S["scan_pss_chapter"], "chapter 1 opened after it in the same reader")
    r = ratio(S["scan_pss_max"], opened)
    targets.append((f"{SCAN}: memory (PSS) never above the figure with a chapter open",
                    f"at most {fmt(S['scan_pss_max'], digits=1)} vs {fmt(opened, digits=1)} MiB ({source}): "
                    f"×{r:.2f}" if r else "—", verdict(None if r is None else r <= 1.0)))
    q, f = S["scan_idle_ratio"], S["scan_fp_idle_ratio"]
    judged, shared = idle_judgement(fresh, "scan", q, f, "start, after")
    targets.append((f"{SCAN}: memory (PSS) {SCAN_IDLE_S} s after it, idle, within {SCAN_IDLE_SLACK:.0%} of its start",
                    f"{fmt(S['scan_pss_after'], digits=1)} vs {fmt(S['scan_pss_start'], digits=1)} MiB: "
                    f"×{q['median']:.3f} per run" + (f" (footprint ×{f['median']:.3f})" if f else "") + shared
                    if q else "—",
                    verdict(None if not judged else judged["median"] <= 1 + SCAN_IDLE_SLACK)))
    a, b, c = S["search_all"], S["search_first"], S["search_chapter_all"]
    targets.append((f"{SEARCH}: every place of a first term typed a key every {TYPING_EVERY} ms listed ≤ {SEARCH_GOAL} "
                    "ms after the last key, no chapter read before",
                    f"{fmt(a)} ms (the first place {fmt(b)} ms; with chapter 1 open: all {fmt(c)} ms)" if a else "—",
                    verdict(None if not a else a["median"] <= SEARCH_GOAL)))
    a = S["search_second"]
    targets.append((f"{SEARCH}: a second term's places listed ≤ {SECOND_GOAL} ms after the last key, every chapter "
                    "read", f"{fmt(a)} ms" if a else "—", verdict(None if not a else a["median"] <= SECOND_GOAL)))
    a = S["search_place"]
    targets.append((f"{SEARCH}: Enter opens the first place, its match highlighted",
                    f"page painted, slide over, match highlighted {fmt(a)} ms after the key press" if a else "—",
                    "reported"))
    alone, beside = S["search_renderers_max"], S["search_chapter_renderers_max"]
    most = max([n["max"] for n in (alone, beside) if n], default=None)
    targets.append((f"{SEARCH}: page renderer processes ≤ {SEARCH_RENDERERS_GOAL} throughout, counting the page in "
                    "sight",
                    f"at most {fmt(alone)} with no page in sight, {fmt(beside)} with chapter 1 open (sampled every "
                    f"{SCAN_SAMPLE_S * 1000:.0f} ms, {fmt(S['search_samples'])} and "
                    f"{fmt(S['search_chapter_samples'])} samples)" if most is not None else "—",
                    verdict(None if most is None else most <= SEARCH_RENDERERS_GOAL)))
    q, f = S["search_idle_ratio"], S["search_fp_idle_ratio"]
    judged, shared = idle_judgement(fresh, "search", q, f, "before, after")
    targets.append((f"{SEARCH}: memory (PSS) {SEARCH_IDLE_S} s after a first term's last key within "
                    f"{SEARCH_IDLE_SLACK:.0%} of before it",
                    f"{fmt(S['search_pss_after'], digits=1)} vs {fmt(S['search_pss_start'], digits=1)} MiB: "
                    f"×{q['median']:.3f} per run" + (f" (footprint ×{f['median']:.3f})" if f else "") + shared
                    if q else "—",
                    verdict(None if not judged else judged["median"] <= 1 + SEARCH_IDLE_SLACK)))
    return S, rows, targets


def sharers(data):
    seen = [v for program in ("talmeno", "bare_widgets", "bare_gl", "bare_webengine") for r in data[program]
            for k, v in r.items() if k.startswith("sharers_")]
    seen += [v for r in data.get("fresh", []) for k, v in r.items()
             if k.startswith("scan_sharers_") or k.startswith("search_sharers_")]
    return f"at most {max(seen)}" if seen and max(seen) else "none"


def per_run_ratio(runs, after, before):
    """The summary of after / before, run by run, over the runs that have both."""
    return summary([r[after] / r[before] for r in runs if r.get(after) and r.get(before)])


def idle_judgement(fresh, key, pss, footprint, readings):
    """The ratio a memory's return after idle time is judged by, and what to say of other programs mapping
    Qt: while they come or go between the two readings, the PSS moves with them, so the footprint is judged."""
    shared = sorted({(r.get(f"{key}_sharers_start"), r.get(f"{key}_sharers_after")) for r in fresh
                     if r.get(f"{key}_sharers_start") != r.get(f"{key}_sharers_after")})
    judged = footprint if shared and footprint else pss
    said = (f"; other programs mapping Qt ({readings}): " + ", ".join(f"{a}, {b}" for a, b in shared)
            + (", so judged by the footprint" if footprint else "") if shared else "")
    return judged, said


def markdown(data, rows, targets):
    mach = data["machine"]
    lines = [
        "# Talmeno benchmark",
        "",
        f"Run {data['date']} by `bench/run` ({data['runs']} runs per figure: median (min–max)), "
        f"on the reader built from {data.get('source', '?')}.",
        "",
        f"Machine: {mach['nproc']} cores, {mach['cpu']}, {mach['memory_gib']} GiB memory; "
        f"Xvfb 1280x1024x24 without a window manager; demo site on a loopback port (Python http.server).",
        f"Load average (1, 5, 15 min) before the run: {' '.join(f'{x:.2f}' for x in data['load_before'])}; "
        f"after: {' '.join(f'{x:.2f}' for x in data['load_after'])}."
        + (" **The machine was busy during this run; its times are noisy.**" if data["busy"] else ""),
        f"Other processes mapping Qt's libraries at the memory readings (they lower the Qt programs' PSS): "
        f"{sharers(data)}.",
    ]
    if data.get("note"):
        lines.append(data["note"])
    lines += [
        "",
        "| Figure | " + " | ".join(COLUMNS.values()) + " |",
        "|---" * (len(COLUMNS) + 1) + "|",
    ]
    for r in rows:
        label, cells = cells_of(r)
        lines.append(f"| {label} | {' | '.join(cells)} |")
    lines += [
        "",
        "| Target | Measured | Verdict |",
        "|---|---|---|",
    ]
    lines += [f"| {' | '.join(t)} |" for t in targets]
    lines += [
        "",
        "![Start-up of each program, warm and from the disk](startup.svg)",
        "",
        "![The slide's measured position against time, first and a later chapter](slide.svg)",
        "",
        "![Choosing a chapter: page first seen and painted after the press, for each way of choosing it]"
        "(chapters.svg)",
        "",
        "How the figures are taken:",
        "",
        "- Times run on CLOCK_MONOTONIC from the moment just before a program is launched, or from the injected "
        "press (XTest press and release, back to back; for the keyboard, the key press). `framegrab` injects the "
        "pointer's motion, the clicks and the keys itself, straight through XTest, and grabs the window's pixels "
        "on every XDamage report; a frame is a grab that differs from the one before. It ran at "
        + {"real-time": "the lowest real-time priority (SCHED_FIFO), so that a busy machine delays neither its "
                        "timed input nor its grabs",
           "normal": "normal priority (real-time refused), so a busy machine may delay its timed input by a few "
                     "ms"}.get("/".join(data.get("framegrab_scheduling", [])) or "?", "mixed priorities")
        + ".",
        "- Choosing a chapter. Rest 200 ms: the pointer moves onto the entry in one motion and the press comes "
        "exactly 200 ms after that motion (the first chapter, the second, and the heaviest from its place once "
        "those two are gone). Enter after 300 ms of focus: Tab moves the keyboard focus onto the entry, Enter "
        "follows 300 ms after the Tab; in a fresh reader the window is first made active by a press on the empty "
        "part of the header row, which leaves the focus on the first entry, so Tab brings it to the second "
        "(chapter 2); later, going back to the table of contents leaves it on the top entry and Tab brings it to "
        "the next (chapter 4). No rest: motion and press sent back to back (a fresh reader's chapter 1, and "
        "chapter 3). As soon as the contents are back: chapter 5 is opened with no rest, its header pressed once "
        f"the window has been still for {BACK_AFTER} ms, and chapter 6 clicked (no rest) at the first frame after "
        "that press, which shows the table of contents again. Double click: after a 200 ms rest, a second press "
        "and release 120 ms after the first (chapter 7), compared run by run with the single click on chapter 2; "
        "the second click hides the entry mid-slide, and the slide is followed on the contents with and without "
        "it. The moment the window appears: a fresh reader's first entry clicked (no rest) at the first frame of "
        "its window with its content painted (40 distinct rows of pixels). First chapter, cold: in a reader "
        "that has shown its table of contents for 1 s and come to rest; each of the fresh readers serves one "
        f"figure only. Zoomed: once chapter 7 is on screen, Ctrl+plus is pressed {ZOOM_STEPS} times in the chapter "
        f"view (Chromium's levels: 100, 110, {ZOOM_LEVEL} %), and once the level shown over the page has gone, "
        "chapters 8 and 9 are chosen as chapter 2 was (rest 200 ms); then Ctrl+0 sets the zoom back to 100 % "
        "before the long run. Keys with modifiers are pressed as a hand presses them, through XTest: the "
        "modifier down, the key down and up, the modifier up (Shift too for a key's shifted sign, such as plus).",
        f"- Back: Alt+Left with the pointer resting on the page's left margin (nothing under it changes its look), "
        "timed from the key press to the last frame before the window has been still for "
        f"{BACK_QUIET / 1000:.1f} s, provided that frame shows the previous page as it was (its links painted, 90 % "
        "of its rows as before). In a fresh reader: chapter 1 and then chapter 2 chosen after a 200 ms rest, Back "
        "(chapter 2's page to chapter 1's, kept frozen beside it); then chapter 1's next-chapter link in its top "
        "line (to chapter 2's page, in the same page) and Back again. Chromium's app window: chapter 1 as it "
        "starts, the same link, Back; its links below are followed after that.",
        "- Page first seen: the first frame of the slide whose incoming strip shows the final page; painted and "
        "slide over: the last frame before the window stays still, provided the page's links are painted in it; "
        "slide starts: where the line fitted through the slide's frames leaves 0.",
        "- Renderers: the reader's processes that render pages (Qt WebEngine's are forked by its zygote and keep "
        "its command line: the zygote's children), counted with the memory readings.",
        "- Requests: the demo site is Python's http.server, whose log of the requests it answers is counted for "
        f"pages (.html). In a fresh reader at rest: the pointer sweeps down the column of entries from the header "
        f"row to below the last entry, {SWEEP[3]} px every {SWEEP[4]} ms (40 px per 100 ms), no click, and the pages asked for are "
        f"counted until {SWEEP_AFTER_S:.0f} s after its last step; then it rests on the fifth entry for "
        f"{REST_ON_ENTRY_S:.0f} s as a hand rests, moving 1 px right and back every {JITTER_EVERY} ms.",
        f"- Slow scan: in a fresh reader at rest, the pointer rests {SCAN_REST} ms on each entry's centre in turn, "
        f"from the first entry to the last and back up, over and over for {SCAN_S} s, moving from one to the next "
        f"in {SCAN_STEPS} steps {SCAN_STEP_MS} ms apart, no click; at its end it leaves the column for the empty "
        "header row. Pages: the site's log as above, until "
        f"{SWEEP_AFTER_S:.0f} s after (pages the engine takes from its own cache are not in it). Its process tree "
        f"is read every {SCAN_SAMPLE_S * 1000:.0f} ms while the pointer moves (renderers and PSS, as below); the "
        f"PSS and footprint just before it, {SCAN_IDLE_S} s after its last motion (the pointer still), and once "
        "chapter 1 is then opened in the same reader. The figure with a chapter open it is held to is the reader "
        "run's first chapter. Its return after the idle time is judged by the PSS, or by the footprint when other "
        "programs mapping Qt's libraries came or went between the two readings.",
        f"- Textbook search: in a fresh reader at rest, a press on the empty header row makes the window active "
        f"(the focus on the first entry); then Ctrl+F and {', '.join(SEARCH_TERM)}, one key every {TYPING_EVERY} ms, "
        "nothing read before. Times run from the last key's press. First place listed: the first frame whose list "
        "shows text and differs from the list at that press. All listed: the last frame that changes more than a "
        "3-px column (the field's caret blinks: framegrab does not count such a change) before the window has been "
        "still for "
        f"{SEARCH_QUIET / 1000:.0f} s; the count beside the field cannot be read from the pixels, but in a run "
        "with its frames kept that last change was the last chapter's place (the heaviest, chapter 11, the sixth) "
        "coming in, the count no longer saying \"поиск…\". Pages: the site's log, as for the requests. The process "
        f"tree is read every {SCAN_SAMPLE_S * 1000:.0f} ms while it runs (renderers and PSS), and its PSS and "
        f"footprint just before Ctrl+F and {SEARCH_IDLE_S} s after the last key, the search still open. Then "
        f"Ctrl+A and {', '.join(SECOND_TERM)} the same way (listed: the last change, 1 s still after it), and Enter "
        "in the field: the last frame before the window has been still for 1 s, provided the page shows its "
        f"active match (at least {MATCH_PIXELS} pixels of the engine's orange). The first term again in a second "
        "fresh reader, once chapter 1 has been opened (200 ms rest, click) and its header pressed: chapter 1's "
        "page is in sight while the others are read.",
        "- On screen: the first frame identical to the picture the window settles on (still for 0.8 s). "
        "Chromium's window: its first picture after it is mapped.",
        "- Page painted, slide over: the last frame before the window stays still (1.5 s cold, 0.8 s later), "
        "provided the page's links are painted in it. Chromium's page: the same rule from its start.",
        "- Cold: the first chapter after start, once the table of contents has been on screen for 1 s and the "
        "process tree is idle. Later: the second chapter, after going back to the table of contents (the window "
        "still for 0.3 s).",
        f"- Pages (demo-site/): cold is chapter 1, later chapter 2, the heaviest chapter {HEAVY_CHAPTER} "
        "(page and figures about 1.7 MB; most of it a picture below the first screen) comes third, then chapters "
        f"4, 3, 5, 6 and 7 as above, and 8 and 9 at {ZOOM_LEVEL} %; the long run opens chapter 10 and then follows "
        "the lowest link on the screen (the top line's next-chapter link, or a link to another chapter in the "
        "text). Chromium's app window opens chapter 1.",
        "- Slide: each frame's offset is found by matching the outgoing table of contents; the duration is the "
        "least-squares line through (time, offset) over the full width; frames are the frames with the contents "
        "part-way. Page first visible: the first frame in which the incoming strip shows the final page "
        "(strips still in the page's blank margin cannot tell).",
        "- PSS: /proc/PID/smaps_rollup summed over the program's whole process tree (its session, its "
        "descendants, and Chromium's crash handlers), after the tree has come to rest. PSS shares a page among "
        "all processes mapping it, so it falls while other programs map the same libraries (other Qt programs "
        "running on the machine lower the Qt programs' figures); the footprint counts every physical page resident "
        "in the tree once (/proc/PID/pagemap), which is what the PSS would be with the tree alone.",
        f"- {data.get('chromium_version', 'Chromium')} (Debian's package), started as "
        f"`chromium --app=URL {' '.join(data['chromium_flags'])}`, with a fresh profile and HOME each run; "
        "the profile has translation turned off, so that no \"translate this page?\" bubble comes over the "
        "Russian page. Its GPU process is left on, as Debian ships it (in a trial on a busy machine, "
        "--disable-gpu made its times no better and its PSS on the page some 30 MiB lower).",
        "- The bare windows paint the reader's tab headers and eleven entries as plain Qt widgets "
        "(bench/barewindow.cpp). The GL-capable one is the floor for a window that is to hold a web view without "
        "being re-created: its program sets Qt::AA_ShareOpenGLContexts before the application object (as Qt "
        "WebEngine does, and which makes Qt create a shared GL context at start) and its window holds a hidden "
        "QOpenGLWidget child, as the reader's does; it does not link the web engine.",
        "- Each program is launched once before the measured runs (not counted), so that all start with warm "
        "file caches; the runs of the programs are interleaved.",
        "- From the disk: `sync; echo 3 > /proc/sys/vm/drop_caches` just before each launch (as root only; "
        "otherwise skipped), then the same measure as warm; Chromium with a fresh profile as above. Interleaved "
        "with the warm runs.",
        "- Event loop: tests/tst_eventloop (built with the reader, Release) run once per round on the same "
        "display; for each of its rows it prints the longest time between two turns of the reader's event loop "
        f"(a precise 1 ms timer) while the row's action runs; the goal is {GAP_GOAL} ms. Each of its functions runs "
        "in a process of its own. Its engine start (`tst_eventloop engineStart`): from the window's first paint "
        "until the web view exists and its page has answered a script. Typing a search (`tst_eventloop "
        "typingASearch`): in a window whose engine is up, the textbook's search opened and \"глава\" typed into "
        "its field from a timer, a character every 100 ms, until it is all in and every chapter (the test site's "
        "small pages, each with the term) has been read.",
        "- Pictures: bench/plots.py (matplotlib) from the raw figures; the slide shows the run with the median "
        "duration, each dot a frame (its offset found as above), the line the ideal linear 300 ms slide from the "
        "fitted start.",
    ]
    return "\n".join(lines) + "\n"


def print_table(rows, targets):
    header = ("Figure", "Talmeno", "Bare Qt", "Bare GL", "Bare + WebEngine", "Chromium app")
    table = [header] + [(label, *cells) for label, cells in map(cells_of, rows)]
    widths = [max(len(r[i]) for r in table) for i in range(len(header))]
    widths[0] = min(widths[0], 60)
    for r in table:
        cells = [r[0][:60].ljust(widths[0])] + [r[i].rjust(widths[i]) for i in range(1, len(header))]
        print("  ".join(cells))
    print()
    for name, measured, verdict in targets:
        print(f"{verdict.replace('*', ''):>8}  {name}: {measured}")


# ---------------------------------------------------------------------------


def draw(raw, out):
    """The pictures (bench/plots.py), drawn with Debian's matplotlib."""
    done = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "plots.py"), raw, out], capture_output=True,
                          text=True)
    if done.returncode:
        log(f"pictures not drawn: {done.stderr.strip().splitlines()[-1:] or done.returncode}")
    else:
        log(f"pictures: {', '.join(os.path.relpath(os.path.join(out, n), ROOT) for n in PICTURES)}")


def build(port, jobs, reader=True):
    def run(cmd):
        log("+", " ".join(cmd))
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)

    if reader:
        # The reader, and its event-loop test, whose gaps the report shows.
        run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=ON",
             f"-DTALMENO_SITE_URL=http://127.0.0.1:{port}"])
        run(["cmake", "--build", BUILD, "--parallel", str(jobs), "--target", "talmeno", "tst_eventloop"])
    run(["cmake", "-S", HERE, "-B", TOOLS, "-DCMAKE_BUILD_TYPE=Release"])
    run(["cmake", "--build", TOOLS, "--parallel", str(jobs)])


def source(args):
    """Which reader was measured: a given binary, or the work tree's commit."""
    if args.talmeno:
        return f"`{args.talmeno}`"
    described = subprocess.run(["git", "-C", ROOT, "describe", "--always", "--dirty"], capture_output=True,
                               text=True).stdout.strip()
    return f"commit {described}" if described else "this work tree"


def previous_port():
    """The site port the reader was last built for here, to spare a rebuild."""
    try:
        with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
            m = re.search(r"^TALMENO_SITE_URL:STRING=http://127\.0\.0\.1:(\d+)$", f.read(), re.M)
            return int(m.group(1)) if m else 0
    except OSError:
        return 0


def wait_for_quiet(threshold, limit_s):
    begin = time.monotonic()
    while loadavg()[0] >= threshold and time.monotonic() - begin < limit_s:
        log(f"waiting for the machine to quieten: load {loadavg()[0]:.2f}")
        time.sleep(30)
    return loadavg()[0] < threshold


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5, help="measured runs of each program (default 5)")
    parser.add_argument("--links", type=int, default=100, help="in-page links followed in the long run")
    parser.add_argument("--wait-quiet", type=float, default=0, metavar="MINUTES",
                        help="first wait up to this long for a 1-minute load below 0.7")
    parser.add_argument("--no-write", action="store_true", help="do not write bench/results.md")
    parser.add_argument("--keep-frames", action="store_true", help="keep the recorded frames (path printed)")
    parser.add_argument("--note", help="a sentence for the report on the run's conditions (such as other work on "
                                       "the machine)")
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--talmeno", metavar="PATH",
                        help="measure this reader instead of building one (its site address must be --port's)")
    parser.add_argument("--port", type=int, default=0, help="serve the demo site on this loopback port")
    parser.add_argument("--reader-env", action="append", default=[], metavar="NAME=VALUE",
                        help="start the reader with this in its environment too (to try engine settings)")
    parser.add_argument("--chromium-disable-gpu", action="store_true", help="add --disable-gpu for Chromium")
    parser.add_argument("--only", choices=PROGRAMS, action="append",
                        help="measure only these programs (repeatable; the report then lacks the others)")
    parser.add_argument("--no-long", action="store_true", help="skip opening all chapters and following links")
    parser.add_argument("--no-cold", action="store_true",
                        help="skip the start-ups with the page cache dropped (done only as root)")
    parser.add_argument("--no-gaps", action="store_true", help="skip the reader's event-loop test")
    parser.add_argument("--no-fresh", action="store_true",
                        help="skip the readers started for one first chapter each (by keyboard, with no rest, "
                             "clicked as the window appears) and for the site's requests")
    parser.add_argument("--fresh", choices=FRESH, action="append",
                        help="only these of those readers (repeatable)")
    parser.add_argument("--only-new", action="store_true",
                        help="only the reader and Chromium, and of the reader only its first chapter, the zoomed "
                             "chapters, the readers for " + ", ".join(NEW_FRESH) + " (with --fresh: those) and the "
                             "event-loop test's " + ", ".join(NEW_EVENTLOOP) + " (unless --no-gaps); written to "
                             "bench/results-new.md")
    args = parser.parse_args()
    if args.only_new:
        args.no_cold = args.no_long = True
        args.only = args.only or ["talmeno", "chromium"]
        args.fresh = args.fresh or NEW_FRESH

    jobs = os.cpu_count() or 2
    site = Site(os.path.join(ROOT, "demo-site"), args.port or previous_port())
    if args.port and site.port != args.port:
        site.stop()
        sys.exit(f"port {args.port} is taken")
    display = None
    work = tempfile.mkdtemp(prefix="talmeno-bench-")
    try:
        build(site.port, jobs, reader=not args.talmeno)
        reader = os.path.abspath(args.talmeno) if args.talmeno else os.path.join(BUILD, "bin", "talmeno")
        if args.wait_quiet:
            wait_for_quiet(0.7, args.wait_quiet * 60)
        load_before = loadavg()
        display = Xvfb()
        log(f"display {display.display}, site {site.url()}, work {work}")
        bench = Bench(args, display.display, site, work, reader)
        chromium_version = subprocess.run([args.chromium, "--version"], capture_output=True, text=True,
                                          env=bench.env).stdout.strip()
        programs = args.only or PROGRAMS
        data = {p: [] for p in PROGRAMS}
        data["cold"] = {p: [] for p in PROGRAMS}
        data["eventloop"] = []
        data["fresh"] = []
        fresh = [] if args.no_fresh or "talmeno" not in programs else (args.fresh or FRESH)
        cold = not args.no_cold and can_drop_caches()
        if not args.no_cold and not cold:
            log("start-up from the disk skipped: dropping the page cache needs root")
        data["cold_skipped"] = not cold
        gaps = not args.no_gaps and not args.talmeno and "talmeno" in programs
        gap_functions = NEW_EVENTLOOP if args.only_new else list(EVENTLOOP_FUNCTIONS)

        def one(program, run, long_run=True):
            if program == "talmeno":
                return bench.reader_run(run, long_run and not args.no_long)
            if program == "chromium":
                return bench.chromium_run(run)
            return bench.bare_run(program)

        # Warm-up: each program once, not counted.
        for program in programs:
            log(f"warm-up: {program}")
            one(program, -1, long_run=False)
        for run in range(args.runs):
            for program in programs:
                log(f"run {run + 1}/{args.runs}: {program}")
                try:
                    result = one(program, run)
                except RuntimeError as e:
                    log(f"  failed: {e}")
                    result = {"error": str(e)}
                log("  " + json.dumps({k: (round(v, 1) if isinstance(v, float) else v) for k, v in result.items()
                                       if not k.endswith("_parts") and not k.endswith("dir")}, ensure_ascii=False))
                data[program].append(result)
            # Start-up from the disk: the page cache dropped before each launch.
            for program in programs if cold else []:
                log(f"run {run + 1}/{args.runs}: {program}, page cache dropped")
                try:
                    result = bench.cold_run(program)
                except RuntimeError as e:
                    log(f"  failed: {e}")
                    result = {"error": str(e)}
                log("  " + json.dumps({k: round(v, 1) if isinstance(v, float) else v for k, v in result.items()}))
                data["cold"][program].append(result)
            # Readers of their own for a first chapter each, and for the requests.
            measured = {}
            for kind in fresh:
                log(f"run {run + 1}/{args.runs}: talmeno, {kind}")
                try:
                    result = bench.reader_fresh(kind)
                except RuntimeError as e:
                    log(f"  failed: {e}")
                    result = {f"{kind}_error": str(e)}
                log("  " + json.dumps({k: (round(v, 1) if isinstance(v, float) else v) for k, v in result.items()
                                       if not k.endswith("_points") and not k.endswith("dir")}, ensure_ascii=False))
                measured.update(result)
            if fresh:
                data["fresh"].append(measured)
            if gaps:
                log(f"run {run + 1}/{args.runs}: the reader's event-loop test")
                try:
                    result = bench.eventloop_run(gap_functions)
                except RuntimeError as e:
                    log(f"  failed: {e}")
                    result = {"error": str(e)}
                log("  " + json.dumps(result))
                data["eventloop"].append(result)
        load_after = loadavg()
        data.update(
            date=datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z"),
            runs=args.runs, links=args.links, machine=machine(), load_before=load_before, load_after=load_after,
            busy=max(load_before[0], load_after[0]) >= 0.7, chromium_version=chromium_version,
            chromium_flags=bench.chromium_flags("<fresh tmp>"), source=source(args), note=args.note,
            framegrab_scheduling=sorted(bench.scheduling))
        S, rows, targets = report(data)
        print()
        print_table(rows, targets)
        raw = os.path.join(TOOLS, "results.json" if not args.only and not args.talmeno else "results-partial.json")
        with open(raw, "w") as f:
            json.dump(data, f, indent=1, ensure_ascii=False, default=str)
        if not args.no_write and not args.only and not args.talmeno:
            with open(RESULTS, "w") as f:
                f.write(markdown(data, rows, targets))
            log(f"written: {os.path.relpath(RESULTS, ROOT)}")
            draw(raw, HERE)
        elif not args.no_write and args.only_new and not args.talmeno:
            with open(RESULTS_NEW, "w") as f:
                f.write(markdown(data, rows, targets).replace("# Talmeno benchmark", "# Talmeno benchmark: the newest figures (--only-new)", 1))
            log(f"written: {os.path.relpath(RESULTS_NEW, ROOT)}")
            draw(raw, TOOLS)
        else:
            draw(raw, TOOLS)
        log(f"raw figures: {os.path.relpath(raw, ROOT)}")
    finally:
        if display:
            display.stop()
        site.stop()
        if args.keep_frames:
            log(f"frames kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
