#pragma once

// Records what a window shows: a change is noticed through XDamage on the
// root window, so nothing is polled while the screen is still; each change
// is grabbed and hashed, and a frame is a grab whose hash differs from the
// one before.

#include "frame.h"
#include "grabber.h"
#include "options.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <cstdint>
#include <functional>
#include <vector>

class Recorder
{
public:
    Recorder(Display *display, Window window, int damageEvent, Damage damage, const Options &options, int64_t start);

    // Grabs the screen; a new frame when it differs from the last one. False when the window is gone.
    bool take();
    // Waits for damage and grabs it until the screen has been still for
    // quietMs after from (not before minMs after it, nor, with needChange,
    // before a change after it), until deadline, or until `until` holds;
    // false when the window went away. why() says which.
    bool record(int64_t from, long quietMs, long minMs, bool needChange, int64_t deadline,
                const std::function<bool()> &until = {});
    // Records whatever the screen shows until t (the input rests meanwhile);
    // the last milliseconds are spent awake, as a process woken from poll()
    // on a busy machine may run again only milliseconds after its time.
    bool waitUntil(int64_t t);
    // The press's frame (the one it lands on) becomes the first of the
    // recording; those before are dropped, but freed only at the end.
    void startAt(int64_t press);
    // Something that started what follows happened at t (a motion, a press).
    void changedAt(int64_t t);

    const char *why() const { return m_why; }
    void setWhy(const char *why) { m_why = why; }
    int64_t lastChange() const { return m_lastChange; }
    std::vector<Frame> &frames() { return m_frames; }
    Grabber &grabber() { return m_grabber; }

private:
    Display *m_display;
    int m_damageEvent;
    Damage m_damage;
    const Options &m_options;
    Grabber m_grabber;
    std::vector<Frame> m_frames, m_dropped;
    uint64_t m_lastHash = 0;
    int64_t m_lastChange;
    const char *m_why = "quiet";
};
