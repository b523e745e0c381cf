#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace Controls {

// Tells when the pointer comes to rest on a place of its owner's (an entry,
// a place in a list): within RestSlack pixels for RestDelay ms, or for
// ScanRestDelay ms when it stayed on another place within the last ScanWindow
// ms, as one scanning the captions. Moves within the slack are a resting
// hand's, also once the rest has been told.
class PointerRest final : public QObject
{
    Q_OBJECT

public:
    static constexpr int RestDelay = 60;
    static constexpr int ScanRestDelay = 250;
    static constexpr int ScanWindow = 1000;
    static constexpr int RestSlack = 3;

    // Whether place is still under the pointer, where it lay in its window
    // (origin) when the rest began.
    using StillThere = std::function<bool(int place, const QPoint &origin)>;

    PointerRest(StillThere stillThere, QObject *owner);

    // The pointer moved, with no button held, to at (on the screen), over
    // place (0: none), which lies at origin in its window.
    void moved(const QPoint &at, int place, const QPoint &origin);
    // The pointer has left the place it was on.
    void left();
    // Nothing is told for the rest under way (a button went down, the place
    // was hidden); the pointer's next move beyond the slack starts another.
    void cancel();
    // The place the pointer is on (0: none).
    int place() const { return m_place; }

Q_SIGNALS:
    // The pointer has come to rest on place.
    void rested(int place);

private:
    StillThere m_stillThere;
    QTimer m_wait;
    int m_place = 0;
    bool m_told = false;   // the rest at m_at has been told
    QPoint m_at;
    QPoint m_origin;
    QElapsedTimer m_since; // since the pointer came onto the place
    // The place the pointer last stayed on (RestDelay ms at least), whose, and
    // when it left it: shared by every owner.
    static QPointer<QObject> s_lastOwner;
    static int s_lastPlace;
    static QElapsedTimer s_lastLeft;
};

} // namespace Controls
