"""The benchmark's settings: where its programs are, the reader's window, how
chapters are chosen and what each figure is held to."""

import os
import sys

# bench/, beside this package.
HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(HERE)
BUILD = os.path.join(ROOT, "build-bench")
TOOLS = os.path.join(ROOT, "build-bench-tools")
FRAMEGRAB = os.path.join(TOOLS, "framegrab")
TST_EVENTLOOP = os.path.join(BUILD, "bin", "tst_eventloop")
# Its test functions, each run in a process of its own; a function without
# rows is reported under the name given here.
EVENTLOOP_FUNCTIONS = {"engineStart": "engine start", "noLongGaps": None, "typingASearch": "typing a search"}
RESULTS = os.path.join(HERE, "results.md")
# What a run of groups (--group, --only-new) writes: its figures beside the last full run's.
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
# for the slow scan and for the textbook's search (see Bench.reader_fresh),
# the web engine by itself ("floor", no reader), and those that make their
# readers themselves: the loading line, light or
# dark, printing, reading aloud, the rests before a person's click, the event
# loop's stalls.
SELF_MADE = ["loading", "look", "print", "readaloud", "rests", "stalls"]
FRESH = ["kbcold", "norestcold", "onmap", "requests", "back", "scan", "search", "floor"] + SELF_MADE
# Groups of rows that run by themselves (--group NAME; --only-new: all of
# them): the fresh readers they need, the reader's own run of chapters ("run",
# with "long": all chapters and the links after), Chromium, the functions of
# the event-loop test.
GROUPS = {
    "loading": {"fresh": ["loading"]},
    "look": {"fresh": ["look"]},
    "print": {"fresh": ["print"]},
    "readaloud": {"fresh": ["readaloud"]},
    "rests": {"fresh": ["rests"]},
    "stalls": {"fresh": ["onmap", "stalls", "floor"], "eventloop": ["engineStart"]},
    "choosing": {"fresh": ["kbcold", "norestcold", "onmap"], "run": True},
    "memory": {"run": True, "long": True, "chromium": True},
    "back": {"fresh": ["back", "floor"], "chromium": True},
    "searchplace": {"fresh": ["search"]},
}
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
