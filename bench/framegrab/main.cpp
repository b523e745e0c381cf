// Records what a window shows, frame by frame, on the monotonic clock, and can
// click or type into it (XTest), so that the input and the frames are timed by
// one clock. Its options: options.h.
//
// framegrab runs at the lowest real-time priority (SCHED_FIFO) where it may,
// so that a busy machine delays neither its timed input nor its noticing of a
// change; it sleeps but for the last milliseconds before a timed input.
//
// Lines on stdout, times in nanoseconds of CLOCK_MONOTONIC:
//   ready <t>
//   mapped <t> <window id> <width> <height>
//   pre <t>
//   keys <t>
//   sweep <t first> <t last> <steps>
//   jitter <t first> <t last> <moves>
//   scan <t first> <t last> <rests>
//   leave <t>
//   arrive <t>            the pointer's motion onto the click's place
//   press <t>
//   release <t>           with --hold
//   press2 <t>
//   scheduling <real-time|normal>
//   frame <index> <t> <hash> <file or -> [caret]
//   end <t> <quiet|max|gone|timeout>
// Frames before the action's press are dropped, but for the one the press
// lands on, which is the first of the recording. Frames are kept in memory
// while recording and written (PPM) to --out after it.

#include "clock.h"
#include "options.h"
#include "session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>

#include <cstdio>

namespace {

int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

// The next top-level window mapped (not override-redirect, at least
// --min-size), or 0 when none is within the time.
Window nextWindow(Display *display, const Options &o)
{
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::printf("ready %lld\n", (long long)now());
    std::fflush(stdout);
    const int64_t start = now();
    for (;;) {
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type != MapNotify || e.xmap.override_redirect)
                continue;
            XWindowAttributes a;
            if (XGetWindowAttributes(display, e.xmap.window, &a) && a.width >= o.minWidth && a.height >= o.minHeight) {
                std::printf("mapped %lld %lu %d %d\n", (long long)now(), e.xmap.window, a.width, a.height);
                std::fflush(stdout);
                return e.xmap.window;
            }
        }
        const int64_t left = start + o.mapTimeoutMs * Ms - now();
        if (left <= 0) {
            std::printf("end %lld timeout\n", (long long)now());
            return 0;
        }
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, int(left / Ms) + 1);
    }
}

void writeFrames(const Options &o, std::vector<Frame> &frames)
{
    if (o.keep != "none")
        mkdir(o.out.c_str(), 0755);
    for (size_t i = 0; i < frames.size(); ++i) {
        std::string file = "-";
        if (!frames[i].rgb.empty()) {
            char name[32];
            std::snprintf(name, sizeof name, "frame%04zu.ppm", i);
            file = o.out + "/" + name;
            writePpm(file, frames[i]);
        }
        std::printf("frame %zu %lld %016llx %s%s\n", i, (long long)frames[i].time,
                    (unsigned long long)frames[i].hash, file.c_str(), frames[i].caret ? " caret" : "");
    }
}

} // namespace

int main(int argc, char **argv)
{
    const Options o = parse(argc, argv);
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "framegrab: cannot open the display\n");
        return 1;
    }
    // A window may go away between two requests; that is noticed, not fatal.
    XSetErrorHandler(ignoreErrors);
    // Input on time and frames noticed when they come, however busy the
    // machine: the lowest real-time priority, where allowed (it sleeps in
    // poll() but for the few milliseconds before a timed input).
    const sched_param realTime{1};
    const bool onTime = sched_setscheduler(0, SCHED_FIFO, &realTime) == 0;
    int damageEvent = 0, damageError = 0, xtestEvent = 0, xtestError = 0, major = 0, minor = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError) || !XShmQueryExtension(display)
        || !XTestQueryExtension(display, &xtestEvent, &xtestError, &major, &minor)) {
        std::fprintf(stderr, "framegrab: the display lacks DAMAGE, MIT-SHM or XTEST\n");
        return 1;
    }
    const Damage damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);

    if (o.park) {
        XTestFakeMotionEvent(display, DefaultScreen(display), o.parkX, o.parkY, CurrentTime);
        XSync(display, False);
    }
    Window window = o.window;
    if (o.nextWindow && !(window = nextWindow(display, o)))
        return 1;
    const int64_t start = now();

    Recorder recorder(display, window, damageEvent, damage, o, start);
    Input input(display, window);
    Session s{o, display, recorder, input, start};
    s.alive = recorder.take();
    if (o.ready) {
        std::printf("ready %lld\n", (long long)now());
        std::fflush(stdout);
    }
    if (!awaitPainted(s)) {
        std::printf("end %lld %s\n", (long long)now(), recorder.why());
        return 1;
    }
    preClicks(s);
    if (!keys(s))
        return 2;
    sweep(s);
    jitter(s);
    scan(s);
    leave(s);
    if (!act(s))
        return 2;
    if (s.alive)
        s.alive = recorder.record(s.start, o.quietMs, o.minMs, o.needChange, s.start + o.maxMs * Ms);
    const int64_t end = now();

    std::printf("scheduling %s\n", onTime ? "real-time" : "normal");
    writeFrames(o, recorder.frames());
    std::printf("end %lld %s\n", (long long)end, s.alive ? recorder.why() : "gone");
    std::fflush(stdout);
    recorder.grabber().release();
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return 0;
}
