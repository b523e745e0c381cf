/*
 * Turns pointer and keyboard activity on a list of places into intent(chapter) and left(chapter).
 * The pointer and the keys each hold at most one chapter, set through hold() and given up through
 * release(), with -1 for none. Pointer events come through the viewport's event filter and are
 * timed by PointerRest, while a left press holds at once. The keyboard's selection is recomputed
 * by followSelection() and held when its timer runs out. After the list is refilled,
 * placesChanged() has to be called to drop chapters no longer in it.
 */
#include "placeintentwatch.h"

#include "button.h"
#include "pointerrest.h"
#include "searchplaces.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>

#include <utility>

namespace Controls {

PlaceIntentWatch::PlaceIntentWatch(QLineEdit *field, QListWidget *places, QObject *parent)
    : QObject(parent)
    , m_field(field)
    , m_places(places)
{
    // The pointer's places are the chapters, counted from 1; the place must
    // not have moved under the pointer.
    QWidget *viewport = m_places->viewport();
    // Without tracking, moves come only while a button is down, and eventFilter() ignores those.
    viewport->setMouseTracking(true);
    viewport->installEventFilter(this);
    m_rest = new PointerRest(
        [this, viewport](int place, const QPoint &origin) {
            // The cursor is asked anew, since the list can scroll or be refilled with no mouse
            // move.
            const QPoint at = viewport->mapFromGlobal(QCursor::pos());
            const QListWidgetItem *item = m_places->itemAt(at);
            // The chapter is compared first: place is at least 1 here, so a match means that item
            // is not null.
            return chapterAt(at) == place - 1
                   && viewport->mapTo(viewport->window(), m_places->visualItemRect(item).topLeft()) == origin;
        },
        this);
    connect(m_rest, &PointerRest::rested, this, [this](int place) { hold(Held::Pointer, place - 1); });

    m_selectionKept.setSingleShot(true);
    m_selectionKept.setInterval(TButton::FocusDelay);
    connect(&m_selectionKept, &QTimer::timeout, this, [this] {
        // Asked again, as rows can change without a signal that leads to followSelection().
        if (m_selecting >= 0 && selected() == m_selecting)
            hold(Held::Keys, m_selecting);
    });
    connect(m_field, &QLineEdit::textEdited, this, [this] {
        m_typed = true;
        followSelection();
    });
    connect(m_places, &QListWidget::currentItemChanged, this, &PlaceIntentWatch::followSelection);
    connect(qApp, &QApplication::focusChanged, this, &PlaceIntentWatch::followSelection);
}

// The chapter of the place at a point of the list's viewport, or -1 (none,
// or a chapter that could not be read).
int PlaceIntentWatch::chapterAt(const QPoint &inViewport) const
{
    const QListWidgetItem *item = m_places->itemAt(inViewport);
    return item && (item->flags() & Qt::ItemIsEnabled) ? item->data(ChapterRole).toInt() : -1;
}

// The chapter of the place Enter would open now, or -1.
int PlaceIntentWatch::selected() const
{
    const QListWidgetItem *item = nullptr;
    if (m_places->hasFocus())
        item = m_places->currentItem();
    else if (m_field->hasFocus() && m_typed && firstPlace(m_places) >= 0)
        item = m_places->item(firstPlace(m_places));
    return item && (item->flags() & Qt::ItemIsEnabled) ? item->data(ChapterRole).toInt() : -1;
}

// A row that is still there but disabled does not count, so its chapter is treated as gone.
bool PlaceIntentWatch::isListed(int chapter) const
{
    for (int row = 0; row < m_places->count(); ++row) {
        const QListWidgetItem *item = m_places->item(row);
        if ((item->flags() & Qt::ItemIsEnabled) && item->data(ChapterRole).toInt() == chapter)
            return true;
    }
    return false;
}

// The keyboard's selection moved: the intent on the last one leaves, and the
// new one counts once it has stayed.
void PlaceIntentWatch::followSelection()
{
    const int now = selected();
    // The same chapter again leaves the timer running, so typing on with an unchanged first place
    // does not delay the intent.
    if (now == m_selecting)
        return;
    m_selecting = now;
    if (m_keysHeld != now)
        release(Held::Keys);
    // Restarts a running timer: stepping quickly over several places tells only the last.
    if (now >= 0)
        m_selectionKept.start();
    else
        m_selectionKept.stop();
}

void PlaceIntentWatch::placesChanged()
{
    if (m_pointerHeld >= 0 && !isListed(m_pointerHeld)) {
        // Also forgets the place, so that the next move starts a new rest even within the slack.
        m_rest->left();
        release(Held::Pointer);
    }
    if (m_keysHeld >= 0 && !isListed(m_keysHeld))
        release(Held::Keys);
    followSelection();
}

void PlaceIntentWatch::clear()
{
    m_rest->left();
    m_selectionKept.stop();
    // Back to none, so that the same selection counts as new when the search is used again.
    m_selecting = -1;
    m_typed = false;
    release(Held::Pointer);
    release(Held::Keys);
}

// The pointer's chapter comes first; one held by both is listed once.
QList<int> PlaceIntentWatch::held() const
{
    QList<int> chapters;
    for (const int chapter : {m_pointerHeld, m_keysHeld}) {
        if (chapter >= 0 && !chapters.contains(chapter))
            chapters.append(chapter);
    }
    return chapters;
}

// Moving from chapter 3 to 5 emits left(3) before intent(5); holding 3 again only repeats
// intent(3).
void PlaceIntentWatch::hold(Held by, int chapter)
{
    int &held = by == Held::Pointer ? m_pointerHeld : m_keysHeld;
    if (held != chapter)
        release(by);
    held = chapter;
    Q_EMIT intent(chapter);
}

// Emits left() only when the other source is not on the same chapter: with both on 4, the first
// release is silent and the second emits left(4). The field is reset before the signal, so a slot
// that calls held() no longer finds it.
void PlaceIntentWatch::release(Held by)
{
    int &held = by == Held::Pointer ? m_pointerHeld : m_keysHeld;
    const int chapter = std::exchange(held, -1);
    if (chapter >= 0 && chapter != (by == Held::Pointer ? m_keysHeld : m_pointerHeld))
        Q_EMIT left(chapter);
}

bool PlaceIntentWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_places->viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        // A drag neither starts a rest nor ends the intent held.
        if (move->buttons() != Qt::NoButton)
            break;
        const QPoint at = move->position().toPoint();
        const int chapter = chapterAt(at);
        if (m_pointerHeld >= 0 && chapter != m_pointerHeld)
            release(Held::Pointer);
        // Off any readable place the chapter is -1, so the place passed on is 0 and the empty
        // rectangle goes unused.
        const QRect place = chapter >= 0 ? m_places->visualItemRect(m_places->itemAt(at)) : QRect();
        m_rest->moved(move->globalPosition().toPoint(), chapter + 1,
                      m_places->viewport()->mapTo(m_places->window(), place.topLeft()));
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        // The press settles the matter, so a rest still being timed must not tell its place later;
        // other buttons only cancel.
        m_rest->cancel();
        const int chapter = chapterAt(press->position().toPoint());
        if (press->button() == Qt::LeftButton && chapter >= 0)
            hold(Held::Pointer, chapter);
        break;
    }
    case QEvent::Leave:
    case QEvent::Hide:
        m_rest->left();
        release(Held::Pointer);
        break;
    default:
        break;
    }
    return false;
}

} // namespace Controls
