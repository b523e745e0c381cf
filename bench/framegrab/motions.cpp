/*
 * Plays timed pointer motions in the window: a straight sweep, a jitter on the spot, a scan up and
 * down a column, and a leave. Each is skipped when its option is off or the window is gone. Waits
 * go through the recorder, and a false from it ends the motion through s.alive. Afterwards s.start
 * is moved on, the base of main's final recording limit, and the recorder is given the time of the
 * last move.
 */
#include "session.h"

#include "clock.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A motion that lasts durationMs from first: the pointer stays until then,
// and what follows starts after it.
void holdOn(Session &s, const char *name, int64_t first, int64_t last, long durationMs, int count)
{
    if (s.alive)
        s.alive = s.recorder.waitUntil(first + durationMs * Ms);
    std::printf("%s %lld %lld %d\n", name, (long long)first, (long long)last, count);
    s.start = now();
    s.recorder.changedAt(last);
}

} // namespace

void sweep(Session &s)
{
    const Options &o = s.o;
    if (!s.alive || !o.sweep)
        return;
    const int direction = o.sweepY1 >= o.sweepY0 ? 1 : -1;
    // From 100 to 125 by 10 is 25 / 10 + 1 = 3 steps, plus one for the remainder: 100, 110, 120,
    // 125.
    const int steps = std::abs(o.sweepY1 - o.sweepY0) / o.sweepStep + 1
                      + (std::abs(o.sweepY1 - o.sweepY0) % o.sweepStep ? 1 : 0);
    const int64_t first = now();
    int64_t last = first;
    for (int i = 0; i < steps && s.alive; ++i) {
        // Due times count from the first move, so one late step does not delay those after it.
        if (i > 0)
            s.alive = s.recorder.waitUntil(first + i * o.sweepMs * Ms);
        const int y = i == steps - 1 ? o.sweepY1 : o.sweepY0 + direction * i * o.sweepStep;
        last = now();
        s.input.moveTo(o.sweepX, y);
        XSync(s.display, False);
    }
    std::printf("sweep %lld %lld %d\n", (long long)first, (long long)last, steps);
    s.start = last;
    s.recorder.changedAt(last);
}

void jitter(Session &s)
{
    const Options &o = s.o;
    if (!s.alive || !o.jitter)
        return;
    const int64_t first = now();
    int64_t last = first;
    s.input.moveTo(o.jitterX, o.jitterY);
    XSync(s.display, False);
    int moves = 1;
    // With a move every 30 ms for 100 ms, i runs to 3: four moves with the first, and holdOn()
    // waits out the last 10 ms.
    for (int i = 1; s.alive && i * o.jitterEvery <= o.jitterMs; ++i) {
        s.alive = s.recorder.waitUntil(first + i * o.jitterEvery * Ms);
        if (!s.alive)
            break;
        last = now();
        s.input.moveTo(o.jitterX + i % 2, o.jitterY);
        XSync(s.display, False);
        ++moves;
    }
    holdOn(s, "jitter", first, last, o.jitterMs, moves);
}

void scan(Session &s)
{
    const Options &o = s.o;
    if (!s.alive || !o.scan)
        return;
    // The places, down the column and back up (each end once).
    std::vector<int> places;
    const int direction = o.scanY1 > o.scanY0 ? 1 : -1;
    // The start is always a place, so places is never empty; the end is one only if the step
    // reaches it.
    for (int y = o.scanY0; direction * (o.scanY1 - y) >= 0; y += direction * o.scanStep)
        places.push_back(y);
    const size_t down = places.size();
    // Four places down give the order 0 1 2 3 2 1, after which the index wraps to 0.
    for (size_t i = down - 1; i-- > 1;)
        places.push_back(places[i]);
    const int64_t first = now();
    int64_t last = first;
    int64_t t = first;
    int rests = 0;
    int y = places.front();
    s.input.moveTo(o.scanX, y);
    XSync(s.display, False);
    for (size_t i = 1; s.alive; ++i) {
        // Resting where it is, then on to the next place.
        ++rests;
        // t is the planned time, not the clock, so delays do not add up over the scan.
        t += o.scanRestMs * Ms;
        if (t - first >= o.scanMs * Ms)
            break;
        const int to = places[i % places.size()];
        for (int step = 1; step <= o.scanSteps && s.alive; ++step) {
            // The first step is due as the rest ends, the others scanEvery apart.
            if (step > 1)
                t += o.scanEvery * Ms;
            s.alive = s.recorder.waitUntil(t);
            if (!s.alive)
                break;
            last = now();
            // From 100 to 130 in 3 steps: 110, 120, 130, the last exactly on the place.
            s.input.moveTo(o.scanX, y + (to - y) * step / o.scanSteps);
            XSync(s.display, False);
        }
        y = to;
    }
    holdOn(s, "scan", first, last, o.scanMs, rests);
}

void leave(Session &s)
{
    if (!s.alive || !s.o.leave)
        return;
    // Taken before the move, so no frame the move causes can be earlier than it.
    const int64_t t = now();
    s.input.moveTo(s.o.leaveX, s.o.leaveY);
    XSync(s.display, False);
    std::printf("leave %lld\n", (long long)t);
    s.start = t;
    s.recorder.changedAt(t);
}
