"""Medians, ranges and the table's cells."""

import statistics

from measure.config import COLUMNS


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


def ratio(a, b):
    """The ratio of two summaries' medians, or None."""
    if not a or not b or not b["median"]:
        return None
    return a["median"] / b["median"]


def verdict(ok):
    return "—" if ok is None else ("met" if ok else "**not met**")


def at_most(target, s, goal, said="{} ms", digits=0):
    """A target met when the median of s is at most goal; said: how the
    figure is told, {} standing for it."""
    return (target, said.format(fmt(s, digits=digits)) if s else "—",
            verdict(None if not s else s["median"] <= goal))
