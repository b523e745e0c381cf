/*
 * Times how long the pointer stays near one spot. Moves beyond the slack rearm a single-shot
 * timer, whose timeout emits rested() if the owner's check agrees. The delay depends on the last
 * long enough stay, recorded by left() for all instances.
 */
#include "pointerrest.h"

#include <utility>

namespace Controls {

QPointer<QObject> PointerRest::s_lastOwner;
int PointerRest::s_lastPlace = 0;
QElapsedTimer PointerRest::s_lastLeft;

PointerRest::PointerRest(StillThere stillThere, QObject *owner)
    : QObject(owner)
    , m_stillThere(std::move(stillThere))
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, [this] {
        if (m_place && m_stillThere(m_place, m_origin)) {
            m_told = true;
            Q_EMIT rested(m_place);
        }
    });
}

void PointerRest::moved(const QPoint &at, int place, const QPoint &origin)
{
    if (place != m_place)
        left();
    m_place = place;
    if (!place)
        return;
    const bool resting = m_wait.isActive() || m_told;
    // Measured from where the rest began, so slow drift adds up: 2 across and 1 down is ignored, 2
    // and 2 restarts the wait.
    if (resting && (at - m_at).manhattanLength() <= RestSlack)
        return;
    // Moved on beyond the slack: the rest starts again from here.
    m_at = at;
    m_origin = origin;
    m_told = false;
    // After 80 ms on place 2, reaching place 3 within a second takes 250 ms; returning to 2 takes
    // 60.
    const bool scanning = s_lastOwner && (s_lastOwner != parent() || s_lastPlace != place) && s_lastLeft.isValid()
                          && s_lastLeft.elapsed() < ScanWindow;
    m_wait.start(scanning ? ScanRestDelay : RestDelay);
    if (!m_since.isValid())
        m_since.start();
}

void PointerRest::left()
{
    // On it for a rest's time: the pointer is scanning the places.
    if (m_place && m_since.isValid() && m_since.elapsed() >= RestDelay) {
        s_lastOwner = parent();
        s_lastPlace = m_place;
        s_lastLeft.start();
    }
    m_since.invalidate();
    cancel();
    m_place = 0;
}

// Keeps m_place and m_since, so left() still measures the whole stay.
void PointerRest::cancel()
{
    m_wait.stop();
    m_told = false;
}

} // namespace Controls
