#!/usr/bin/env python3
"""Talmeno's benchmark, side by side with a bare Qt window and Chromium's app window.

Run through bench/run, which installs what is missing first. This script builds
the reader (build-bench/, Release) and the benchmark's own programs
(build-bench-tools/), starts its own Xvfb and its own loopback copy of the demo
site, measures, prints a table and writes bench/results.md.

Every time is taken on CLOCK_MONOTONIC: a program's start is the moment just
before it is launched, and what the screen shows is recorded by framegrab
(bench/framegrab/), which also injects the clicks, so press and frames share
that clock.
"""

import argparse
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from measure.config import (
    BUILD, EVENTLOOP_FUNCTIONS, FRESH, GROUPS, HERE, PICTURES, PROGRAMS, RESULTS, RESULTS_NEW, ROOT, TOOLS, log)
from measure.display import Site, Xvfb
from measure.processes import can_drop_caches
from measure.runs import Bench
from report import report
from report.markdown import markdown, measured_only, print_table


def machine():
    cpu = "?"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    with open("/proc/meminfo") as f:
        mem_kib = int(next(line.split()[1] for line in f if line.startswith("MemTotal")))
    return {"nproc": os.cpu_count(), "cpu": cpu, "memory_gib": round(mem_kib / 1024 / 1024, 1),
            "cores": sorted(os.sched_getaffinity(0))}


def cores_idle(cores, seconds=1.0):
    """The share of the time the given cores were idle over the next seconds (/proc/stat)."""
    def times():
        with open("/proc/stat") as f:
            rows = {line.split()[0]: [int(x) for x in line.split()[1:]] for line in f if line.startswith("cpu")}
        picked = [rows[f"cpu{c}"] for c in cores if f"cpu{c}" in rows]
        return sum(r[3] + r[4] for r in picked), sum(sum(r[:8]) for r in picked)

    idle0, total0 = times()
    time.sleep(seconds)
    idle1, total1 = times()
    return (idle1 - idle0) / (total1 - total0) if total1 > total0 else None


def loadavg():
    with open("/proc/loadavg") as f:
        return [float(x) for x in f.read().split()[:3]]


# ---------------------------------------------------------------------------


def draw(raw, out):
    """The pictures (bench/plots.py), drawn with Debian's matplotlib."""
    done = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "plots.py"), raw, out], capture_output=True,
                          text=True)
    if done.returncode:
        log(f"pictures not drawn: {done.stderr.strip().splitlines()[-1:] or done.returncode}")
    else:
        log(f"pictures: {', '.join(os.path.relpath(os.path.join(out, n), ROOT) for n in PICTURES)}")


def build(port, jobs, reader=True):
    def run(cmd):
        log("+", " ".join(cmd))
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)

    if reader:
        # The reader, and its event-loop test, whose gaps the report shows.
        run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=ON",
             f"-DTALMENO_SITE_URL=http://127.0.0.1:{port}"])
        run(["cmake", "--build", BUILD, "--parallel", str(jobs), "--target", "talmeno", "tst_eventloop",
             "tst_look"])
    run(["cmake", "-S", HERE, "-B", TOOLS, "-DCMAKE_BUILD_TYPE=Release"])
    run(["cmake", "--build", TOOLS, "--parallel", str(jobs)])


def source(args):
    """Which reader was measured: a given binary, or the work tree's commit."""
    if args.talmeno:
        return f"`{args.talmeno}`"
    described = subprocess.run(["git", "-C", ROOT, "describe", "--always", "--dirty"], capture_output=True,
                               text=True).stdout.strip()
    return f"commit {described}" if described else "this work tree"


def previous_port():
    """The site port the reader was last built for here, to spare a rebuild."""
    try:
        with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
            m = re.search(r"^TALMENO_SITE_URL:STRING=http://127\.0\.0\.1:(\d+)$", f.read(), re.M)
            return int(m.group(1)) if m else 0
    except OSError:
        return 0


def wait_for_quiet(threshold, limit_s):
    begin = time.monotonic()
    while loadavg()[0] >= threshold and time.monotonic() - begin < limit_s:
        log(f"waiting for the machine to quieten: load {loadavg()[0]:.2f}")
        time.sleep(30)
    return loadavg()[0] < threshold


def plan_groups(args):
    """What the groups asked for need: the fresh readers, the reader's own run
    of chapters (and its long part), Chromium, the event-loop test's functions."""
    chosen = [GROUPS[name] for name in args.group]

    def union(key):
        return list(dict.fromkeys(item for group in chosen for item in group.get(key, [])))

    args.no_cold = True
    args.reader_run = any(group.get("run") for group in chosen)
    args.no_long = args.no_long or not any(group.get("long") for group in chosen)
    args.only = ["talmeno"] + (["chromium"] if any(group.get("chromium") for group in chosen) else [])
    args.fresh = args.fresh or union("fresh")
    args.no_fresh = args.no_fresh or not args.fresh
    args.eventloop = union("eventloop")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5, help="measured runs of each program (default 5)")
    parser.add_argument("--links", type=int, default=100, help="in-page links followed in the long run")
    parser.add_argument("--wait-quiet", type=float, default=0, metavar="MINUTES",
                        help="first wait up to this long for a 1-minute load below 0.7")
    parser.add_argument("--no-write", action="store_true", help="do not write bench/results.md")
    parser.add_argument("--keep-frames", action="store_true", help="keep the recorded frames (path printed)")
    parser.add_argument("--note", help="a sentence for the report on the run's conditions (such as other work on "
                                       "the machine)")
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--talmeno", metavar="PATH",
                        help="measure this reader instead of building one (its site address must be --port's)")
    parser.add_argument("--port", type=int, default=0, help="serve the demo site on this loopback port")
    parser.add_argument("--reader-env", action="append", default=[], metavar="NAME=VALUE",
                        help="start the reader with this in its environment too (to try engine settings)")
    parser.add_argument("--chromium-disable-gpu", action="store_true", help="add --disable-gpu for Chromium")
    parser.add_argument("--only", choices=PROGRAMS, action="append",
                        help="measure only these programs (repeatable; the report then lacks the others)")
    parser.add_argument("--no-long", action="store_true", help="skip opening all chapters and following links")
    parser.add_argument("--no-cold", action="store_true",
                        help="skip the start-ups with the page cache dropped (done only as root)")
    parser.add_argument("--no-gaps", action="store_true", help="skip the reader's event-loop test")
    parser.add_argument("--no-fresh", action="store_true",
                        help="skip the readers started for one first chapter each (by keyboard, with no rest, "
                             "clicked as the window appears) and for the site's requests")
    parser.add_argument("--fresh", choices=FRESH, action="append",
                        help="only these of those readers (repeatable)")
    parser.add_argument("--group", choices=GROUPS, action="append", default=[],
                        help="only this group of rows (repeatable): " + ", ".join(GROUPS) + "; written to "
                             "bench/results-new.md")
    parser.add_argument("--only-new", action="store_true", help="every group (as --group for each)")
    args = parser.parse_args()
    args.reader_run, args.eventloop = True, list(EVENTLOOP_FUNCTIONS)
    if args.only_new:
        args.group = list(GROUPS)
    if args.group:
        plan_groups(args)

    jobs = len(os.sched_getaffinity(0)) or 2
    site = Site(os.path.join(ROOT, "demo-site"), args.port or previous_port())
    if args.port and site.port != args.port:
        site.stop()
        sys.exit(f"port {args.port} is taken")
    display = None
    work = tempfile.mkdtemp(prefix="talmeno-bench-")
    try:
        build(site.port, jobs, reader=not args.talmeno)
        reader = os.path.abspath(args.talmeno) if args.talmeno else os.path.join(BUILD, "bin", "talmeno")
        if args.wait_quiet:
            wait_for_quiet(0.7, args.wait_quiet * 60)
        load_before = loadavg()
        pinned = len(os.sched_getaffinity(0)) < (os.cpu_count() or 1)
        idle = cores_idle(sorted(os.sched_getaffinity(0))) if pinned else None
        display = Xvfb()
        log(f"display {display.display}, site {site.url()}, work {work}")
        bench = Bench(args, display.display, site, work, reader)
        chromium_version = subprocess.run([args.chromium, "--version"], capture_output=True, text=True,
                                          env=bench.env).stdout.strip()
        programs = args.only or PROGRAMS
        data = {p: [] for p in PROGRAMS}
        data["cold"] = {p: [] for p in PROGRAMS}
        data["eventloop"] = []
        data["fresh"] = []
        fresh = [] if args.no_fresh or "talmeno" not in programs else (args.fresh or FRESH)
        cold = not args.no_cold and can_drop_caches()
        if not args.no_cold and not cold:
            log("start-up from the disk skipped: dropping the page cache needs root")
        data["cold_skipped"] = not cold
        gaps = not args.no_gaps and not args.talmeno and "talmeno" in programs
        gap_functions = args.eventloop
        gaps = gaps and bool(gap_functions)

        def one(program, run, long_run=True):
            if program == "talmeno" and not args.reader_run:
                # Only fresh readers: the warm-up starts one, and the run has none of its own.
                return bench.at_rest(lambda *_: None) if run < 0 else None
            if program == "talmeno":
                return bench.reader_run(run, long_run and not args.no_long)
            if program == "chromium":
                return bench.chromium_run(run)
            return bench.bare_run(program)

        # Warm-up: each program once, not counted.
        for program in programs:
            log(f"warm-up: {program}")
            one(program, -1, long_run=False)
        for run in range(args.runs):
            for program in programs:
                log(f"run {run + 1}/{args.runs}: {program}")
                try:
                    result = one(program, run)
                except RuntimeError as e:
                    log(f"  failed: {e}")
                    result = {"error": str(e)}
                if result is None:
                    continue
                log("  " + json.dumps({k: (round(v, 1) if isinstance(v, float) else v) for k, v in result.items()
                                       if not k.endswith("_parts") and not k.endswith("dir")}, ensure_ascii=False))
                data[program].append(result)
            # Start-up from the disk: the page cache dropped before each launch.
            for program in programs if cold else []:
                log(f"run {run + 1}/{args.runs}: {program}, page cache dropped")
                try:
                    result = bench.cold_run(program)
                except RuntimeError as e:
                    log(f"  failed: {e}")
                    result = {"error": str(e)}
                log("  " + json.dumps({k: round(v, 1) if isinstance(v, float) else v for k, v in result.items()}))
                data["cold"][program].append(result)
            # Readers of their own for a first chapter each, and for the requests.
            measured = {}
            for kind in fresh:
                log(f"run {run + 1}/{args.runs}: talmeno, {kind}")
                try:
                    result = bench.reader_fresh(kind)
                except RuntimeError as e:
                    log(f"  failed: {e}")
                    result = {f"{kind}_error": str(e)}
                log("  " + json.dumps({k: (round(v, 1) if isinstance(v, float) else v) for k, v in result.items()
                                       if not k.endswith("_points") and not k.endswith("dir")}, ensure_ascii=False))
                measured.update(result)
            if fresh:
                data["fresh"].append(measured)
            if gaps:
                log(f"run {run + 1}/{args.runs}: the reader's event-loop test")
                try:
                    result = bench.eventloop_run(gap_functions)
                except RuntimeError as e:
                    log(f"  failed: {e}")
                    result = {"error": str(e)}
                log("  " + json.dumps(result))
                data["eventloop"].append(result)
        load_after = loadavg()
        data.update(
            date=datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z"),
            runs=args.runs, links=args.links, machine=machine(), load_before=load_before, load_after=load_after,
            busy=idle < 0.95 if pinned and idle is not None else max(load_before[0], load_after[0]) >= 0.7,
            cores_idle=idle, chromium_version=chromium_version,
            chromium_flags=bench.chromium_flags("<fresh tmp>"), source=source(args), note=args.note,
            framegrab_scheduling=sorted(bench.scheduling), groups=args.group)
        S, rows, targets = report(data)
        if args.group:
            rows, targets = measured_only(rows, targets)
        print()
        print_table(rows, targets)
        raw = os.path.join(TOOLS, "results.json" if not args.only and not args.talmeno else "results-partial.json")
        with open(raw, "w") as f:
            json.dump(data, f, indent=1, ensure_ascii=False, default=str)
        if not args.no_write and not args.only and not args.talmeno:
            with open(RESULTS, "w") as f:
                f.write(markdown(data, rows, targets))
            log(f"written: {os.path.relpath(RESULTS, ROOT)}")
            draw(raw, HERE)
        elif not args.no_write and args.group and not args.talmeno:
            with open(RESULTS_NEW, "w") as f:
                f.write(markdown(data, rows, targets))
            log(f"written: {os.path.relpath(RESULTS_NEW, ROOT)}")
            draw(raw, TOOLS)
        else:
            draw(raw, TOOLS)
        log(f"raw figures: {os.path.relpath(raw, ROOT)}")
    finally:
        if display:
            display.stop()
        site.stop()
        if args.keep_frames:
            log(f"frames kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
