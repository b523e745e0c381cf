"""The rows of the chapter as read: the loading line, light or dark with the
desktop, printing to a PDF file, reading aloud."""

from measure.config import HEAVY_CHAPTER
from measure.loading import AHEAD_CHAPTER, AHEAD_REST, LINE_SHOWN_GOAL, SLOW_CHAPTER, SLOW_MS
from measure.look import SWITCH_GOAL
from measure.readaloud import FIRST_GOAL, MEMORY_GOAL, NEXT_GOAL
from measure.speech import SENTENCE_S
from measure.stalls import STALL_GOAL
from report.rows import runs
from report.stats import at_most, collect, fmt, mib, ratio, row, summary, verdict

KEYS = {
    "loading_shown": "loading_line_shown_ms", "loading_gone": "loading_line_gone_ms",
    "loading_answered": "loading_answered_ms", "loading_after_answers": "loading_gone_after_answers_ms",
    "loading_page_frames": "loading_page_frames_with_line", "loading_ahead_frames": "loading_ahead_line_frames",
    "loading_ahead_answered": "loading_ahead_answered_ms",
    "dark_map": "look_dark_startup_mapped_ms", "light_map": "look_light_startup_mapped_ms",
    "dark_toc": "look_dark_startup_on_screen_ms", "light_toc": "look_light_startup_on_screen_ms",
    "dark_light_frames": "look_dark_light_frames",
    "to_dark_first": "look_to_dark_first_ms", "to_dark": "look_to_dark_ms",
    "to_light_first": "look_to_light_first_ms", "to_light": "look_to_light_ms",
    "preview": "print_preview_ms", "preview_painted": "print_preview_painted_ms",
    "preview_stall": "print_preview_stall_ms", "print_file": "print_file_ms", "print_kib": "print_file_kib",
    "print_stall": "print_stall_ms",
    "read_first": "read_first_ms", "read_next": "read_next_ms", "read_next_max": "read_next_max_ms",
    "read_sentences": "read_sentences", "read_ms": "read_ms", "read_stall": "read_stall_ms",
}
MEMORY = {"read_pss_chapter": "read_pss_chapter", "read_pss_max": "read_pss_max",
          "read_fp_chapter": "read_footprint_chapter", "read_fp_max": "read_footprint_max",
          "read_fp_scrolled": "read_footprint_scrolled"}
# The reader's processes, as measure/processes.py splits its footprint.
KINDS = ("program", "renderers", "gpu", "helpers")
LOADING = (f"Loading line, chapter {SLOW_CHAPTER}'s page answered by the site {SLOW_MS / 1000:.0f} s after it is "
           "asked for (pointer resting 200 ms, click)")
AHEAD = (f"Loading line, chapter {AHEAD_CHAPTER}'s page (also {SLOW_MS / 1000:.0f} s) loaded ahead: the pointer "
         f"resting {AHEAD_REST / 1000:.0f} s on its entry, then a click")
BUS = "Start-up on a session bus of the benchmark's own, a stand-in desktop portal answering dark / light"
SWITCH = "Desktop switch (the portal's signal) with chapter 1 in sight, started light"
PRINT = f"Print chapter {HEAVY_CHAPTER} (the heaviest)"
READ = (f"Reading aloud chapter {HEAVY_CHAPTER} (Ctrl+Shift+U; the benchmark's own speech-dispatcher, each "
        f"sentence {SENTENCE_S * 1000:.0f} ms)")


def figures(data):
    fresh = data.get("fresh", [])
    S = {name: collect(fresh, key) for name, key in KEYS.items()}
    S.update({name: collect(fresh, key, mib) for name, key in MEMORY.items()})
    for what in ("pss", "footprint"):
        S[f"read_{what}_more"] = summary([mib(r[f"read_{what}_max"] - r[f"read_{what}_chapter"]) for r in fresh
                                          if r.get(f"read_{what}_max") and r.get(f"read_{what}_chapter")])
    S["read_footprint_more_scrolled"] = summary([mib(r["read_footprint_max"] - r["read_footprint_scrolled"])
                                                 for r in fresh
                                                 if r.get("read_footprint_max") and r.get("read_footprint_scrolled")])
    for kind in KINDS:
        S[f"read_fp_{kind}_more"] = summary([mib(r[f"read_footprint_{kind}_end"] - r[f"read_footprint_{kind}_scrolled"])
                                             for r in fresh if f"read_footprint_{kind}_end" in r
                                             and f"read_footprint_{kind}_scrolled" in r])
    S["dark_first_dark"] = [r.get("look_dark_first_dark") for r in fresh if "look_dark_first_dark" in r]
    return S


def rows(S):
    def cells(*names, digits=0):
        return " / ".join(fmt(S[n], digits=digits) for n in names)

    return [
        row(f"{LOADING}: press → line shown / page answered (its last byte) / line gone (ms)",
            talmeno=cells("loading_shown", "loading_answered", "loading_gone")),
        row(f"{LOADING}: line gone after the site's last answer for the page (ms) / frames showing the page painted "
            "with the line still over it", talmeno=cells("loading_after_answers", "loading_page_frames")),
        row(f"{AHEAD}: frames showing the line after the press / page answered (ms after the press; before it when "
            "negative)", talmeno=cells("loading_ahead_frames", "loading_ahead_answered")),
        row(f"{BUS}: process start → window mapped (ms)", talmeno=cells("dark_map", "light_map")),
        row(f"{BUS}: process start → table of contents painted (ms)", talmeno=cells("dark_toc", "light_toc")),
        row("Started dark: the table of contents' first painted frame dark (runs) / light frames recorded",
            talmeno=f"{runs(S['dark_first_dark'])} / {fmt(S['dark_light_frames'])}" if S["dark_first_dark"] else "—"),
        row(f"{SWITCH}: to dark: signal → tab headers and page both dark / last change (ms)",
            talmeno=cells("to_dark_first", "to_dark")),
        row(f"{SWITCH}: back to light: signal → tab headers and page both light / last change (ms)",
            talmeno=cells("to_light_first", "to_light")),
        row(f"{PRINT}: Ctrl+P → preview dialog shown / its pages drawn (ms); longest event-loop stall meanwhile (ms)",
            talmeno=cells("preview", "preview_painted", "preview_stall")),
        row(f"{PRINT} to a PDF file (the preview's Print, Enter in Qt's print dialog, its printer «Print to File "
            "(PDF)»): Enter → file written (ms) / its size (KiB); longest event-loop stall meanwhile (ms)",
            talmeno=cells("print_file", "print_kib", "print_stall")),
        row(f"{READ}: key → first sentence asked of the service / a sentence's end → the next one's request, "
            "median of a run / longest of a run (ms)", talmeno=cells("read_first", "read_next", "read_next_max")),
        row(f"{READ}: sentences read / key → the last one's end (ms) / longest event-loop stall while reading (ms)",
            talmeno=cells("read_sentences", "read_ms", "read_stall")),
        row(f"{READ}: PSS with the chapter open / at most while reading; footprint with the chapter open / looked "
            "through once (Page Down to its end, Home) / at most while reading (MiB)",
            talmeno=f"{cells('read_pss_chapter', 'read_pss_max', digits=1)}; "
                    f"{cells('read_fp_chapter', 'read_fp_scrolled', 'read_fp_max', digits=1)}"),
        row(f"{READ}: the footprint's growth from looked through once to the reading's end, by process: the reader's "
            "own (its GPU thread and the shared memory it hands the renderer too) / renderers / GPU process / "
            "other helpers (MiB)", talmeno=cells(*(f"read_fp_{kind}_more" for kind in KINDS), digits=1)),
    ]


def targets(S):
    out = []
    shown, frames, ahead = S["loading_shown"], S["loading_page_frames"], S["loading_ahead_frames"]
    out.append(at_most(f"Loading line, on a page that takes {SLOW_MS / 1000:.0f} s: shown ≤ {LINE_SHOWN_GOAL} ms "
                       "after the press", shown, LINE_SHOWN_GOAL))
    out.append(("Loading line: gone ≤ one frame after the load ends (no more than one frame shows the page painted "
                "with the line over it)",
                f"{fmt(frames)} frames; gone {fmt(S['loading_after_answers'])} ms after the site's last answer"
                if frames else "—", verdict(None if not frames else frames["max"] <= 1)))
    out.append(("Loading line: never shown for a page loaded ahead", f"{fmt(ahead)} frames" if ahead else "—",
                verdict(None if not ahead else ahead["max"] == 0)))
    flags = S["dark_first_dark"]
    light = S["dark_light_frames"]
    out.append(("Dark at start: the table of contents' first frame already dark (no light flash)",
                f"{runs(flags)} runs; light frames {fmt(light)}" if flags else "—",
                verdict(None if not flags else all(flags) and light and light["max"] == 0)))
    r = ratio(S["dark_toc"], S["light_toc"])
    out.append(("Dark at start: the start-up at its floor (table of contents painted ≤ 1.15× the same start light)",
                f"{fmt(S['dark_toc'])} vs {fmt(S['light_toc'])} ms: ×{r:.2f}" if r else "—",
                verdict(None if r is None else r <= 1.15)))
    slowest = max([s["median"] for s in (S["to_dark"], S["to_light"]) if s], default=None)
    out.append((f"Desktop switch: window and chapter in the new look ≤ {SWITCH_GOAL / 1000:.0f} s after the portal's "
                "signal", f"to dark {fmt(S['to_dark'])} ms, to light {fmt(S['to_light'])} ms"
                if slowest is not None else "—", verdict(None if slowest is None else slowest <= SWITCH_GOAL)))
    out.append(at_most(f"Printing chapter {HEAVY_CHAPTER} to PDF: the event loop never stalls over {STALL_GOAL} ms "
                       "while it is made", S["print_stall"], STALL_GOAL,
                       f"longest {{}} ms (the preview: {fmt(S['preview_stall'])} ms)"))
    out.append((f"Printing chapter {HEAVY_CHAPTER} to PDF: time to the file",
                f"{fmt(S['print_file'])} ms after Enter" if S["print_file"] else "—", "reported"))
    for name, goal, text in (("read_first", FIRST_GOAL, "the key → the service asked to speak the first sentence"),
                             ("read_next", NEXT_GOAL, "one sentence's end → the next one's request")):
        more = f" (longest of a run {fmt(S['read_next_max'])} ms)" if name == "read_next" else ""
        out.append(at_most(f"Reading aloud chapter {HEAVY_CHAPTER}: {text} ≤ {goal} ms", S[name], goal,
                           "{} ms" + more))
    out.append(at_most(f"Reading aloud: the event loop never stalls over {STALL_GOAL} ms while a chapter is read",
                       S["read_stall"], STALL_GOAL, "longest {} ms"))
    out.append(at_most(f"Reading aloud: memory while reading ≤ {MEMORY_GOAL} MiB more than the reader with that "
                       "chapter open", S["read_footprint_more"], MEMORY_GOAL,
                       f"footprint +{{}} MiB (PSS +{fmt(S['read_pss_more'], digits=1)} MiB)", digits=1))
    out.append(at_most(f"Reading aloud: memory while reading ≤ {MEMORY_GOAL} MiB more than the reader with that "
                       "chapter open and looked through once (Page Down to its end, then Home: its pictures decoded "
                       "and drawn, as the reading's scrolling has them)", S["read_footprint_more_scrolled"], MEMORY_GOAL,
                       "footprint +{} MiB", digits=1))
    return out
