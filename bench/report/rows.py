"""The figures table's rows."""

from measure.config import (
    CHAPTERS, CHOICES, GAP_LABELS, JITTER_EVERY, PROGRAMS, REST_ON_ENTRY_S, SCAN, SCAN_IDLE_S, SCAN_SAMPLE_S,
    SEARCH, SEARCH_IDLE_S, SEARCH_PLACES, SEARCH_TERM, SECOND_FIRST_CHAPTER, SECOND_TERM, SWEEP_AFTER_S,
    TYPING_EVERY)
from report.stats import fmt, row


def skipped_cold(data):
    return "skipped (needs root)" if data.get("cold_skipped") else ""


def runs(flags):
    if not flags:
        return "—"
    told = [v for v in flags if v is not None]
    text = f"{sum(1 for v in told if v)}/{len(told)}"
    if len(told) < len(flags):
        text += f" ({len(flags) - len(told)} could not tell)"
    return text

def per_program(S, prefix, digits=0):
    return {p: fmt(S[prefix + p], digits=digits) for p in PROGRAMS if S.get(prefix + p)}


def rows(S, data):
    """The figures table: (label, {program: cell})."""
    gap_rows = S["gap_rows"]
    cold_first_frame, later_first_frame = S["cold_first_frame"], S["later_first_frame"]

    skipped = skipped_cold(data) if data.get("cold_skipped") else ""
    table = [
        row("Start-up: process start → window mapped (ms)", talmeno=fmt(S["t_toc_map"]),
            bare_widgets=fmt(S["t_bare_map"]), bare_gl=fmt(S["t_bare_gl_map"]),
            bare_webengine=fmt(S["t_bare_we_map"]), chromium=fmt(S["t_chr_map"])),
        row("Start-up: process start → table of contents painted / Chromium window painted (ms)",
            talmeno=fmt(S["t_toc"]), bare_widgets=fmt(S["t_bare"]), bare_gl=fmt(S["t_bare_gl"]),
            bare_webengine=fmt(S["t_bare_we"]), chromium=fmt(S["t_chr_window"])),
        row("Start-up from the disk (page cache dropped): process start → window mapped (ms)",
            **(per_program(S, "cold_mapped_") or {"talmeno": skipped})),
        row("Start-up from the disk (page cache dropped): process start → table of contents painted / "
            "Chromium window painted (ms)", **(per_program(S, "cold_on_screen_") or {"talmeno": skipped})),
        row("First chapter, cold: press → page painted, slide over (ms); Chromium: start → page painted",
            talmeno=fmt(S["cold"]), chromium=fmt(S["t_chr_page"])),
        row("In-page link (no slide): press → page painted (ms; median of a run's links; the bare WebEngine "
            "column: the first link in a bare view, bench/bareview.cpp)", talmeno=fmt(S["link"]),
            bare_webengine=fmt(S["floor_link"]), chromium=fmt(S["chr_link"])),
        row("Back (Alt+Left) from a chapter's first page to the previous chapter, opened just before it (2 → 1): "
            "key press → page painted (ms)", talmeno=fmt(S["back_chapter"])),
        row("Back (Alt+Left) between two pages of one chapter (chapter 1, its next-chapter link, back to chapter 1): "
            "key press → page painted (ms; the bare WebEngine column: a bare view, bench/bareview.cpp)",
            talmeno=fmt(S["back_link"]), bare_webengine=fmt(S["floor_back_link"]), chromium=fmt(S["chr_back_link"])),
    ]
    for key, description, _, _, _ in CHOICES:
        table.append(row(f"{description}: press → page first seen / painted, slide over / slide starts (ms)",
                        talmeno=f"{fmt(S[key + '_seen'])} / {fmt(S[key + '_painted'])} / {fmt(S[key + '_start'])}"))
    table += [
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
        table.append(row(f"Event loop, {GAP_LABELS.get(name, name)} (tests/tst_eventloop): longest gap between two "
                        "turns (ms) / turns",
                        talmeno=f"{fmt(S['gap_' + name])} / {fmt(S['turns_' + name])}"))
    table += [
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
    return table
