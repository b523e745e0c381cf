// Records what a window shows, frame by frame, on the monotonic clock, and can
// click or type into it (XTest), so that the input and the frames are timed by
// one clock.
//
//   framegrab [--window ID | --next-window] [--pointer X,Y]
//             [--click X,Y | --key NAME] [--settle MS | --rest MS | --no-rest]
//             [--double-click MS] [--click-on-map] [--pre-click X,Y[,QUIET]]...
//             [--on-change] [--keys NAME[,NAME]...] [--keys-every MS]
//             [--sweep X,Y0,Y1,PX,MS] [--jitter X,Y,MS,EVERY]
//             [--scan X,Y0,Y1,PX,REST,MS[,STEPS,EVERY]] [--leave X,Y] [--caret]
//             [--need-change] [--quiet MS] [--min MS] [--max MS]
//             [--map-timeout MS] [--keep all|last|none] [--out DIR]
//
// --pointer first moves the pointer to X,Y on the screen (out of the way of a
// window that is about to appear, so that no hover look shows in it).
// --next-window waits for the next top-level window (not override-redirect, at
// least 200x200) to be mapped on the display and records that one; "ready" is
// printed once it listens, so the program can be started after it.
//
// The action, whose press is time zero of what follows it (X,Y are in the
// window's coordinates):
// --click moves the pointer to X,Y, then presses and releases the primary
// button. Before the press the hover repaint settles (--settle ms without a
// change, 150 by default); or, with --rest, the press comes exactly MS after
// the pointer's arrival, whatever the screen does meanwhile; or, with
// --no-rest, the motion and the press are sent back to back.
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
// framegrab runs at the lowest real-time priority (SCHED_FIFO) where it may,
// so that a busy machine delays neither its timed input nor its noticing of a
// change; it sleeps but for the last milliseconds before a timed input.
//
// Recording stops once nothing has changed for --quiet ms (but not before --min
// ms after the start or the press, nor, with --need-change, before the first
// change after it), after --max ms in any case, or when the window goes away.
// With --caret, a frame that differs from the one before only within a column
// at most 3 px wide (a text field's caret blinking) is recorded but is no
// change for these rules; its line ends in "caret".
// A change is noticed through XDamage on the root window, so nothing is polled
// while the screen is still; each change is grabbed (XShm) and hashed, and a
// frame is a grab whose hash differs from the one before.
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
//   press2 <t>
//   scheduling <real-time|normal>
//   frame <index> <t> <hash> <file or -> [caret]
//   end <t> <quiet|max|gone|timeout>
// Frames before the action's press are dropped, but for the one the press
// lands on, which is the first of the recording. Frames are kept in memory
// while recording and written (PPM) to --out after it.

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

int64_t now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

constexpr int64_t Ms = 1000000;
constexpr long Never = 1000000000; // ms: a wait that only its deadline ends
constexpr long SpinMs = 2;         // ms before a timed input spent awake
constexpr int CaretWidth = 3;      // px: a change no wider is a caret blinking

struct PreClick
{
    int x = 0, y = 0;
    long quietMs = 0;
};

struct Options
{
    Window window = 0;
    bool nextWindow = false;
    bool click = false;
    int clickX = 0, clickY = 0;
    std::string key;          // the action is this key, not a click
    long settleMs = 150;
    long restMs = -1;         // press this long after the arrival (-1: settle instead)
    bool noRest = false;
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

[[noreturn]] void usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s [--window ID | --next-window] [--pointer X,Y]\n"
                 "          [--click X,Y | --key NAME] [--settle MS | --rest MS | --no-rest]\n"
                 "          [--double-click MS] [--click-on-map] [--pre-click X,Y[,QUIET]]...\n"
                 "          [--on-change] [--keys NAME[,NAME]...] [--keys-every MS]\n"
                 "          [--sweep X,Y0,Y1,PX,MS] [--jitter X,Y,MS,EVERY]\n"
                 "          [--scan X,Y0,Y1,PX,REST,MS[,STEPS,EVERY]] [--leave X,Y] [--caret]\n"
                 "          [--need-change] [--quiet MS] [--min MS] [--max MS]\n"
                 "          [--map-timeout MS] [--keep all|last|none] [--out DIR]\n",
                 program);
    std::exit(2);
}

std::vector<std::string> split(const std::string &list)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t comma = list.find(',', from);
        parts.push_back(list.substr(from, comma - from));
        if (comma == std::string::npos)
            return parts;
        from = comma + 1;
    }
}

Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> const char * {
            if (i + 1 >= argc)
                usage(argv[0]);
            return argv[++i];
        };
        if (a == "--window")
            o.window = std::strtoul(value(), nullptr, 0);
        else if (a == "--next-window")
            o.nextWindow = true;
        else if (a == "--click") {
            if (std::sscanf(value(), "%d,%d", &o.clickX, &o.clickY) != 2)
                usage(argv[0]);
            o.click = true;
        } else if (a == "--key")
            o.key = value();
        else if (a == "--pointer") {
            if (std::sscanf(value(), "%d,%d", &o.parkX, &o.parkY) != 2)
                usage(argv[0]);
            o.park = true;
        } else if (a == "--settle")
            o.settleMs = std::atol(value());
        else if (a == "--rest")
            o.restMs = std::atol(value());
        else if (a == "--no-rest")
            o.noRest = true;
        else if (a == "--double-click")
            o.doubleClickMs = std::atol(value());
        else if (a == "--click-on-map")
            o.clickOnMap = true;
        else if (a == "--pre-click") {
            PreClick c;
            if (std::sscanf(value(), "%d,%d,%ld", &c.x, &c.y, &c.quietMs) < 2)
                usage(argv[0]);
            o.preClicks.push_back(c);
        } else if (a == "--on-change")
            o.onChange = true;
        else if (a == "--keys")
            o.keys = split(value());
        else if (a == "--keys-every") {
            o.keysEveryMs = std::atol(value());
            if (o.keysEveryMs < 0)
                usage(argv[0]);
        } else if (a == "--caret")
            o.caret = true;
        else if (a == "--sweep") {
            if (std::sscanf(value(), "%d,%d,%d,%d,%ld", &o.sweepX, &o.sweepY0, &o.sweepY1, &o.sweepStep,
                            &o.sweepMs) != 5 || o.sweepStep <= 0 || o.sweepMs < 0)
                usage(argv[0]);
            o.sweep = true;
        } else if (a == "--jitter") {
            if (std::sscanf(value(), "%d,%d,%ld,%ld", &o.jitterX, &o.jitterY, &o.jitterMs, &o.jitterEvery) != 4
                || o.jitterMs < 0 || o.jitterEvery <= 0)
                usage(argv[0]);
            o.jitter = true;
        } else if (a == "--scan") {
            const int n = std::sscanf(value(), "%d,%d,%d,%d,%ld,%ld,%d,%ld", &o.scanX, &o.scanY0, &o.scanY1,
                                      &o.scanStep, &o.scanRestMs, &o.scanMs, &o.scanSteps, &o.scanEvery);
            if ((n != 6 && n != 8) || o.scanStep <= 0 || o.scanRestMs < 0 || o.scanMs < 0 || o.scanSteps <= 0
                || o.scanEvery < 0 || o.scanY0 == o.scanY1)
                usage(argv[0]);
            o.scan = true;
        } else if (a == "--leave") {
            if (std::sscanf(value(), "%d,%d", &o.leaveX, &o.leaveY) != 2)
                usage(argv[0]);
            o.leave = true;
        } else if (a == "--need-change")
            o.needChange = true;
        else if (a == "--quiet")
            o.quietMs = std::atol(value());
        else if (a == "--min")
            o.minMs = std::atol(value());
        else if (a == "--max")
            o.maxMs = std::atol(value());
        else if (a == "--map-timeout")
            o.mapTimeoutMs = std::atol(value());
        else if (a == "--keep")
            o.keep = value();
        else if (a == "--out")
            o.out = value();
        else
            usage(argv[0]);
    }
    if ((o.window == 0) == !o.nextWindow)
        usage(argv[0]);
    if (o.keep != "all" && o.keep != "last" && o.keep != "none")
        usage(argv[0]);
    // One action at most; the ways of timing it exclude each other.
    if ((o.click && !o.key.empty()) || int(o.restMs >= 0) + int(o.noRest) + int(o.onChange) > 1)
        usage(argv[0]);
    if ((o.clickOnMap && (!o.click || !o.nextWindow)) || (o.onChange && (!o.click || o.preClicks.empty())))
        usage(argv[0]);
    return o;
}

// The window's pixels, grabbed from the screen (so whatever its child windows
// show is included, as on the screen).
class Grabber
{
public:
    Grabber(Display *display, Window window)
        : m_display(display)
        , m_window(window)
    {
    }
    ~Grabber() { release(); }

    // Grabs the window's area of the screen; false when the window is gone.
    bool grab()
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, m_window, &attributes) || attributes.map_state != IsViewable)
            return false;
        Window child;
        int x = 0, y = 0;
        XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
        // Only the part that is on the screen.
        const int screenW = DisplayWidth(m_display, DefaultScreen(m_display));
        const int screenH = DisplayHeight(m_display, DefaultScreen(m_display));
        const int w = std::min(attributes.width, screenW - std::max(x, 0));
        const int h = std::min(attributes.height, screenH - std::max(y, 0));
        if (w <= 0 || h <= 0)
            return false;
        if (!m_image || w != m_image->width || h != m_image->height)
            allocate(w, h);
        return XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, std::max(x, 0), std::max(y, 0),
                            AllPlanes);
    }

    uint64_t hash() const
    {
        // FNV-1a over 64-bit words, with the size mixed in.
        uint64_t h = 1469598103934665603ull ^ (uint64_t(m_image->width) << 32 | uint64_t(m_image->height));
        const size_t bytes = size_t(m_image->bytes_per_line) * m_image->height;
        const auto *p = reinterpret_cast<const unsigned char *>(m_image->data);
        size_t i = 0;
        for (; i + 8 <= bytes; i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            h = (h ^ word) * 1099511628211ull;
        }
        for (; i < bytes; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
        return h;
    }

    // How many different rows of pixels the grab has: 1 for a window of one
    // colour, tens for one with its controls painted.
    size_t distinctRows() const
    {
        std::vector<uint64_t> rows;
        const size_t bytes = size_t(m_image->bytes_per_line);
        for (int y = 0; y < m_image->height; ++y) {
            const auto *p = reinterpret_cast<const unsigned char *>(m_image->data) + y * bytes;
            uint64_t h = 1469598103934665603ull;
            for (size_t i = 0; i < bytes; ++i)
                h = (h ^ p[i]) * 1099511628211ull;
            rows.push_back(h);
        }
        std::sort(rows.begin(), rows.end());
        return size_t(std::unique(rows.begin(), rows.end()) - rows.begin());
    }

    // The grabbed pixels as packed RGB rows.
    std::vector<unsigned char> rgb() const
    {
        const int w = m_image->width, h = m_image->height;
        std::vector<unsigned char> pixels(size_t(w) * h * 3);
        const bool fast = m_image->bits_per_pixel == 32 && m_image->red_mask == 0xff0000 &&
                          m_image->green_mask == 0xff00 && m_image->blue_mask == 0xff &&
                          m_image->byte_order == LSBFirst;
        unsigned char *to = pixels.data();
        for (int y = 0; y < h; ++y) {
            const auto *row = reinterpret_cast<const unsigned char *>(m_image->data) + size_t(y) * m_image->bytes_per_line;
            for (int x = 0; x < w; ++x) {
                if (fast) {
                    *to++ = row[4 * x + 2];
                    *to++ = row[4 * x + 1];
                    *to++ = row[4 * x];
                } else {
                    const unsigned long p = XGetPixel(m_image, x, y);
                    *to++ = static_cast<unsigned char>(p >> 16);
                    *to++ = static_cast<unsigned char>(p >> 8);
                    *to++ = static_cast<unsigned char>(p);
                }
            }
        }
        return pixels;
    }

    int width() const { return m_image->width; }
    int height() const { return m_image->height; }

    // Whether the grab differs from the one last remembered only within a
    // column at most `columns` pixels wide (a caret's blinking), then
    // remembers it.
    bool onlyColumnChanged(int columns)
    {
        const size_t stride = size_t(m_image->bytes_per_line);
        const size_t bytes = stride * m_image->height;
        const auto *now = reinterpret_cast<const unsigned char *>(m_image->data);
        bool column = false;
        if (m_remembered.size() == bytes && m_rememberedWidth == m_image->width) {
            const int pixel = m_image->bits_per_pixel / 8;
            int left = m_image->width, right = -1;
            for (int y = 0; y < m_image->height && pixel > 0; ++y) {
                const unsigned char *a = now + y * stride, *b = m_remembered.data() + y * stride;
                if (std::memcmp(a, b, size_t(m_image->width) * pixel) == 0)
                    continue;
                for (int x = 0; x < m_image->width; ++x) {
                    if (std::memcmp(a + x * pixel, b + x * pixel, pixel) != 0) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
            column = right >= 0 && right - left < columns;
        }
        m_remembered.assign(now, now + bytes);
        m_rememberedWidth = m_image->width;
        return column;
    }

    void release()
    {
        if (!m_image)
            return;
        XShmDetach(m_display, &m_shm);
        XSync(m_display, False);
        shmdt(m_shm.shmaddr);
        m_image->data = nullptr;
        XDestroyImage(m_image);
        m_image = nullptr;
    }

private:
    void allocate(int w, int h)
    {
        release();
        const int screen = DefaultScreen(m_display);
        m_image = XShmCreateImage(m_display, DefaultVisual(m_display, screen), DefaultDepth(m_display, screen),
                                  ZPixmap, nullptr, &m_shm, w, h);
        m_shm.shmid = shmget(IPC_PRIVATE, size_t(m_image->bytes_per_line) * m_image->height, IPC_CREAT | 0600);
        m_shm.shmaddr = m_image->data = static_cast<char *>(shmat(m_shm.shmid, nullptr, 0));
        m_shm.readOnly = False;
        XShmAttach(m_display, &m_shm);
        XSync(m_display, False);
        shmctl(m_shm.shmid, IPC_RMID, nullptr);
    }

    Display *m_display;
    Window m_window;
    XShmSegmentInfo m_shm{};
    XImage *m_image = nullptr;
    std::vector<unsigned char> m_remembered;
    int m_rememberedWidth = 0;
};

struct Frame
{
    int64_t time;
    uint64_t hash;
    int width, height;
    std::vector<unsigned char> rgb; // empty unless kept
    bool caret = false;             // differs from the one before only where a caret blinks
};

void writePpm(const std::string &path, const Frame &frame)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fprintf(f, "P6\n%d %d\n255\n", frame.width, frame.height);
    std::fwrite(frame.rgb.data(), 1, frame.rgb.size(), f);
    std::fclose(f);
}

int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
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
    if (!XDamageQueryExtension(display, &damageEvent, &damageError) || !XShmQueryExtension(display) ||
        !XTestQueryExtension(display, &xtestEvent, &xtestError, &major, &minor)) {
        std::fprintf(stderr, "framegrab: the display lacks DAMAGE, MIT-SHM or XTEST\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const Damage damage = XDamageCreate(display, root, XDamageReportNonEmpty);
    const int fd = ConnectionNumber(display);

    if (o.park) {
        XTestFakeMotionEvent(display, DefaultScreen(display), o.parkX, o.parkY, CurrentTime);
        XSync(display, False);
    }
    Window window = o.window;
    int64_t start = now();
    if (o.nextWindow) {
        XSelectInput(display, root, SubstructureNotifyMask);
        XSync(display, False);
        std::printf("ready %lld\n", (long long)now());
        std::fflush(stdout);
        start = now();
        while (!window) {
            while (!window && XPending(display)) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type != MapNotify || e.xmap.override_redirect)
                    continue;
                XWindowAttributes a;
                if (XGetWindowAttributes(display, e.xmap.window, &a) && a.width >= 200 && a.height >= 200) {
                    window = e.xmap.window;
                    std::printf("mapped %lld %lu %d %d\n", (long long)now(), window, a.width, a.height);
                    std::fflush(stdout);
                }
            }
            if (window)
                break;
            const int64_t left = start + o.mapTimeoutMs * Ms - now();
            if (left <= 0) {
                std::printf("end %lld timeout\n", (long long)now());
                return 1;
            }
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, int(left / Ms) + 1);
        }
        start = now();
    }

    Grabber grabber(display, window);
    std::vector<Frame> frames, dropped;
    uint64_t lastHash = 0;
    int64_t lastChange = start;
    const bool keepAll = o.keep == "all", keepAny = o.keep != "none";
    // Grabs the screen; a new frame when it differs from the last one. False when the window is gone.
    const auto take = [&]() -> bool {
        XDamageSubtract(display, damage, None, None);
        if (!grabber.grab())
            return false;
        const int64_t t = now();
        const uint64_t h = grabber.hash();
        if (!frames.empty() && h == lastHash)
            return true;
        lastHash = h;
        const bool caret = o.caret && grabber.onlyColumnChanged(CaretWidth);
        if (!caret)
            lastChange = t;
        if (!keepAll && !frames.empty())
            frames.back().rgb.clear();
        frames.push_back({t, h, grabber.width(), grabber.height(),
                          keepAny ? grabber.rgb() : std::vector<unsigned char>{}, caret});
        return true;
    };
    // Waits for damage and grabs it until the screen has been still for quietMs
    // (or until deadline, or until `until` holds); false when the window went away.
    const auto record = [&](int64_t from, long quietMs, long minMs, bool needChange, int64_t deadline,
                            const char **why, const std::function<bool()> &until = {}) -> bool {
        for (;;) {
            while (XPending(display)) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == damageEvent + XDamageNotify) {
                    if (!take()) {
                        *why = "gone";
                        return false;
                    }
                }
            }
            if (until && until()) {
                *why = "until";
                return true;
            }
            const int64_t t = now();
            if (t >= deadline) {
                *why = "max";
                return true;
            }
            const int64_t quietEnd = std::max(std::max(lastChange, from) + quietMs * Ms, from + minMs * Ms);
            if (t >= quietEnd && !(needChange && lastChange <= from)) {
                *why = "quiet";
                return true;
            }
            pollfd p{fd, POLLIN, 0};
            const int64_t wake = t >= quietEnd ? deadline : std::min(quietEnd, deadline);
            poll(&p, 1, int((wake - t + Ms - 1) / Ms));
        }
    };

    const char *why = "quiet";
    bool alive = take();
    const int screen = DefaultScreen(display);
    // Records whatever the screen shows until t (the pointer or the keys rest
    // meanwhile). The last SpinMs are spent awake: on a busy machine a process
    // woken from poll() may run again only milliseconds after its time.
    const auto waitUntil = [&](int64_t t) {
        if (!record(now(), Never, 0, false, t - SpinMs * Ms, &why))
            return false;
        while (now() < t) {
            while (XPending(display)) {
                XEvent e;
                XNextEvent(display, &e);
                if (e.type == damageEvent + XDamageNotify && !take()) {
                    why = "gone";
                    return false;
                }
            }
        }
        return true;
    };
    const auto moveTo = [&](int x, int y) {
        Window child;
        int rootX = 0, rootY = 0;
        XTranslateCoordinates(display, window, root, x, y, &rootX, &rootY, &child);
        XTestFakeMotionEvent(display, screen, rootX, rootY, CurrentTime);
    };
    const auto clickButton = [&]() {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
    };
    // Presses and releases a key, or a chord (NAME+NAME…: pressed in order,
    // released in reverse), with Shift held for a keysym on a key's shifted level.
    const auto typeKey = [&](const std::string &chord) -> bool {
        std::vector<KeyCode> codes;
        size_t from = 0;
        for (;;) {
            const size_t plus = chord.find('+', from);
            const std::string name = chord.substr(from, plus - from);
            const KeySym sym = XStringToKeysym(name.c_str());
            const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
            if (!code) {
                std::fprintf(stderr, "framegrab: no key %s\n", name.c_str());
                return false;
            }
            if (XkbKeycodeToKeysym(display, code, 0, 0) != sym && XkbKeycodeToKeysym(display, code, 0, 1) == sym)
                codes.push_back(XKeysymToKeycode(display, XK_Shift_L));
            codes.push_back(code);
            if (plus == std::string::npos)
                break;
            from = plus + 1;
        }
        for (const KeyCode code : codes)
            XTestFakeKeyEvent(display, code, True, CurrentTime);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            XTestFakeKeyEvent(display, *code, False, CurrentTime);
        return true;
    };

    if (alive && o.clickOnMap) {
        // The window's first frame with its content painted.
        alive = record(start, Never, 0, false, start + o.maxMs * Ms, &why,
                       [&] { return !frames.empty() && grabber.distinctRows() >= 40; });
        if (alive && std::strcmp(why, "until") != 0) {
            std::printf("end %lld %s\n", (long long)now(), why);
            return 1;
        }
    }
    size_t framesAtPre = 0;
    for (const PreClick &c : o.preClicks) {
        if (!alive)
            break;
        if (c.quietMs > 0)
            alive = record(now(), c.quietMs, 0, false, now() + o.maxMs * Ms, &why);
        if (!alive)
            break;
        const int64_t t = now();
        moveTo(c.x, c.y);
        clickButton();
        XSync(display, False);
        std::printf("pre %lld\n", (long long)t);
        framesAtPre = frames.size();
    }
    int64_t keysAt = now();
    if (alive && !o.keys.empty()) {
        for (size_t i = 0; i < o.keys.size(); ++i) {
            if (i > 0 && o.keysEveryMs > 0) {
                XSync(display, False);
                alive = waitUntil(keysAt + o.keysEveryMs * Ms);
                if (!alive)
                    break;
            }
            keysAt = now();
            if (!typeKey(o.keys[i]))
                return 2;
        }
        XSync(display, False);
        std::printf("keys %lld\n", (long long)keysAt);
    }
    if (alive && o.sweep) {
        const int direction = o.sweepY1 >= o.sweepY0 ? 1 : -1;
        const int steps = std::abs(o.sweepY1 - o.sweepY0) / o.sweepStep + 1 +
                          (std::abs(o.sweepY1 - o.sweepY0) % o.sweepStep ? 1 : 0);
        const int64_t first = now();
        int64_t last = first;
        for (int i = 0; i < steps && alive; ++i) {
            if (i > 0)
                alive = waitUntil(first + i * o.sweepMs * Ms);
            const int y = i == steps - 1 ? o.sweepY1 : o.sweepY0 + direction * i * o.sweepStep;
            last = now();
            moveTo(o.sweepX, y);
            XSync(display, False);
        }
        std::printf("sweep %lld %lld %d\n", (long long)first, (long long)last, steps);
        start = last;
        lastChange = std::max(lastChange, last);
    }
    if (alive && o.jitter) {
        const int64_t first = now();
        int64_t last = first;
        moveTo(o.jitterX, o.jitterY);
        XSync(display, False);
        int moves = 1;
        for (int i = 1; alive && i * o.jitterEvery <= o.jitterMs; ++i) {
            alive = waitUntil(first + i * o.jitterEvery * Ms);
            if (!alive)
                break;
            last = now();
            moveTo(o.jitterX + i % 2, o.jitterY);
            XSync(display, False);
            ++moves;
        }
        if (alive)
            alive = waitUntil(first + o.jitterMs * Ms);
        std::printf("jitter %lld %lld %d\n", (long long)first, (long long)last, moves);
        start = now();
        lastChange = std::max(lastChange, last);
    }
    if (alive && o.scan) {
        // The places, down the column and back up (each end once).
        std::vector<int> places;
        const int direction = o.scanY1 > o.scanY0 ? 1 : -1;
        for (int y = o.scanY0; direction * (o.scanY1 - y) >= 0; y += direction * o.scanStep)
            places.push_back(y);
        const size_t down = places.size();
        for (size_t i = down - 1; i-- > 1;)
            places.push_back(places[i]);
        const int64_t first = now();
        int64_t last = first;
        int64_t t = first;
        int rests = 0;
        int y = places.front();
        moveTo(o.scanX, y);
        XSync(display, False);
        for (size_t i = 1; alive; ++i) {
            // Resting where it is, then on to the next place.
            ++rests;
            t += o.scanRestMs * Ms;
            if (t - first >= o.scanMs * Ms)
                break;
            const int to = places[i % places.size()];
            for (int s = 1; s <= o.scanSteps && alive; ++s) {
                if (s > 1)
                    t += o.scanEvery * Ms;
                alive = waitUntil(t);
                if (!alive)
                    break;
                last = now();
                moveTo(o.scanX, y + (to - y) * s / o.scanSteps);
                XSync(display, False);
            }
            y = to;
        }
        if (alive)
            alive = waitUntil(first + o.scanMs * Ms);
        std::printf("scan %lld %lld %d\n", (long long)first, (long long)last, rests);
        start = now();
        lastChange = std::max(lastChange, last);
    }
    if (alive && o.leave) {
        const int64_t t = now();
        moveTo(o.leaveX, o.leaveY);
        XSync(display, False);
        std::printf("leave %lld\n", (long long)t);
        start = t;
        lastChange = std::max(lastChange, t);
    }
    const bool action = o.click || !o.key.empty();
    if (alive && action) {
        // Up to the press: the pointer's arrival, and what it waits for.
        if (o.click && o.onChange) {
            // The first frame after the one the last pre-click landed on.
            alive = record(now(), Never, 0, false, now() + o.maxMs * Ms, &why,
                           [&] { return frames.size() > framesAtPre; });
        } else if (o.click && !o.noRest && !o.clickOnMap) {
            const int64_t arrive = now();
            moveTo(o.clickX, o.clickY);
            XSync(display, False);
            std::printf("arrive %lld\n", (long long)arrive);
            if (o.restMs >= 0) {
                alive = waitUntil(arrive + o.restMs * Ms);
            } else {
                // The hover look settles first; it is not part of what the press causes.
                alive = record(now(), o.settleMs, 0, false, now() + 1000 * Ms, &why);
            }
        } else if (!o.click && o.restMs >= 0) {
            alive = waitUntil(keysAt + o.restMs * Ms);
        }
        if (alive) {
            const int64_t press = now();
            if (o.click) {
                const bool moving = o.noRest || o.onChange || o.clickOnMap;
                if (moving) {
                    // Motion and press back to back: the pointer arrives and clicks at once.
                    std::printf("arrive %lld\n", (long long)press);
                    moveTo(o.clickX, o.clickY);
                }
                clickButton();
            } else if (!typeKey(o.key)) {
                return 2;
            }
            XSync(display, False);
            std::printf("press %lld\n", (long long)press);
            // The frame the press lands on is the first of the recording. The
            // others are freed only at the end: giving back their memory takes
            // milliseconds on some machines.
            dropped.swap(frames);
            frames.push_back(std::move(dropped.back()));
            dropped.pop_back();
            start = press;
            lastChange = press;
            frames.front().time = press;
            if (o.doubleClickMs >= 0) {
                alive = waitUntil(press + o.doubleClickMs * Ms);
                if (alive) {
                    const int64_t second = now();
                    clickButton();
                    XSync(display, False);
                    std::printf("press2 %lld\n", (long long)second);
                }
            }
        }
    }
    if (alive)
        alive = record(start, o.quietMs, o.minMs, o.needChange, start + o.maxMs * Ms, &why);
    const int64_t end = now();

    std::printf("scheduling %s\n", onTime ? "real-time" : "normal");
    if (keepAny)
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
    std::printf("end %lld %s\n", (long long)end, alive ? why : "gone");
    std::fflush(stdout);
    grabber.release();
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return 0;
}
