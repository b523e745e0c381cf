#!/usr/bin/python3
"""Pictures of demo chapters in the reader's window (320 x 480), for the README.

Starts its own Xvfb, serves demo-site/ on the address a default build reads
from (127.0.0.1:8150, which must be free; --port N for a reader built for
http://127.0.0.1:N), starts the reader, and for each
shot opens the chapter from the table of contents, scrolls the page by the
given number of Page Down presses and then arrow presses (Down, or Up when
negative), waits until the window is still and saves it as a PNG.

Needs Debian's Python with python3-xlib, and xdotool:
    /usr/bin/python3 demo-site/tools/screenshots.py build/bin/talmeno 1:0 9:9:-2 11:10
writes demo-site/screenshots/chapter1.png, chapter9.png, chapter11.png.
"""

import http.server
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import zlib
import struct
import functools

from Xlib import X, display as xdisplay

HERE = os.path.dirname(os.path.abspath(__file__))
SITE = os.path.dirname(HERE)
OUT = os.path.join(SITE, "screenshots")
PORT = 8150
HEADER, ENTRY = 28, 40  # the reader's tab headers and table of contents entries
TOC_HEADER = (46, 14)


def write_png(path, width, height, rgb):
    raw = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def free_display():
    for n in range(90, 140):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise RuntimeError("no free X display number")


def grab(window):
    geometry = window.get_geometry()
    image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    # 32-bit BGRX pixels to RGB.
    rgb = bytearray(geometry.width * geometry.height * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
    return geometry.width, geometry.height, bytes(rgb)


def wait_still(window, still_s=1.5, limit_s=30):
    """Grabs until the window has not changed for still_s; returns the last grab."""
    last, since = grab(window), time.monotonic()
    begin = time.monotonic()
    while time.monotonic() - begin < limit_s:
        time.sleep(0.1)
        now = grab(window)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= still_s:
            break
    return last


def main():
    args = sys.argv[1:]
    port = PORT
    if args[:1] == ["--port"]:
        port, args = int(args[1]), args[2:]
    reader = os.path.abspath(args[0])
    shots = [tuple(map(int, (arg + ":0:0").split(":")[:3])) for arg in args[1:]]
    os.makedirs(OUT, exist_ok=True)
    with socket.socket() as s:
        if s.connect_ex(("127.0.0.1", port)) == 0:
            sys.exit(f"127.0.0.1:{port} is in use; the reader reads the demo site from there")

    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    handler = functools.partial(Quiet, directory=SITE)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    number = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stderr=subprocess.DEVNULL)
    runtime = tempfile.mkdtemp(prefix="talmeno-shots-")
    env = dict(os.environ, DISPLAY=f":{number}", QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime)
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"  # Chromium's sandbox refuses root; this launch only
    program = None
    try:
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                break
            time.sleep(0.1)
        program = subprocess.Popen([reader], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window_id = None
        for _ in range(200):
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Talmeno$"], env=env,
                                   capture_output=True, text=True).stdout.split()
            if found:
                window_id = int(found[0])
                break
            time.sleep(0.1)
        if window_id is None:
            raise RuntimeError("the reader's window did not appear")
        window = xdisplay.Display(f":{number}").create_resource_object("window", window_id)
        wait_still(window)

        def click(x, y):
            subprocess.run(["xdotool", "mousemove", "--window", str(window_id), str(x), str(y), "click", "1"],
                           env=env, check=True)

        opened = set()
        def key(name, times):
            # To the focused window (the page, after a click in it), one press
            # at a time, each scroll finished before the next.
            for _ in range(times):
                subprocess.run(["xdotool", "key", name], env=env, check=True)
                wait_still(window, still_s=0.4)

        for chapter, pages_down, arrows in shots:
            click(*TOC_HEADER)
            time.sleep(0.5)
            slot = sum(1 for n in range(1, chapter) if n not in opened)
            click(160, HEADER + ENTRY * slot + ENTRY // 2)
            opened.add(chapter)
            wait_still(window)
            if pages_down or arrows:
                # Focus the page without following a link: a click in its left margin.
                click(4, 300)
                key("Next", pages_down)
                key("Down" if arrows > 0 else "Up", abs(arrows))
            width, height, rgb = wait_still(window)
            path = os.path.join(OUT, f"chapter{chapter}.png")
            write_png(path, width, height, rgb)
            print(f"{os.path.relpath(path)}: {width}x{height}")
    finally:
        if program:
            program.terminate()
            program.wait(timeout=10)
        xvfb.terminate()
        xvfb.wait(timeout=10)
        server.shutdown()
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    main()
