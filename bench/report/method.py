"""How the figures are taken: the report's closing list, one item a family."""

from measure.config import (
    BACK_AFTER, BACK_QUIET, GAP_GOAL, HEAVY_CHAPTER, JITTER_EVERY, MATCH_PIXELS, REST_ON_ENTRY_S,
    SCAN_IDLE_S, SCAN_REST, SCAN_S, SCAN_SAMPLE_S, SCAN_STEPS, SCAN_STEP_MS, SEARCH_IDLE_S, SEARCH_QUIET,
    SEARCH_TERM, SECOND_TERM, SWEEP, SWEEP_AFTER_S, TYPING_EVERY, ZOOM_LEVEL, ZOOM_STEPS)
from measure.loading import AHEAD_CHAPTER, AHEAD_REST, SLOW_CHAPTER, SLOW_MS
from measure.loopwatch import REPORTED_MS
from measure.rests import HOLD, RESTS
from measure.speech import SENTENCE_S


def method(data):
    """The items for the figures of the full run."""
    return [
        "- Times run on CLOCK_MONOTONIC from the moment just before a program is launched, or from the injected "
        "press (XTest press and release, back to back but for a person's click below; for the keyboard, the key "
        "press). `framegrab` injects the "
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


def new_method():
    """The items for the rows of the groups (bench/run --group NAME)."""
    return [
        f"- Loading line: in a fresh reader at rest, the site holds the pages of chapters {SLOW_CHAPTER} and "
        f"{AHEAD_CHAPTER} back for {SLOW_MS / 1000:.0f} s (the benchmark's copy of http.server, "
        "bench/measure/siteserver.py, answers them only then, and notes the end of every answer on framegrab's "
        f"clock). Chapter {SLOW_CHAPTER} is chosen as chapters are above (200 ms rest, click; the page is asked for "
        "at the 60 ms rest). The line is shown in a frame with a run of the highlight colour (48, 140, 198) along "
        "the chapter view's top edge; gone: the first frame without it after; page answered: its last byte sent; "
        "the frames showing the page painted (its links) with the line still over it are counted. Then chapter "
        f"{AHEAD_CHAPTER} after a {AHEAD_REST / 1000:.0f} s rest on its entry, its page loaded ahead by then: the "
        "frames with the line after the press.",
        "- Light or dark: a dbus-daemon of the benchmark's own with nothing to start on it (no accessibility bus), "
        "and on it the look test's own stand-in portal (tests/tst_look.cpp run with --portal VALUE) answering "
        "color-scheme 1 (dark) or 2 (light). Two readers a run, dark then light, timed as the start-up above; a "
        "frame is dark when its mean grey (every 4th pixel) is under 128; the first painted frame is the first "
        "that is not all black (the window before its first paint). In the light one, at rest, chapter 1 is "
        "opened (200 ms rest, click); then the portal sends its change signal to dark, and later back to light; "
        "time zero is the moment the benchmark hands the value to the portal; both: the first frame whose tab "
        "headers (the top 28 rows) and page are in the new look; last change: the last frame before the window "
        "has been still for 0.8 s.",
        f"- Printing: in a fresh reader whose home and working folder are a fresh folder, chapter {HEAVY_CHAPTER} "
        "(200 ms rest, click), then Ctrl+P; the preview dialog is recorded from its mapping until it has been "
        "still for 1.5 s; its toolbar's last button (Print) is clicked, found as the right-most column of icon "
        "pixels in the toolbar; in Qt's print dialog, whose printer is «Print to File (PDF)» (no printer is "
        "installed) with the file it suggests in that folder, Enter. Time to the file: from the Enter's press "
        "until the PDF file there ends in %%EOF (looked at every 2 ms).",
        f"- Reading aloud: a speech-dispatcher of the benchmark's own (bench/measure/speech.py, as "
        "tests/speech/session.sh makes one for the tests: its own socket and configuration, ALSA's null device, "
        f"the generic output module, which takes {SENTENCE_S * 1000:.0f} ms for each text and makes no sound, "
        "voices for ru), up before the reader starts and outside its process tree; the reader reaches it through "
        "a proxy on another socket, which notes when the text of each SSIP SPEAK is complete and when the service "
        f"sends a text's end (702 END). In a fresh reader: chapter {HEAVY_CHAPTER} (200 ms rest, click), at rest, "
        "Ctrl+Shift+U; followed until no text has been asked for 2 s after an end; then Escape. Memory: the PSS "
        "every 100 ms while it reads and the footprint 3 s and 10 s after the key and at the end, the most of "
        "each against the same just before the key.",
        f"- A person's click after a rest: two fresh readers a run, at 100 % and at {ZOOM_LEVEL} % (Ctrl+plus "
        f"{ZOOM_STEPS} times once chapter 1, not counted, is open); then chapters 2–7 from the top entry, each after "
        f"the pointer rested {', '.join(str(r) for r in RESTS)} ms on it (0: motion and press back to back), the "
        f"button held {HOLD} ms (XTest press, the release {HOLD} ms later); the rests' order is turned by one each "
        "run, so that each rest falls on another chapter. Times from the release; first seen and painted as for "
        "the chapters above.",
        "- Event loop in the reader itself: bench/loopwatch.cpp, preloaded (LD_PRELOAD) into readers of their own "
        "(the reader's build is untouched, and the variables are taken out of the environment before its "
        "engine's processes start): a precise 1 ms QTimer on the GUI thread, started from the application "
        f"object's constructor, writes each gap of {REPORTED_MS} ms or more between two of its turns with its "
        "time; a row's figure is the longest gap, cut to its span: from the table of contents' first frame on "
        "screen until the reader is at rest; from a press on the empty header row's Ctrl+F until the search is "
        "drawn; from a click the moment the window shows its table of contents until its page is painted, slide "
        "over (another reader); the printing and reading-aloud rows above. The timer wakes the loop every "
        "millisecond; every other figure comes from readers without it.",
        "- Enter on the first place found: the recording of Enter after the second term is followed as a "
        "chapter's slide (the field's rows, where the caret blinks, left out); first seen at its match: the "
        "first frame whose incoming strip shows the final page, which is scrolled to its match and highlighted.",
    ]
