"""The programs beside the reader: the bare windows, the start-ups from the
disk, the reader's event-loop test and Chromium."""

import json
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time

from measure.config import CHROMIUM_LINKS, EVENTLOOP_FUNCTIONS, HEIGHT, PARK, TOOLS, TST_EVENTLOOP, WIDTH, ms
from measure.images import entry_painted, next_link, page_present, similar
from measure.processes import Program, drop_caches


class OtherRuns:
    """Start-ups of the bare windows and from the disk, the event-loop test, Chromium."""

    # -- the bare windows --------------------------------------------------------

    def bare_run(self, name):
        measures, program, recording = self.startup(name, os.path.join(TOOLS, name), name == "bare_webengine")
        try:
            if not entry_painted(recording.last.image()):
                raise RuntimeError(f"{name}: its buttons are not on screen")
            time.sleep(0.2)
            memory = program.memory("idle")
        finally:
            program.stop()
        return {"startup_" + k: v for k, v in measures.items()} | memory

    # -- start-up from the disk -------------------------------------------------

    def cold_run(self, name):
        """Start-up with the page cache dropped just before the launch."""
        if name == "chromium":
            m = self.chromium_run(-1, cold=True)
            return {"cold_on_screen_ms": m.get("window_ms"), "cold_mapped_ms": m.get("mapped_ms")}
        path = self.reader if name == "talmeno" else os.path.join(TOOLS, name)
        measures, program, _ = self.startup(name, path, name in ("talmeno", "bare_webengine"), cold=True)
        program.stop()
        return {"cold_" + k: v for k, v in measures.items()}

    # -- the reader's event loop -------------------------------------------------

    def eventloop_run(self, functions):
        """Runs these functions of the reader's event-loop test
        (tests/tst_eventloop.cpp), each in a process of its own (the engine
        starts once per process: its start, from the window's first paint until
        it is ready, is one of them), and reads the longest gap between two
        turns of the loop that it prints for each of their rows:
        {"gap_<row>": ms, "turns_<row>": turns}."""
        env = self.launch_env(True)
        out = {}
        for function in functions:
            try:
                done = subprocess.run([TST_EVENTLOOP, function], env=env, capture_output=True, text=True,
                                      timeout=600)
            except subprocess.TimeoutExpired:
                raise RuntimeError(f"tst_eventloop {function} did not end within 10 minutes")
            out[f"eventloop_status_{function}"] = done.returncode
            found = re.finditer(r"::(\w+)\(([^()]*)\)\s+longest gap: (\d+) ms over (\d+) turns",
                                done.stdout + done.stderr)
            gaps = 0
            for m in found:
                name = m.group(2) or EVENTLOOP_FUNCTIONS[m.group(1)]
                out["gap_" + name] = int(m.group(3))
                out["turns_" + name] = int(m.group(4))
                gaps += 1
            if not gaps:
                raise RuntimeError(f"tst_eventloop {function} printed no gaps (status {done.returncode})")
        return out

    # -- Chromium ---------------------------------------------------------------

    def chromium_flags(self, profile):
        flags = [
            "--no-sandbox",  # as root, Chromium's sandbox refuses to start
            f"--user-data-dir={profile}", "--no-first-run", "--no-default-browser-check",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--password-store=basic",
            "--test-type",  # no warning bar about --no-sandbox over the page
            f"--window-size={WIDTH},{HEIGHT}", "--window-position=0,0",
        ]
        if self.args.chromium_disable_gpu:
            flags.append("--disable-gpu")
        return flags

    def chromium_run(self, run, cold=False):
        base = tempfile.mkdtemp(prefix="chromium-", dir=self.work)
        home = os.path.join(base, "home")
        os.makedirs(home)
        env = dict(self.env, HOME=home)
        profile = os.path.join(base, "profile")
        # No "translate this page?" bubble over the Russian page, as for a
        # user who has said no to it once.
        os.makedirs(os.path.join(profile, "Default"))
        with open(os.path.join(profile, "Default", "Preferences"), "w") as f:
            json.dump({"translate": {"enabled": False}}, f)
        argv = [self.args.chromium, f"--app={self.site.url('/Talm1.html')}"] + self.chromium_flags(profile)
        def launch():
            if cold:
                drop_caches()
            return Program("chromium", argv, env, os.path.join(self.work, "chromium.log"), marker=base)

        recording, program = self.grab(
            # From the disk its window may stay black for longer than it is still when warm.
            ["--next-window", "--pointer", PARK, "--quiet", "4000" if cold else "1500", "--max", "30000",
             "--map-timeout", "30000", "--keep", "all"],
            "chromium", launch=launch)
        m = {}
        try:
            if recording.mapped is None:
                raise RuntimeError("chromium: no window appeared")
            frames = recording.frames
            m["mapped_ms"] = ms(recording.mapped - program.started)
            # Its window shows: the first picture after the mapping's.
            m["window_ms"] = ms(frames[1].t - program.started) if len(frames) > 1 else None
            present = page_present(recording.last.image())
            m["page_present"] = present
            m["page_ms"] = ms(recording.last.t - program.started) if present else None
            if cold:
                return m
            time.sleep(1.0)
            m.update(program.memory("page"))
            m["dir"] = recording.dir
            last = recording.last.image()
            # Back (Alt+Left) after chapter 1's "next chapter" link, as in the
            # reader (Bench.reader_back); then the links from chapter 1 again.
            at = next_link(last, topmost=True)
            if at is not None:
                click = self.click(recording.window, at, "chromium-back-link", quiet=800, max_ms=5000, keep="last",
                                   settle=20, need_change=True)
                target = click.last.image()
                m["back_link_followed"] = page_present(target) and not similar(target, last)
                if m["back_link_followed"]:
                    measured, target = self.back(recording.window, "back_link", last, 0)
                    m.update(measured)
                last = target
            # In-page links, for comparison with the reader's.
            times = []
            for _ in range(CHROMIUM_LINKS):
                at = next_link(last)
                if at is None:
                    break
                click = self.click(recording.window, at, "chromium-link", quiet=300, max_ms=5000, keep="last",
                                   settle=20, need_change=True)
                last = click.last.image()
                if len(click.frames) >= 2 and page_present(last):
                    times.append(ms(click.last.t - click.press))
            m["link_ms"] = statistics.median(times) if times else None
        finally:
            program.stop()
            shutil.rmtree(base, ignore_errors=True)
        return m
