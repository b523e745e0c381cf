"""The figures of the report, summarised over the runs."""

from measure.config import CHOICES, PROGRAMS
from report.stats import collect, mib, per_run_ratio, summary


def figures(data):
    """The summaries of every figure (S), and, under "gap_rows", "cold_first_frame" and
    "later_first_frame", the event-loop test's rows and each run's flags."""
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
        "floor_back_link": collect(fresh, "floor_back_link_ms"),
        "floor_link": collect(fresh, "floor_link_ms"),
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
    S.update(gap_rows=gap_rows, cold_first_frame=cold_first_frame, later_first_frame=later_first_frame)
    return S
