"""Light or dark with the desktop: the reader started on a session bus of the
benchmark's own, where a stand-in for the desktop portal (the look test's
own, tests/tst_look.cpp run with --portal) answers color-scheme; the
table of contents' first frames, the start-up, and a switch of the desktop's
look while a chapter is in sight."""

import os
import select
import shutil
import subprocess
import tempfile
import time

from measure.config import BUILD, HEADER, REST, entry_centre, ms
from measure.images import is_blank, page_present
from measure.processes import stop_process

PORTAL = os.path.join(BUILD, "bin", "tst_look")
DARK, LIGHT = 1, 2  # the portal's values
SWITCH_GOAL = 1000  # ms after the portal's signal
# The bus: no services to start (no accessibility bus), anyone may own a name.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def grey(image, top, bottom):
    """The mean grey (0–255) of the image's rows [top, bottom), every 4th pixel."""
    values = [sum(row[i:i + 3]) / 3 for y in range(top, bottom) for row in (image.row(y),)
              for i in range(0, len(row), 12)]
    return sum(values) / len(values) if values else 0


def is_dark(image, top=0, bottom=None):
    return grey(image, top, image.height if bottom is None else bottom) < 128


class SessionBus:
    """A dbus-daemon of the benchmark's own."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="talmeno-bench-bus-")
        config = os.path.join(self.dir, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(dir=self.dir))
        self.proc = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], 10)
        self.address = self.proc.stdout.readline().strip() if ready else ""
        if not self.address:
            self.stop()
            raise RuntimeError("the session bus did not start")

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def stop(self):
        stop_process(self.proc)
        shutil.rmtree(self.dir, ignore_errors=True)


class Portal:
    """The stand-in portal, answering value, on bus."""

    def __init__(self, bus, value, env):
        self.proc = subprocess.Popen([PORTAL, "--portal", str(value)], env=dict(env, **bus.env()),
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True)
        ready, _, _ = select.select([self.proc.stdout], [], [], 20)
        if not ready or self.proc.stdout.readline().strip() != "ready":
            self.stop()
            raise RuntimeError("the stand-in portal did not start")

    def change(self, value):
        """Has the portal send its change signal; the time it was asked to (ns)."""
        t = time.monotonic_ns()
        self.proc.stdin.write(f"{value}\n")
        self.proc.stdin.flush()
        return t

    def stop(self):
        if self.proc.stdin:
            self.proc.stdin.close()
        stop_process(self.proc)


class LookRuns:
    def reader_look(self):
        """Started dark, then light, on one bus; in the light one, chapter 1
        opened and the desktop switched to dark and back."""
        out = {}
        bus = SessionBus()
        try:
            for scheme, value in (("dark", DARK), ("light", LIGHT)):
                portal = Portal(bus, value, self.launch_env(False))
                try:
                    out.update(self.look_start(scheme, bus, portal))
                finally:
                    portal.stop()
        finally:
            bus.stop()
        return out

    def look_start(self, scheme, bus, portal):
        label = f"look_{scheme}"
        measures, program, recording = self.startup("talmeno", self.reader, True, env=bus.env())
        try:
            out = {f"{label}_startup_{k}": v for k, v in measures.items()}
            # Every frame from the window's first on, dark or light; the
            # first that is not all black (the window before it is drawn).
            images = [f.image() for f in recording.frames]
            painted = [image for image in images if not (is_blank(image) and image.pixels[:3] == b"\0\0\0")]
            out[f"{label}_frames"] = len(images)
            out[f"{label}_first_dark"] = is_dark(painted[0]) if painted else None
            out[f"{label}_light_frames"] = sum(1 for image in images if not is_dark(image))
            out[f"{label}_dir"] = recording.dir
            if scheme == "light":
                program.wait_idle(1.0, 6.0)
                out.update(self.look_switches(recording.window, portal))
            return out
        finally:
            program.stop()

    def look_switches(self, window, portal):
        """Chapter 1 in sight, the desktop switched to dark, then back to light."""
        chapter = self.click(window, entry_centre(0), "look-chapter", quiet=800, max_ms=15000, keep="last", how=REST)
        if not page_present(chapter.last.image(), HEADER):
            raise RuntimeError("talmeno: chapter 1 is not on screen")
        out = {}
        for label, value, dark in (("look_to_dark", DARK, True), ("look_to_light", LIGHT, False)):
            asked = {}

            def signal():
                asked["t"] = portal.change(value)

            recording, _ = self.grab(["--window", str(window), "--ready", "--quiet", "800", "--min", "1500",
                                      "--max", "6000", "--keep", "all"], label.replace("_", "-"), launch=signal)
            out.update(switch_figures(label, recording, asked["t"], dark))
        return out


def switch_figures(label, recording, signal, dark):
    """After the signal: the first frame with the window's tab headers and the
    page both in the new look, and the last change."""
    out = {f"{label}_dir": recording.dir}
    frames = [f for f in recording.frames if f.t >= signal]
    both = next((f for f in frames if is_dark(f.image(), 0, HEADER) == dark and is_dark(f.image(), HEADER) == dark),
                None)
    final = recording.last.image()
    out[f"{label}_done"] = is_dark(final, 0, HEADER) == dark and is_dark(final, HEADER) == dark
    if both:
        out[f"{label}_first_ms"] = ms(both.t - signal)
    if frames and out[f"{label}_done"]:
        out[f"{label}_ms"] = ms(frames[-1].t - signal)
    return out
