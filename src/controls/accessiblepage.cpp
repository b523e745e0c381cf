#include "accessiblepage.h"

#include <QAccessible>
#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace Controls {

namespace {

// How often, and how many times at most, the page's content is looked for.
constexpr int Poll = 50;
constexpr int Ticks = 100;

} // namespace

PageFocusAnnouncer::PageFocusAnnouncer(QWebEngineView *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
{
    m_poll.setInterval(Poll);
    connect(&m_poll, &QTimer::timeout, this, &PageFocusAnnouncer::announce);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || !m_view || !m_view->isAncestorOf(now)) {
            m_announced = {};
            m_poll.stop();
            return;
        }
        // After Qt has told of the focus widget itself.
        if (QAccessible::isActive())
            start();
    });
    connect(view, &QWebEngineView::loadFinished, this, [this] {
        if (QAccessible::isActive())
            start();
    });
}

PageFocusAnnouncer::~PageFocusAnnouncer()
{
    // The view going may move the focus: nothing more to tell of it.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void PageFocusAnnouncer::start()
{
    m_ticks = 0;
    m_poll.start();
}

void PageFocusAnnouncer::announce()
{
    ++m_ticks;
    if (!m_view || !QAccessible::isActive() || !m_view->hasFocus() || m_view->page()->isLoading()) {
        // Loading: the page is told of once it has loaded.
        m_poll.stop();
        return;
    }
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(m_view);
    QAccessibleInterface *focus = view ? view->focusChild() : nullptr;
    const Announced now = focus && focus != view
        ? Announced{QAccessible::uniqueId(focus), focus->text(QAccessible::Name), focus->childCount() > 0}
        : Announced{};
    // The engine sends a page's content over on its own time after the page
    // has loaded; until then its document is the previous page's, or empty.
    // Told once it has changed, and once only while the focus stays.
    const bool last = m_ticks >= Ticks;
    const bool arrived = now.id && now != m_announced && (now.hasContent || last);
    if (arrived) {
        m_announced = now;
        QAccessibleEvent event(focus, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
    if (arrived || last)
        m_poll.stop();
}

} // namespace Controls
