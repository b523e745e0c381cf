#include "session.h"

#include "clock.h"

#include <cstdio>
#include <cstring>

bool awaitPainted(Session &s)
{
    if (!s.alive || !s.o.clickOnMap)
        return true;
    // The window's first frame with its content painted.
    Recorder &r = s.recorder;
    s.alive = r.record(s.start, Never, 0, false, s.start + s.o.maxMs * Ms,
                       [&r] { return !r.frames().empty() && r.grabber().distinctRows() >= 40; });
    return !s.alive || std::strcmp(r.why(), "until") == 0;
}

void preClicks(Session &s)
{
    for (const PreClick &c : s.o.preClicks) {
        if (!s.alive)
            break;
        if (c.quietMs > 0)
            s.alive = s.recorder.record(now(), c.quietMs, 0, false, now() + s.o.maxMs * Ms);
        if (!s.alive)
            break;
        const int64_t t = now();
        s.input.moveTo(c.x, c.y);
        s.input.click();
        XSync(s.display, False);
        std::printf("pre %lld\n", (long long)t);
        s.framesAtPre = s.recorder.frames().size();
    }
}

bool keys(Session &s)
{
    const Options &o = s.o;
    s.keysAt = now();
    if (!s.alive || o.keys.empty())
        return true;
    for (size_t i = 0; i < o.keys.size(); ++i) {
        if (i > 0 && o.keysEveryMs > 0) {
            XSync(s.display, False);
            s.alive = s.recorder.waitUntil(s.keysAt + o.keysEveryMs * Ms);
            if (!s.alive)
                break;
        }
        s.keysAt = now();
        if (!s.input.typeKey(o.keys[i]))
            return false;
    }
    XSync(s.display, False);
    std::printf("keys %lld\n", (long long)s.keysAt);
    return true;
}

namespace {

// Up to the press: the pointer's arrival, and what it waits for.
void approach(Session &s)
{
    const Options &o = s.o;
    Recorder &r = s.recorder;
    if (o.click && o.onChange) {
        // The first frame after the one the last pre-click landed on.
        const size_t before = s.framesAtPre;
        s.alive = r.record(now(), Never, 0, false, now() + o.maxMs * Ms, [&r, before] { return r.frames().size() > before; });
    } else if (o.click && !o.noRest && !o.clickOnMap) {
        const int64_t arrive = now();
        s.input.moveTo(o.clickX, o.clickY);
        XSync(s.display, False);
        std::printf("arrive %lld\n", (long long)arrive);
        if (o.restMs >= 0) {
            s.alive = r.waitUntil(arrive + o.restMs * Ms);
        } else {
            // The hover look settles first; it is not part of what the press causes.
            s.alive = r.record(now(), o.settleMs, 0, false, now() + 1000 * Ms);
        }
    } else if (!o.click && o.restMs >= 0) {
        s.alive = r.waitUntil(s.keysAt + o.restMs * Ms);
    }
}

// After the press: the button's release held back, or a second click.
void follow(Session &s, int64_t press)
{
    const Options &o = s.o;
    if (o.holdMs >= 0) {
        s.alive = s.recorder.waitUntil(press + o.holdMs * Ms);
        const int64_t released = now();
        s.input.release();
        XSync(s.display, False);
        std::printf("release %lld\n", (long long)released);
        s.recorder.changedAt(released);
    } else if (o.doubleClickMs >= 0) {
        s.alive = s.recorder.waitUntil(press + o.doubleClickMs * Ms);
        if (s.alive) {
            const int64_t second = now();
            s.input.click();
            XSync(s.display, False);
            std::printf("press2 %lld\n", (long long)second);
        }
    }
}

} // namespace

bool act(Session &s)
{
    const Options &o = s.o;
    if (!s.alive || (!o.click && o.key.empty()))
        return true;
    approach(s);
    if (!s.alive)
        return true;
    const int64_t press = now();
    if (o.click) {
        const bool moving = o.noRest || o.onChange || o.clickOnMap;
        if (moving) {
            // Motion and press back to back: the pointer arrives and clicks at once.
            std::printf("arrive %lld\n", (long long)press);
            s.input.moveTo(o.clickX, o.clickY);
        }
        if (o.holdMs >= 0)
            s.input.press();
        else
            s.input.click();
    } else if (!s.input.typeKey(o.key)) {
        return false;
    }
    XSync(s.display, False);
    std::printf("press %lld\n", (long long)press);
    // The frame the press lands on is the first of the recording.
    s.recorder.startAt(press);
    s.start = press;
    follow(s, press);
    return true;
}
