"""The report: bench/results.md's text and the table printed."""

from measure.config import COLUMNS
from report.method import method, new_method
from report.stats import cells_of


def sharers(data):
    seen = [v for program in ("talmeno", "bare_widgets", "bare_gl", "bare_webengine") for r in data[program]
            for k, v in r.items() if k.startswith("sharers_")]
    seen += [v for r in data.get("fresh", []) for k, v in r.items()
             if k.startswith("scan_sharers_") or k.startswith("search_sharers_")]
    return f"at most {max(seen)}" if seen and max(seen) else "none"


def markdown(data, rows, targets):
    mach = data["machine"]
    groups = data.get("groups")
    lines = [
        "# Talmeno benchmark" + (f": the newest figures ({', '.join(groups)})" if groups else ""),
        "",
        f"Run {data['date']} by `bench/run` ({data['runs']} runs per figure: median (min–max)), "
        f"on the reader built from {data.get('source', '?')}"
        + (f", with `--group {' --group '.join(groups)}`" if groups else "") + ".",
        "",
        f"Machine: {mach['nproc']} cores, {mach['cpu']}, {mach['memory_gib']} GiB memory; "
        f"Xvfb 1280x1024x24 without a window manager; demo site on a loopback port (Python http.server)."
        + cores(mach, data),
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
    lines += [""] if groups else [
        "",
        "![Start-up of each program, warm and from the disk](startup.svg)",
        "",
        "![The slide's measured position against time, first and a later chapter](slide.svg)",
        "",
        "![Choosing a chapter: page first seen and painted after the press, for each way of choosing it]"
        "(chapters.svg)",
        "",
    ]
    lines += [
        "How the figures are taken:",
        "",
    ]
    lines += method(data) + new_method()
    return "\n".join(lines) + "\n"


def cores(mach, data):
    """The cores the run had, when it was held to some of the machine's (taskset)."""
    used = mach.get("cores") or []
    if not used or len(used) >= mach["nproc"]:
        return ""
    idle = data.get("cores_idle")
    return (f" This run: the benchmark, its Xvfb, site, readers and Chromium held to cores "
            f"{', '.join(map(str, used))} of the {mach['nproc']} (taskset), given to no other work"
            + (f" ({idle:.0%} idle in the second before it)" if idle is not None else "")
            + "; the load averages below are the whole machine's.")


def measured_only(rows, targets):
    """The rows and targets that have a figure (for a run of some groups only)."""
    def figured(text):
        return any(c.isdigit() for c in text)

    return ([r for r in rows if figured("".join(cells_of(r)[1]))], [t for t in targets if figured(t[1])])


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
