"""The rows of choosing a chapter on the slower machine kind: a person's
click after each rest, the event loop's stalls in the reader itself, and
Enter on a place found in the textbook's search."""

from measure.config import SECOND_FIRST_CHAPTER
from measure.loopwatch import REPORTED_MS
from measure.rests import HOLD, RESTS, ZOOMS
from measure.stalls import STALL_GOAL
from report.stats import at_most, collect, fmt, row, verdict

SEEN_GOAL, PAINTED_GOAL, ONMAP_GOAL = 40, 320, 600  # ms
STALLS = {"stall_start": "stall_start_ms", "stall_onmap": "stall_onmap_ms", "stall_search": "stall_search_ms",
          "stall_search_shown": "stall_search_shown_ms", "click_on_map": "onmap_ms",
          "place_seen": "search_place_slide_page_visible_ms", "place_painted": "search_place_ms",
          "floor_stall_start": "floor_stall_start_ms"}
WATCHED = ("Event loop in the reader itself (a 1 ms timer on its GUI thread, bench/loopwatch.cpp preloaded): "
           "longest stall")


def rest_label(rest, zoom):
    return (f"Person's click (button held {HOLD} ms) after the pointer rested {rest} ms on the entry, at {zoom} % "
            "(chapters 2–7, one rest each, their order turned each run)")


def figures(data):
    fresh = data.get("fresh", [])
    S = {name: collect(fresh, key) for name, key in STALLS.items()}
    for zoom in ZOOMS:
        for rest in RESTS:
            key = f"rest{zoom}_{rest}"
            S[key + "_seen"] = collect(fresh, key + "_slide_page_visible_after_release_ms")
            S[key + "_painted"] = collect(fresh, key + "_after_release_ms")
    return S


def rows(S):
    out = [row(f"{rest_label(rest, zoom)}: release → page first seen / painted, slide over (ms)",
               talmeno=f"{fmt(S[f'rest{zoom}_{rest}_seen'])} / {fmt(S[f'rest{zoom}_{rest}_painted'])}")
           for zoom in ZOOMS for rest in RESTS]
    out += [
        row(f"{WATCHED} from the table of contents' first frame until the reader is at rest (the engine's start) "
            f"(ms; {REPORTED_MS} means none longer; the bare WebEngine column: a bare view that starts the engine "
            "after its first paint and loads chapter 1, bench/bareview.cpp)", talmeno=fmt(S["stall_start"]),
            bare_webengine=fmt(S["floor_stall_start"])),
        row(f"{WATCHED} while chapter 1, clicked the moment the window shows its table of contents, comes in (the "
            "press → its page painted, slide over) (ms)", talmeno=fmt(S["stall_onmap"])),
        row(f"{WATCHED} while the textbook's search opens (Ctrl+F → its field and list drawn) (ms) / Ctrl+F → "
            "drawn (ms)", talmeno=f"{fmt(S['stall_search'])} / {fmt(S['stall_search_shown'])}"),
        row(f"Textbook search, Enter on the first place found (chapter {SECOND_FIRST_CHAPTER}): key press → page "
            "first seen at its match / painted, slide over, its match highlighted (ms)",
            talmeno=f"{fmt(S['place_seen'])} / {fmt(S['place_painted'])}"),
    ]
    return out


def targets(S):
    out = []
    for zoom in ZOOMS:
        for rest in RESTS:
            seen, painted = S[f"rest{zoom}_{rest}_seen"], S[f"rest{zoom}_{rest}_painted"]
            out.append(at_most(f"{rest_label(rest, zoom)}: page first seen ≤ {SEEN_GOAL} ms after the release",
                               seen, SEEN_GOAL))
            out.append(at_most(f"{rest_label(rest, zoom)}: painted, slide over ≤ {PAINTED_GOAL} ms after the release",
                               painted, PAINTED_GOAL))
        none = S[f"rest{zoom}_0_seen"]
        later = [(rest, S[f"rest{zoom}_{rest}_seen"]) for rest in RESTS[1:] if S[f"rest{zoom}_{rest}_seen"]]
        worst = max(later, key=lambda r: r[1]["median"], default=None)
        out.append((f"Person's click at {zoom} %: no rest seen later than no rest at all",
                    f"slowest after a {worst[0]} ms rest: {worst[1]['median']:.0f} ms vs {none['median']:.0f} ms with "
                    "none" if worst and none else "—",
                    verdict(None if not worst or not none else worst[1]["median"] <= none["median"])))
    floor = S["floor_stall_start"]
    for name, text in (("stall_start", "during the engine's start"),
                       ("stall_search", "as the textbook's search opens")):
        said = "longest {} ms"
        if name == "stall_start" and floor:
            said += f"; the engine's floor, a bare Qt WebEngine view (bench/bareview.cpp): longest {fmt(floor)} ms"
        out.append(at_most(f"Event loop in the reader: no stall over {STALL_GOAL} ms {text}", S[name], STALL_GOAL,
                           said))
    out.append(at_most(f"Click as the entries are drawn: page painted, slide over ≤ {ONMAP_GOAL} ms after the press",
                       S["click_on_map"], ONMAP_GOAL,
                       f"{{}} ms (longest stall meanwhile {fmt(S['stall_onmap'])} ms)"))
    place = "Textbook search, Enter on the first place found"
    out.append(at_most(f"{place}: page first seen at its match ≤ {SEEN_GOAL} ms after the key", S["place_seen"],
                       SEEN_GOAL))
    out.append(at_most(f"{place}: painted, slide over ≤ {PAINTED_GOAL} ms after the key", S["place_painted"],
                       PAINTED_GOAL))
    return out
