"""The targets table: each target, what was measured and the verdict."""

from measure.config import (
    CHAPTERS, CHOICES, DOUBLE_SLACK, GAP_GOAL, JITTER_EVERY, REST_ON_ENTRY_S, SCAN, SCAN_IDLE_S, SCAN_IDLE_SLACK,
    SCAN_RENDERERS_GOAL, SCAN_SAMPLE_S, SEARCH, SEARCH_GOAL, SEARCH_IDLE_S, SEARCH_IDLE_SLACK,
    SEARCH_RENDERERS_GOAL, SECOND_GOAL, TYPING_EVERY)
from report.rows import runs, skipped_cold
from report.stats import fmt, idle_judgement, ratio, verdict


def targets(S, data):
    """The targets table: (target, measured, verdict)."""
    gap_rows = S["gap_rows"]
    cold_first_frame, later_first_frame = S["cold_first_frame"], S["later_first_frame"]
    skipped = skipped_cold(data)
    fresh = data.get("fresh", [])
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
    back_floor = (f"; the engine's floor, Back in a bare Qt WebEngine view on the same two pages (bench/bareview.cpp): "
                  f"{fmt(S['floor_back_link'])} ms" if S["floor_back_link"] else "")
    for key, label in (("back_chapter", "from a chapter's first page to the previous chapter (opened just before it)"),
                       ("back_link", "between two pages of one chapter (after its next-chapter link)")):
        b = S[key]
        targets.append((f"Back (Alt+Left) {label}: page painted no later than Chromium's Back on the same two pages "
                        "(chapter 1 and its next-chapter link)",
                        (f"{fmt(b)} vs {fmt(chromium_back)} ms" if b and chromium_back
                         else (f"{fmt(b)} ms" if b else "—")) + (back_floor if key == "back_link" and b else ""),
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
    start_floor = (f"; the engine's floor, a bare Qt WebEngine view (bench/bareview.cpp): longest "
                   f"{fmt(S['floor_stall_start'])} ms" if S.get("floor_stall_start") else "")
    for name in gap_rows:
        g = S["gap_" + name]
        targets.append((f"Event loop, {name}: no gap between two turns over {GAP_GOAL} ms",
                        f"longest {fmt(g)} ms" + (start_floor if name == "engine start" else "") if g else "—",
                        verdict(None if not g else g["median"] <= GAP_GOAL)))

    def also(a, b):
        f = ratio(S[a], S[b])
        return f" (footprint ×{f:.2f})" if f else ""

    r = ratio(S["pss_first"], S["pss_chr"])
    targets.append(("Memory (PSS), chapter open ≤ 0.65× Chromium's app window on the same page",
                    f"{fmt(S['pss_first'], digits=1)} vs {fmt(S['pss_chr'], digits=1)} MiB: ×{r:.2f}"
                    + also("fp_first", "fp_chr") if r else "—",
                    verdict(None if r is None else r <= 0.65)))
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
    return targets
