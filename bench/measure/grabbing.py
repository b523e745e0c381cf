"""Running framegrab: recordings of a window, clicks into it, a program's start-up."""

import os
import select
import subprocess
import time

from measure.config import FRAMEGRAB, PARK, ms
from measure.images import entry_painted, similar
from measure.processes import Program, drop_caches
from measure.recording import Recording


class Grabbing:
    """framegrab's recordings on the benchmark's display, and the programs' environments."""

    def __init__(self, args, display, site, work, reader):
        self.args = args
        self.reader = reader
        self.display = display
        self.site = site
        self.work = work
        self.env = dict(os.environ)
        self.env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=os.path.join(work, "runtime"))
        for key in ("QTWEBENGINE_DISABLE_SANDBOX", "QT_LOGGING_RULES", "WAYLAND_DISPLAY"):
            self.env.pop(key, None)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.counter = 0
        self.scheduling = set()  # how framegrab ran: real-time, normal

    def outdir(self, label):
        self.counter += 1
        path = os.path.join(self.work, f"{self.counter:04d}-{label}")
        return path

    def grab(self, options, label, launch=None, timeout=90, during=None, every=0.1):
        """Runs framegrab with options; with launch, starts the program once
        framegrab listens (returning it too); with during, calls it about
        every `every` s until framegrab ends."""
        out = self.outdir(label)
        proc = subprocess.Popen([FRAMEGRAB] + options + ["--out", out], env=self.env, stdout=subprocess.PIPE,
                                text=True)
        program = None
        head = ""
        if during:
            return self.grab_during(proc, out, timeout, during, every), None
        if launch:
            ready, _, _ = select.select([proc.stdout], [], [], 10)
            head = proc.stdout.readline() if ready else ""
            if not head.startswith("ready"):
                proc.kill()
                raise RuntimeError("framegrab did not get ready")
            program = launch()
        try:
            text, _ = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            if program:
                program.stop()
            raise
        return self.recording(head + text, out), program

    def recording(self, text, out):
        recording = Recording(text)
        recording.dir = out
        if recording.scheduling:
            self.scheduling.add(recording.scheduling)
        return recording

    def grab_during(self, proc, out, timeout, during, every):
        """Reads framegrab's output while calling during() every `every` s."""
        deadline = time.monotonic() + timeout
        fd = proc.stdout.fileno()
        chunks = []
        while True:
            begin = time.monotonic()
            if begin > deadline:
                proc.kill()
                proc.wait()
                raise RuntimeError("framegrab did not end in time")
            during()
            ready, _, _ = select.select([fd], [], [], max(0.0, every - (time.monotonic() - begin)))
            if ready:
                data = os.read(fd, 65536)
                if not data:
                    break
                chunks.append(data)
        proc.wait()
        proc.stdout.close()
        return self.recording(b"".join(chunks).decode(), out)

    def click(self, window, at, label, quiet=500, max_ms=10000, keep="all", settle=150, need_change=False,
              how=None):
        """Clicks at (window coordinates) and records what follows. how: framegrab's
        options for the press instead of letting the hover settle for settle ms
        (REST, NO_REST, KEYBOARD, …; with at None, the action is in how)."""
        options = ["--window", str(window), "--quiet", str(quiet), "--max", str(max_ms), "--keep", keep]
        if at is not None:
            options += ["--click", f"{at[0]},{at[1]}"]
        options += how if how is not None else ["--settle", str(settle)]
        if need_change:
            options.append("--need-change")
        recording, _ = self.grab(options, label)
        if recording.press is None:
            raise RuntimeError(f"{label}: the click was not made ({recording.reason})")
        return recording

    def launch_env(self, web_engine, reader=False, extra=None):
        """The environment a program is started in: the benchmark's, the
        reader's --reader-env, and extra (a row's own, such as its session bus)."""
        env = dict(self.env)
        env.update(extra or {})
        if reader:
            env.update(item.split("=", 1) for item in self.args.reader_env)
        if web_engine:
            # Chromium's sandbox refuses to run as root; for this launch only.
            if os.geteuid() == 0:
                env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        return env

    # -- start-up of a Qt program --------------------------------------------

    def startup(self, name, path, web_engine, quiet=800, cold=False, env=None, cwd=None):
        """Launches a Qt program and records its window until it is still;
        cold: with the page cache dropped just before the launch; env: more
        for its environment; cwd: the folder it starts in.
        Returns (measures, program, recording); the program is left running."""
        env = self.launch_env(web_engine, reader=name == "talmeno", extra=env)
        log_path = os.path.join(self.work, name + ".log")

        def launch():
            if cold:
                drop_caches()
            return Program(name, [path], env, log_path, cwd=cwd)

        recording, program = self.grab(
            ["--next-window", "--pointer", PARK, "--quiet", str(quiet), "--max", "30000", "--map-timeout", "30000",
             "--keep", "all"],
            name + "-startup", launch=launch)
        if recording.mapped is None:
            program.stop()
            raise RuntimeError(f"{name}: no window appeared")
        # The first frame showing what the window settles on; one entry may
        # still change its look (the window becoming active focuses the first).
        settled = recording.last.image()
        painted = next(f for f in recording.frames
                       if f.hash == recording.last.hash or (entry_painted(f.image()) and similar(f.image(), settled)))
        measures = {
            "mapped_ms": ms(recording.mapped - program.started),
            "on_screen_ms": ms(painted.t - program.started),
            "frames": len(recording.frames),
        }
        return measures, program, recording

    # -- the reader ------------------------------------------------------------

    def at_rest(self, act, env=None, cwd=None):
        """Starts a reader (env, cwd: see startup()), waits until it is at rest
        on its table of contents, and returns act(program, window); the
        reader is stopped after."""
        _, program, recording = self.startup("talmeno", self.reader, True, env=env, cwd=cwd)
        try:
            if not entry_painted(recording.last.image()):
                raise RuntimeError("talmeno: the table of contents is not on screen")
            program.wait_idle(1.0, 6.0)
            return act(program, recording.window)
        finally:
            program.stop()
