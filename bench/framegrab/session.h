#pragma once

// What the steps of one recording share: the options, the display, the
// recording, the input, when what follows started, and whether the window
// is still there.

#include "input.h"
#include "options.h"
#include "recorder.h"

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>

struct Session
{
    const Options &o;
    Display *display;
    Recorder &recorder;
    Input &input;
    int64_t start;
    bool alive = true;
    int64_t keysAt = 0;        // the last of --keys pressed (or the start)
    size_t framesAtPre = 0;    // frames when the last pre-click was made
};

// Before the action, in this order (each only while the window is there):
// the window's first painted frame (--click-on-map; false when it never
// came), the pre-clicks, the keys, and the motions.
bool awaitPainted(Session &s);
void preClicks(Session &s);
// False for a key name with no key.
bool keys(Session &s);
void sweep(Session &s);
void jitter(Session &s);
void scan(Session &s);
void leave(Session &s);
// The click or key, timed as asked; false for a key name with no key.
bool act(Session &s);
