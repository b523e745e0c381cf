#pragma once

// framegrab's command line.
//
//   framegrab [--window ID | --next-window [--min-size W,H]] [--pointer X,Y] [--ready]
//             [--click X,Y | --key NAME] [--settle MS | --rest MS | --no-rest]
//             [--hold MS] [--double-click MS] [--click-on-map]
//             [--pre-click X,Y[,QUIET]]... [--on-change]
//             [--keys NAME[,NAME]...] [--keys-every MS]
//             [--sweep X,Y0,Y1,PX,MS] [--jitter X,Y,MS,EVERY]
//             [--scan X,Y0,Y1,PX,REST,MS[,STEPS,EVERY]] [--leave X,Y] [--caret]
//             [--need-change] [--quiet MS] [--min MS] [--max MS]
//             [--map-timeout MS] [--keep all|last|none] [--out DIR]
//
// --pointer first moves the pointer to X,Y on the screen (out of the way of a
// window that is about to appear, so that no hover look shows in it).
// --next-window waits for the next top-level window (not override-redirect, at
// least 200x200, or --min-size) to be mapped on the display and records that one; "ready" is
// printed once it listens, so the program can be started after it. With
// --window, --ready prints "ready" once it records, so that what is to be
// recorded can be set off after it.
//
// The action, whose press is time zero of what follows it (X,Y are in the
// window's coordinates):
// --click moves the pointer to X,Y, then presses and releases the primary
// button. Before the press the hover repaint settles (--settle ms without a
// change, 150 by default); or, with --rest, the press comes exactly MS after
// the pointer's arrival, whatever the screen does meanwhile; or, with
// --no-rest, the motion and the press are sent back to back. With --hold the
// button is released MS after the press, as a hand clicks (back to back
// otherwise); printed as "release".
// --key presses and releases the key of that X keysym name (Return, Tab, …)
// instead; with --rest, MS after the last of --keys (or after the start).
// A key name may be a chord, NAME+NAME… (Control_L+plus, Alt_L+Left): its
// keys are pressed in that order and released in the reverse order; a keysym
// that needs Shift on the keyboard's map (plus) gets Shift_L held too.
// --double-click makes a second press and release MS after the first press
// (where the pointer then is); printed as "press2".
// --click-on-map (with --next-window and --click): the click is made with no
// rest as soon as a frame of the new window shows its content painted (at
// least 40 distinct rows of pixels, not a blank or one-coloured window).
//
// What comes before the action, in this order:
// --pre-click (repeatable) clicks at X,Y with no rest, once the screen has been
// still for QUIET ms (0 by default: at once); printed as "pre". With
// --on-change the action's click is then made with no rest at the first frame
// that differs from the one the last pre-click landed on.
// --keys presses and releases each key in turn (X keysym names), back to
// back, or one every MS ms with --keys-every (as a typist types); printed as
// "keys", the time of the last one's press.
// --sweep moves the pointer from X,Y0 to X,Y1 in steps of PX pixels, one step
// every MS ms, with no click (the last step stops at Y1); printed as "sweep",
// the times of the first and the last step and their number. With no action
// after it, the recording's start is the last step.
// --jitter moves the pointer to X,Y and holds it there for MS ms as a resting
// hand does: every EVERY ms it moves 1 px right, then back; printed as
// "jitter", the times of the first and the last motion and their number.
// --scan rests the pointer on one place after another down the column at X,
// from Y0 to Y1 PX apart, for REST ms each, then back up, over and over for
// MS ms, with no click; from one place to the next it moves in STEPS steps
// EVERY ms apart (one jump by default). Printed as "scan", the times of the
// first and the last motion and the number of rests. With no action after
// either, the recording's start is their last motion.
// --leave moves the pointer to X,Y at once after the sweep, jitter or scan
// (off the entries, so that it does not rest on the last one); printed as
// "leave".
//
// Recording stops once nothing has changed for --quiet ms (but not before --min
// ms after the start or the press, nor, with --need-change, before the first
// change after it), after --max ms in any case, or when the window goes away.
// With --caret, a frame that differs from the one before only within a column
// at most 3 px wide (a text field's caret blinking) is recorded but is no
// change for these rules; its line ends in "caret".

#include <X11/Xlib.h>

#include <string>
#include <vector>

struct PreClick
{
    int x = 0, y = 0;
    long quietMs = 0;
};

struct Options
{
    Window window = 0;
    bool nextWindow = false;
    int minWidth = 200, minHeight = 200; // of the next window
    bool ready = false;       // with --window: say "ready" once recording
    bool click = false;
    int clickX = 0, clickY = 0;
    std::string key;          // the action is this key, not a click
    long settleMs = 150;
    long restMs = -1;         // press this long after the arrival (-1: settle instead)
    bool noRest = false;
    long holdMs = -1;         // release this long after the press (-1: at once)
    long doubleClickMs = -1;  // a second click this long after the first
    bool clickOnMap = false;
    std::vector<PreClick> preClicks;
    bool onChange = false;
    std::vector<std::string> keys;
    long keysEveryMs = 0;     // between two of keys (0: back to back)
    bool caret = false;       // a caret's blinking is no change
    bool sweep = false;
    int sweepX = 0, sweepY0 = 0, sweepY1 = 0, sweepStep = 1;
    long sweepMs = 0;
    bool jitter = false;
    int jitterX = 0, jitterY = 0;
    long jitterMs = 0, jitterEvery = 100;
    bool scan = false;
    int scanX = 0, scanY0 = 0, scanY1 = 0, scanStep = 40, scanSteps = 1;
    long scanRestMs = 150, scanMs = 0, scanEvery = 0;
    bool leave = false;
    int leaveX = 0, leaveY = 0;
    bool needChange = false;
    bool park = false;
    int parkX = 0, parkY = 0;
    long quietMs = 500, minMs = 0, maxMs = 10000, mapTimeoutMs = 30000;
    std::string keep = "all";
    std::string out = ".";
};

// The options, or the usage on standard error and exit status 2.
Options parse(int argc, char **argv);
