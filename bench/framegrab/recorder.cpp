/*
 * Turns XDamage events into a list of timed frames. record empties the event queue, has take grab
 * the window for each damage event, then either stops or sleeps in poll; m_lastChange, moved on by
 * take, decides when the screen counts as still. waitUntil builds on record for input that must
 * come at an exact time.
 */
#include "recorder.h"

#include "clock.h"

#include <poll.h>

#include <algorithm>

namespace {

constexpr long SpinMs = 2;    // ms before a timed input spent awake
constexpr int CaretWidth = 3; // px: a change no wider is a caret blinking

} // namespace

Recorder::Recorder(Display *display, Window window, int damageEvent, Damage damage, const Options &options,
                   int64_t start)
    : m_display(display)
    , m_damageEvent(damageEvent)
    , m_damage(damage)
    , m_options(options)
    , m_grabber(display, window)
    , m_lastChange(start)
{
}

bool Recorder::take()
{
    // Cleared before the grab, so that a change arriving during it raises a new event instead of
    // being wiped out unseen.
    XDamageSubtract(m_display, m_damage, None, None);
    if (!m_grabber.grab())
        return false;
    const int64_t t = now();
    const uint64_t h = m_grabber.hash();
    // A repaint with the same pixels adds no frame and leaves m_lastChange alone, so it does not
    // prolong the recording.
    if (!m_frames.empty() && h == m_lastHash)
        return true;
    m_lastHash = h;
    const bool caret = m_options.caret && m_grabber.onlyColumnChanged(CaretWidth);
    if (!caret)
        m_lastChange = t;
    const bool keepAll = m_options.keep == "all", keepAny = m_options.keep != "none";
    // With "last" only the newest frame holds pixels; the older ones keep their time and hash.
    if (!keepAll && !m_frames.empty())
        m_frames.back().rgb.clear();
    m_frames.push_back({t, h, m_grabber.width(), m_grabber.height(),
                        keepAny ? m_grabber.rgb() : std::vector<unsigned char>{}, caret});
    return true;
}

bool Recorder::record(int64_t from, long quietMs, long minMs, bool needChange, int64_t deadline,
                      const std::function<bool()> &until)
{
    const int fd = ConnectionNumber(m_display);
    for (;;) {
        while (XPending(m_display)) {
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.type == m_damageEvent + XDamageNotify) {
                if (!take()) {
                    m_why = "gone";
                    return false;
                }
            }
        }
        if (until && until()) {
            m_why = "until";
            return true;
        }
        const int64_t t = now();
        if (t >= deadline) {
            m_why = "max";
            return true;
        }
        // With from at 0, a change at 300 ms, quietMs 500 and minMs 1000, the end is the later of
        // 800 and 1000 ms.
        const int64_t quietEnd = std::max(std::max(m_lastChange, from) + quietMs * Ms, from + minMs * Ms);
        if (t >= quietEnd && !(needChange && m_lastChange <= from)) {
            m_why = "quiet";
            return true;
        }
        pollfd p{fd, POLLIN, 0};
        // Past quietEnd the loop is only waiting for a first change, so it sleeps towards the
        // deadline.
        const int64_t wake = t >= quietEnd ? deadline : std::min(quietEnd, deadline);
        // Rounded up: less than a millisecond left would otherwise give 0 and a busy loop.
        poll(&p, 1, int((wake - t + Ms - 1) / Ms));
    }
}

bool Recorder::waitUntil(int64_t t)
{
    if (!record(now(), Never, 0, false, t - SpinMs * Ms))
        return false;
    while (now() < t) {
        while (XPending(m_display)) {
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.type == m_damageEvent + XDamageNotify && !take()) {
                m_why = "gone";
                return false;
            }
        }
    }
    return true;
}

// Call it once, with at least one frame taken: of A, B, C it keeps C, timed at the press.
void Recorder::startAt(int64_t press)
{
    // Giving back the dropped frames' memory takes milliseconds on some machines.
    m_dropped.swap(m_frames);
    m_frames.push_back(std::move(m_dropped.back()));
    m_dropped.pop_back();
    m_lastChange = press;
    m_frames.front().time = press;
}

void Recorder::changedAt(int64_t t)
{
    m_lastChange = std::max(m_lastChange, t);
}
