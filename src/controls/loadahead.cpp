/*
 * Keeps one page loaded before it is chosen, from start() through its load and text search to
 * freezing. loaded() starts the lifetime and leads on to the search or straight to freezing. The
 * intent may leave before or after that work ends, so holdStill() and freezeUnlessHeld() each
 * check the other side before handing the page to m_layout. resume() and layOutAgain() wake it
 * again.
 */
#include "loadahead.h"

#include "readerpage.h"

#include <QUrl>

#include <utility>

namespace Controls {

LoadAhead::LoadAhead(Aside aside, QObject *parent)
    : QObject(parent)
    , m_aside(std::move(aside))
{
    // Frozen once laid out, unless it has gone, been chosen, or the intent
    // has come back meanwhile.
    m_layout = new LayoutWait(
        m_aside.seenAt, [this](const ReaderPage *page) { return page == m_page && page->isAhead() && !m_held; }, this);
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, [this] {
        if (m_page)
            Q_EMIT expired();
    });
}

bool LoadAhead::isFor(const ReaderPage *page, const QUrl &url) const
{
    if (!page || page != m_page || !page->isAhead() || page->given() != url)
        return false;
    if (page->isOnItsWay())
        return true;
    // With m_lifetime at 0, its value until setLifetime(), no age passes both tests, so only a
    // page still loading is good.
    const qint64 age = page->loadedFor();
    return age >= 0 && age < m_lifetime;
}

void LoadAhead::start(ReaderPage *page, const QUrl &url, const QString &find)
{
    // The timer may still run for the page before; loaded() starts it anew for this one.
    m_expiry.stop();
    m_page = page;
    m_held = true;
    m_find = find;
    page->setAhead(true);
    page->setVisible(m_aside.shown());
    page->navigate(url);
}

bool LoadAhead::resume(const QString &find)
{
    const bool atMatch = m_page->isFindingAhead() || !m_page->foundText().isEmpty();
    // Refused before m_held, m_find or the page's state is touched.
    if (find.isEmpty() && atMatch)
        return false;
    m_held = true;
    wake();
    m_find = find;
    // A page still loading is left to loaded(), which searches for the m_find just set.
    if (!find.isEmpty() && find != m_page->foundText() && m_page->loadedFor() >= 0)
        findAhead();
    return true;
}

void LoadAhead::holdStill(const QUrl &url)
{
    if (!m_page || m_page->given() != url || !m_held)
        return;
    m_held = false;
    // Otherwise the end of the load or search freezes it, finding m_held false by then.
    if (m_page->loadedFor() >= 0 && !m_page->isFindingAhead())
        m_layout->freezeOnceLaidOut(m_page);
}

void LoadAhead::loaded(bool ok)
{
    m_expiry.start(m_lifetime);
    // A failed load is neither searched nor frozen, but its lifetime runs all the same.
    if (ok && !m_find.isEmpty())
        findAhead();
    else if (ok)
        freezeUnlessHeld();
}

void LoadAhead::findAhead()
{
    const QPointer<ReaderPage> finding(m_page);
    m_page->findAhead(m_find, [this, finding] {
        // The page may be gone or replaced when the search ends. If both pointers were null, the
        // comparison alone would hold and a null page would go on to be frozen.
        if (finding && finding == m_page)
            freezeUnlessHeld();
    });
}

void LoadAhead::freezeUnlessHeld()
{
    if (!m_held)
        m_layout->freezeOnceLaidOut(m_page);
}

// If frozen, it runs again, at the zoom in force.
void LoadAhead::wake()
{
    if (!m_page || m_page->lifecycleState() != QWebEnginePage::LifecycleState::Frozen)
        return;
    m_page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    m_page->setVisible(m_aside.shown());
    m_page->setZoomFactor(m_aside.zoom());
}

void LoadAhead::layOutAgain()
{
    if (!m_page || m_page->lifecycleState() != QWebEnginePage::LifecycleState::Frozen)
        return;
    wake();
    m_layout->freezeOnceLaidOut(m_page);
}

void LoadAhead::drop()
{
    m_expiry.stop();
    // A layout wait or search still under way compares its page with m_page, so neither freezes
    // the page after this.
    m_page = nullptr;
}

void LoadAhead::setLifetime(int ms)
{
    m_lifetime = ms;
    if (m_expiry.isActive())
        m_expiry.start(ms);
}

} // namespace Controls
