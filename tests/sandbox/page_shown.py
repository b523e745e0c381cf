#!/usr/bin/python3
"""Says whether an X11 window shows a page of one colour: exits 0 when at
least half of the window's pixels have that colour (within a small
tolerance), 1 otherwise.

    page_shown.py WINDOW_ID RRGGBB
"""
import sys

from Xlib import X, display


def main() -> int:
    window_id = int(sys.argv[1], 0)
    want = bytes.fromhex(sys.argv[2])
    dpy = display.Display()
    window = dpy.create_resource_object("window", window_id)
    geometry = window.get_geometry()
    image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    # 24-bit depth: four bytes a pixel, blue, green, red, unused.
    matching = 0
    total = geometry.width * geometry.height
    for i in range(0, total * 4, 4):
        b, g, r = data[i], data[i + 1], data[i + 2]
        if abs(r - want[0]) <= 8 and abs(g - want[1]) <= 8 and abs(b - want[2]) <= 8:
            matching += 1
    print(f"{matching} of {total} pixels are #{sys.argv[2]}")
    return 0 if matching * 2 >= total else 1


if __name__ == "__main__":
    sys.exit(main())
