/*
 * Watches a web view from outside with one event filter on the view, its direct child widgets and
 * the pane's ancestors below the window. eventFilter() sorts events by the object watched: new
 * children get the filter too, an ancestor's move is passed on to the page widget, and the
 * children's own events go to pageWidgetEvent(). That one turns input into signals, and its result
 * decides whether the page still gets the event: true keeps it back.
 */
#include "pageinput.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QWebEngineView>
#include <QWheelEvent>

namespace Controls {

namespace {

// One notch of a mouse wheel, in eighths of a degree.
constexpr int WheelNotch = 120;

} // namespace

PageInput::PageInput(QWebEngineView *view, QWidget *pane)
    : QObject(pane)
    , m_view(view)
    , m_pane(pane)
{
    // Each page is drawn in a widget of its own, a child of the view.
    m_view->installEventFilter(this);
    // Children already there were added before the filter was in place, so no ChildAdded tells of
    // them.
    const auto children = m_view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        child->installEventFilter(this);
    // The chain is walked just this once, so pane must already have its place among its parents.
    for (QWidget *w = pane->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
        w->installEventFilter(this);
}

bool PageInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            // The child may still be under construction when this event comes, so nothing more is
            // asked of it than whether it is a widget.
            if (child->isWidgetType())
                child->installEventFilter(this);
        }
        return false;
    }
    if (event->type() == QEvent::Move && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->isAncestorOf(m_pane)) {
        if (QWidget *pageWidget = m_view->focusProxy()) {
            // Old and new position are the same, as the widget has not moved within its parent;
            // the event itself is what counts.
            QMoveEvent moved(pageWidget->pos(), pageWidget->pos());
            QCoreApplication::sendEvent(pageWidget, &moved);
        }
        return false;
    }
    if (watched->isWidgetType() && static_cast<QWidget *>(watched)->parentWidget() == m_view)
        return pageWidgetEvent(event);
    return false;
}

bool PageInput::pageWidgetEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        Q_EMIT input();
        // input() has gone out by now, so it is told even for a key the handler takes. With no
        // handler the page gets the key.
        return m_keys && m_keys(static_cast<QKeyEvent *>(event));
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
        Q_EMIT input();
        return false;
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const int turned = wheel->angleDelta().y();
        // Shift is not in the mask, so Ctrl+Shift+wheel zooms too, while Ctrl+Alt+wheel is left to
        // the page.
        const Qt::KeyboardModifiers held = wheel->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (held != Qt::ControlModifier || turned == 0)
            return false;
        // A notch a step; a finer wheel adds its turns up to a notch.
        if ((m_wheel > 0) != (turned > 0))
            m_wheel = 0;
        // Three turns of 50 add up to 150: one step, with 30 kept for the next. Division rounds
        // towards zero, so -150 gives step -1 and keeps -30.
        m_wheel += turned;
        const int steps = m_wheel / WheelNotch;
        m_wheel -= steps * WheelNotch;
        if (steps)
            Q_EMIT zoomStepped(steps);
        // Taken even when no step is full yet, so the page never sees the parts of a notch.
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        Q_EMIT input();
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (button != Qt::BackButton && button != Qt::ForwardButton)
            return false;
        // The engine's own step would stop at the page's own history.
        if (event->type() == QEvent::MouseButtonRelease && button == Qt::BackButton)
            Q_EMIT backPressed();
        else if (event->type() == QEvent::MouseButtonRelease)
            Q_EMIT forwardPressed();
        // Press and double click are kept from the page as well, though only the release sends a
        // signal.
        return true;
    }
    default:
        return false;
    }
}

} // namespace Controls
