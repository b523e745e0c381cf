/*
 * Steps a zoom factor through a fixed list of levels and shows a factor as a percentage in a label
 * laid over a parent widget. The stepping keeps no state: the caller passes the current factor and
 * gets the next one back. The label hides itself by a timer and follows the parent's resizes
 * through an event filter.
 */
#include "zoom.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace Controls {

namespace {

// How long the level stays in sight after a change.
constexpr int ShownFor = 1000;

} // namespace

const QList<qreal> &zoomLevels()
{
    static const QList<qreal> levels = {0.25, 1.0 / 3, 0.5, 2.0 / 3, 0.75, 0.8, 0.9, 1.0, 1.1,
                                        1.25, 1.5,     1.75, 2.0,     2.5,  3.0, 4.0, 5.0};
    return levels;
}

qreal steppedZoom(qreal zoom, int steps)
{
    // zoom need not be a level itself: from 0.7 one step up gives 0.75 and one step down 2/3. The
    // tolerance keeps a rounded 0.3333 from stepping up to 1/3, which would look like no change.
    const QList<qreal> &levels = zoomLevels();
    // A level within a ten-thousandth of zoom counts as zoom.
    const auto same = [](qreal a, qreal b) { return std::abs(a - b) < 1e-4; };
    for (; steps > 0; --steps) {
        const auto above = std::find_if(levels.cbegin(), levels.cend(),
                                        [zoom, same](qreal l) { return l > zoom && !same(l, zoom); });
        if (above == levels.cend())
            break;
        zoom = *above;
    }
    for (; steps < 0; ++steps) {
        // Searched from the largest level down, so the first match is the nearest one below.
        const auto below = std::find_if(levels.crbegin(), levels.crend(),
                                         [zoom, same](qreal l) { return l < zoom && !same(l, zoom); });
        if (below == levels.crend())
            break;
        zoom = *below;
    }
    return zoom;
}

ZoomIndicator::ZoomIndicator(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("zoomLevel"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setFrameShape(QFrame::Box);
    setMargin(3);
    hide();
    m_shownFor.setSingleShot(true);
    connect(&m_shownFor, &QTimer::timeout, this, &QWidget::hide);
    // The parent must not be null, here and in place().
    parent->installEventFilter(this);
}

void ZoomIndicator::showLevel(qreal zoom)
{
    setText(QString::number(qRound(zoom * 100)) + QChar(0x00A0) + u'%');
    // Placed after the text is set, since the label's width depends on it.
    place();
    show();
    raise();
    // Starting a running timer restarts it, so quick changes keep the label in sight.
    m_shownFor.start(ShownFor);
}

bool ZoomIndicator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return false;
}

void ZoomIndicator::place()
{
    adjustSize();
    move(parentWidget()->width() - width() - 7, 8);
}

} // namespace Controls
