#!/usr/bin/python3
"""Draws the benchmark's figures as SVG pictures: start-up of each program,
warm and from the disk, the slide's measured position against time, and how
soon a chapter shows for each way of choosing it.

    /usr/bin/python3 bench/plots.py RESULTS.json OUTDIR

Run by bench/bench.py after a run; needs Debian's python3-matplotlib, hence
/usr/bin/python3 (the python3 first on PATH may lack Debian's modules).
Writes OUTDIR/startup.svg, OUTDIR/slide.svg and OUTDIR/chapters.svg.
"""

import json
import os
import statistics
import sys

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402

# Same names and order as the benchmark's table.
PROGRAMS = [
    ("talmeno", "Talmeno"),
    ("bare_widgets", "Bare Qt\nWidgets window"),
    ("bare_gl", "Bare window,\nGL-capable"),
    ("bare_webengine", "Bare window\nlinking WebEngine"),
    ("chromium", "Chromium\napp window"),
]
# The ways of choosing a chapter, as in the benchmark's table (key, label,
# target for first seen, target for painted and slide over, measured in a
# reader of its own).
CHOICES = [
    ("cold", "First chapter, cold:\nrest 200 ms, click", 40, 320, False),
    ("later", "Later chapter:\nrest 200 ms, click", 40, 320, False),
    ("heavy", "Heaviest chapter (11):\nrest 200 ms, click", 40, 320, False),
    ("kbcold", "First chapter, cold:\nEnter, focused 300 ms", 40, 320, True),
    ("kblater", "Later chapter:\nEnter, focused 300 ms", 40, 320, False),
    ("norestcold", "First chapter, cold:\nclick, no rest", 80, None, True),
    ("norest", "Later chapter:\nclick, no rest", 80, None, False),
    ("tocfast", "Later chapter, as soon as\nthe contents are back", 80, None, False),
    ("double", "Later chapter:\ndouble click", None, None, False),
    ("onmap", "First chapter, clicked as\nthe window appears", None, 600, True),
]
WIDTH = 320  # the window's width: a slide's full travel, px
SLIDE_MS = 300  # the slide's intended duration

# Keep the pictures' text as text, and their bytes the same from run to run.
plt.rcParams.update({"svg.fonttype": "none", "svg.hashsalt": "talmeno", "font.size": 9})


def values(runs, key):
    return [r[key] for r in runs if r.get(key) is not None]


def startup(data, out):
    warm_key = {"chromium": "window_ms"}
    names, warm, cold = [], [], []
    for program, label in PROGRAMS:
        names.append(label)
        warm.append(values(data.get(program, []), warm_key.get(program, "startup_on_screen_ms")))
        cold.append(values(data.get("cold", {}).get(program, []), "cold_on_screen_ms"))
    fig, ax = plt.subplots(figsize=(7.5, 3.8))
    x = range(len(names))
    for shift, series, label, colour in ((-0.2, warm, "warm (files cached)", "#4c72b0"),
                                         (0.2, cold, "from the disk (page cache dropped)", "#dd8452")):
        medians = [statistics.median(v) if v else 0 for v in series]
        low = [m - min(v) if v else 0 for m, v in zip(medians, series)]
        high = [max(v) - m if v else 0 for m, v in zip(medians, series)]
        bars = ax.bar([i + shift for i in x], medians, width=0.4, label=label, color=colour,
                      yerr=[low, high], capsize=3, error_kw={"elinewidth": 0.8})
        for bar, m, v in zip(bars, medians, series):
            if v:
                ax.annotate(f"{m:.0f}", (bar.get_x() + bar.get_width() / 2, bar.get_height()),
                            xytext=(0, 2), textcoords="offset points", ha="center", va="bottom", fontsize=7)
    ax.set_xticks(list(x))
    ax.set_xticklabels(names)
    ax.set_ylabel("process start → window painted (ms)")
    ax.set_title("Start-up (median, whiskers: min–max)")
    ax.legend(frameon=False)
    ax.spines[["top", "right"]].set_visible(False)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "startup.svg"))
    plt.close(fig)


def median_run(runs, key):
    """The run whose value of key is the median one (the lower middle of an even count)."""
    usable = sorted((r for r in runs if r.get(key) is not None and r.get(key.replace("duration_ms", "points"))),
                    key=lambda r: r[key])
    return usable[(len(usable) - 1) // 2] if usable else None


def slide(data, out):
    reader = data.get("talmeno", [])
    fig, axes = plt.subplots(1, 2, figsize=(8, 3.6), sharey=True)
    for ax, (label, title) in zip(axes, (("cold", "First chapter"), ("later", "A later chapter"))):
        run = median_run(reader, f"{label}_slide_duration_ms")
        ax.set_title(title)
        ax.set_xlabel("time after the press (ms)")
        ax.spines[["top", "right"]].set_visible(False)
        if not run:
            ax.text(0.5, 0.5, "not measured", ha="center", va="center", transform=ax.transAxes)
            continue
        points = run[f"{label}_slide_points"]
        start = run.get(f"{label}_slide_start_ms")
        if start is not None:
            ax.plot([start, start + SLIDE_MS], [0, WIDTH], color="#999999", linewidth=1,
                    label=f"ideal: linear, {SLIDE_MS} ms")
        ax.plot([t for t, _ in points], [d for _, d in points], "o", markersize=3, color="#4c72b0",
                label="measured frames")
        seen = run.get(f"{label}_slide_page_visible_ms")
        if seen is not None:
            ax.axvline(seen, color="#dd8452", linestyle="--", linewidth=1, label=f"page first seen ({seen:.0f} ms)")
        duration = run.get(f"{label}_slide_duration_ms")
        ax.text(0.98, 0.02, f"fitted: {duration:.0f} ms, {len(points)} frames", ha="right", va="bottom",
                transform=ax.transAxes, fontsize=8)
        ax.set_xlim(left=0)
        ax.legend(frameon=False, loc="upper left", fontsize=7)
    axes[0].set_ylabel("offset of the contents (px)")
    fig.suptitle("The slide: position against time (the run with the median duration)")
    fig.tight_layout()
    fig.savefig(os.path.join(out, "slide.svg"))
    plt.close(fig)


def chapters(data, out):
    reader, fresh = data.get("talmeno", []), data.get("fresh", [])
    fig, ax = plt.subplots(figsize=(8, 6.2))
    labels = []
    for i, (key, label, seen_goal, painted_goal, in_fresh) in enumerate(CHOICES):
        runs = fresh if in_fresh else reader
        labels.append(label)
        if key == "double":
            # No later than the single click of the same runs (the later chapter) + 30 ms.
            single = [values(reader, "later" + suffix) for suffix in ("_slide_page_visible_ms", "_ms")]
            seen_goal, painted_goal = (statistics.median(v) + 30 if v else None for v in single)
        for shift, suffix, colour, name, goal in ((-0.2, "_slide_page_visible_ms", "#dd8452", "page first seen",
                                                   seen_goal),
                                                  (0.2, "_ms", "#4c72b0", "page painted, slide over", painted_goal)):
            v = values(runs, key + suffix)
            y = i + shift
            if v:
                m = statistics.median(v)
                ax.barh(y, m, height=0.4, color=colour, label=name if i == 0 else None,
                        xerr=[[m - min(v)], [max(v) - m]], capsize=2, error_kw={"elinewidth": 0.8})
                ax.annotate(f"{m:.0f}", (max(v), y), xytext=(3, 0), textcoords="offset points", va="center",
                            fontsize=7)
            if goal is not None:
                ax.plot([goal, goal], [y - 0.2, y + 0.2], color="black", linewidth=1.5,
                        label="target" if i == 0 and shift < 0 else None)
    ax.set_yticks(range(len(CHOICES)))
    ax.set_yticklabels(labels, fontsize=7.5)
    ax.invert_yaxis()
    ax.set_xlabel("time after the press (ms)")
    ax.set_title("Choosing a chapter (median, whiskers: min–max; black ticks: targets)")
    ax.legend(frameon=False, loc="upper center", bbox_to_anchor=(0.5, -0.09), ncol=3, fontsize=8)
    ax.spines[["top", "right"]].set_visible(False)
    fig.tight_layout()
    fig.savefig(os.path.join(out, "chapters.svg"))
    plt.close(fig)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        data = json.load(f)
    startup(data, sys.argv[2])
    slide(data, sys.argv[2])
    chapters(data, sys.argv[2])


if __name__ == "__main__":
    main()
