#!/usr/bin/python3
"""Asks an X11 window to close, as a window manager does when its close button
is clicked: a WM_DELETE_WINDOW client message. The window must say that it
takes that message (WM_PROTOCOLS); exits 1 if it does not.

    close_window.py WINDOW_ID [X Y]

With X Y, first clicks the window at that point (XTest, the pointer moved
there) and sends the message right behind the click, so that the window gets
both in one go: it is asked to close while it is still handling the click.
"""
import sys

from Xlib import X, display, protocol
from Xlib.ext import xtest


def main() -> int:
    window_id = int(sys.argv[1], 0)
    dpy = display.Display()
    window = dpy.create_resource_object("window", window_id)
    wm_protocols = dpy.intern_atom("WM_PROTOCOLS")
    wm_delete_window = dpy.intern_atom("WM_DELETE_WINDOW")
    if wm_delete_window not in (window.get_wm_protocols() or []):
        print(f"window {window_id:#x} does not take WM_DELETE_WINDOW", file=sys.stderr)
        return 1
    if len(sys.argv) == 4:
        root = dpy.screen().root
        at = window.translate_coords(root, 0, 0)
        x, y = -at.x + int(sys.argv[2]), -at.y + int(sys.argv[3])
        xtest.fake_input(dpy, X.MotionNotify, x=x, y=y)
        xtest.fake_input(dpy, X.ButtonPress, 1)
        xtest.fake_input(dpy, X.ButtonRelease, 1)
    message = protocol.event.ClientMessage(
        window=window,
        client_type=wm_protocols,
        data=(32, [wm_delete_window, X.CurrentTime, 0, 0, 0]),
    )
    window.send_event(message, event_mask=X.NoEventMask)
    dpy.sync()
    return 0


if __name__ == "__main__":
    sys.exit(main())
