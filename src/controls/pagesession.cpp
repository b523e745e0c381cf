#include "pagesession.h"

#include "accessible.h"
#include "asideview.h"
#include "readerpage.h"
#include "textreader.h"

#include <QApplication>
#include <QRect>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>
#include <utility>

namespace Controls {

namespace {

// How long after the session's start the first ready page is made (ms): a
// frame's time, so that the window's own timers have a turn first.
constexpr int ReadyAfterStart = 16;

// How long after the last change of size or zoom the ready page is made anew (ms).
constexpr int RenewAfter = 200;

// How many pages on each side of the page in sight keep their renderer
// (frozen, still drawn); pages further away are discarded and loaded again
// when the reader steps back to them.
constexpr int KeptAwake = 1;

// A page loaded ahead whose last frame did not have the size it will be seen
// at is asked again, first after LayoutRetry ms, then twice as long each
// time up to LayoutRetryMax ms, for as long as it is the page loaded ahead.
constexpr int LayoutRetry = 50;
constexpr int LayoutRetryMax = 800;

} // namespace

PageSession::PageSession(QWidget *window, QObject *parent)
    : QObject(parent)
    , m_profile(makeReaderProfile(this))
{
    // The text reader borrows the ready page or a new one, and gives it back.
    m_reader = new TextReader([this] { return pageToRead(); }, [this](ReaderPage *page) { putAway(page); }, this);
    connect(m_reader, &TextReader::textRead, this, &PageSession::textRead);
    connect(m_reader, &TextReader::idle, this, [this] {
        if (!m_ready)
            makeReady();
    });
    // Until the first address the view in sight shows an empty page, which
    // needs no renderer.
    m_shown = makePage();

    // At the bottom of the window, covered by its controls, out of input,
    // focus and the reach of assistive technology, but shown, so that the
    // engine draws the ready page there.
    m_aside = new AsideView(window);
    m_aside->setProperty(OutOfReachProperty, true);
    m_aside->setEnabled(false);
    m_aside->setFocusPolicy(Qt::NoFocus);
    m_aside->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_aside->lower();
    m_aside->show();
    QTimer::singleShot(ReadyAfterStart, this, [this] {
        if (!m_ready && m_at < 0)
            makeReady();
    });

    // A ready page made before a change of size or zoom is made anew once
    // the changes have stopped, before the reader's next choice.
    m_renew.setSingleShot(true);
    m_renew.setInterval(RenewAfter);
    connect(&m_renew, &QTimer::timeout, this, &PageSession::renewStaleReady);

    m_aheadExpiry.setSingleShot(true);
    connect(&m_aheadExpiry, &QTimer::timeout, this, [this] {
        if (!m_ready || !m_ready->isAhead())
            return;
        replaceReady();
    });
}

PageSession::~PageSession()
{
    // The view aside first, then the pages, telling nothing as they go (a
    // page gone answers its scripts still waiting), then their profile.
    m_closing = true;
    m_reader->close();
    delete m_aside.data();
    const auto pages = findChildren<QWebEnginePage *>(Qt::FindDirectChildrenOnly);
    for (QWebEnginePage *page : pages)
        page->blockSignals(true);
    qDeleteAll(pages);
    delete m_profile;
}

ReaderPage *PageSession::makePage()
{
    auto *page = new ReaderPage(m_profile, this);
    page->setZoomFactor(m_zoom);
    page->setHistoryRoute([this](int offset) {
        if (offset < 0)
            back();
        else
            forward();
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
        if (page == m_ready && page->isAhead())
            aheadLoaded(page, ok);
        else if (page == m_shown && ok)
            m_reader->remember(page);
    });
    // A new entry in the page in sight ends the history after it, as in a
    // browser tab.
    connect(page, &ReaderPage::newEntryStarted, this, [this, page] {
        if (page == m_shown)
            dropForward();
    });
    connect(page, &QWebEnginePage::urlChanged, this, [this, page] {
        if (page == m_shown && m_at >= 0 && m_history.at(m_at).exit >= 0
            && page->history()->currentItemIndex() > m_history.at(m_at).exit)
            dropForward();
    });
    return page;
}

// A page never used, if there is one, or a new one.
ReaderPage *PageSession::spareOrNewPage()
{
    return m_spare ? std::exchange(m_spare, nullptr) : makePage();
}

// The ready page goes and a new one is made in its place.
void PageSession::replaceReady()
{
    putAway(std::exchange(m_ready, nullptr));
    makeReady();
}

// The ready page, its renderer started (by a script, which, unlike a blank
// page, leaves its history empty), drawn aside at the zoom in force.
void PageSession::makeReady()
{
    m_ready = spareOrNewPage();
    m_ready->setZoomFactor(m_zoom);
    m_readyZoom = m_zoom;
    if (m_aside) {
        m_aside->display(m_ready);
        m_readySize = m_aside->size();
    }
    m_ready->runJavaScript(QStringLiteral("0"));
}

// A ready page with no document yet, made before the view aside last changed
// its size or the zoom changed: the engine lays out the document loaded into
// it as it was. A new one is made as things are now.
void PageSession::renewStaleReady()
{
    const bool stale = m_readyZoom != m_zoom || (m_aside && m_readySize != m_aside->size());
    if (m_ready && stale && m_ready->hasCommittedNothing() && !m_ready->isOnItsWay()) {
        replaceReady();
    }
}

// Loading, or loaded without a fault less than the page's lifetime ago.
bool PageSession::isFresh(const ReaderPage *page) const
{
    if (page->isOnItsWay())
        return true;
    const qint64 age = page->loadedFor();
    return age >= 0 && age < m_aheadLifetime;
}

void PageSession::anticipate(const QUrl &url)
{
    if (m_ready && m_ready->isAhead() && m_ready->given() == url && isFresh(m_ready))
        return; // on its way, or there
    if (m_shown->given() == url && !m_shown->hasFailed())
        return; // in sight
    // One page loaded ahead at a time. One that has a document of another
    // address, or one still loading it, goes: its history would keep that
    // address, and its renderer may be held by a script that never ends. A
    // page with no document yet takes the new address in its stead.
    if (m_ready && !m_ready->hasCommittedNothing() && (m_ready->given() != url || m_ready->isOnItsWay()))
        putAway(std::exchange(m_ready, nullptr));
    renewStaleReady();
    if (!m_ready)
        makeReady();
    m_aheadExpiry.stop();
    m_ready->setAhead(true);
    m_ready->setVisible(m_aside && m_aside->isVisible());
    m_ready->navigate(url);
}

// Once a page loaded ahead has its document, it is frozen (no scripts,
// no timers, no requests) until it is chosen, and released after its lifetime.
void PageSession::aheadLoaded(ReaderPage *page, bool ok)
{
    m_aheadExpiry.start(m_aheadLifetime);
    if (ok)
        freezeOnceLaidOut(page);
}

// Frozen once a frame has been drawn at the size it will be seen at, however
// long that takes: the zoom and size reach its renderer on a way of their own,
// and the page's own resize handlers run only in the frame after.
void PageSession::freezeOnceLaidOut(ReaderPage *page)
{
    awaitLayout(page, ++m_layoutWait, LayoutRetry);
}

// Asks page for the size its last animation frame had (null before one), again
// after retry ms while it is not the size in sight, as long as page is loaded
// ahead and wait is the newest wait.
void PageSession::awaitLayout(ReaderPage *page, int wait, int retry)
{
    const QPointer<ReaderPage> loaded(page);
    const auto pending = [this, loaded, wait] {
        return !m_closing && loaded && loaded == m_ready && loaded->isAhead() && wait == m_layoutWait;
    };
    page->runJavaScript(QStringLiteral("(() => { const seen = window.frameSize || null; window.frameSize = null;"
                                       " requestAnimationFrame(() => { window.frameSize = [innerWidth, innerHeight]; });"
                                       " return seen; })()"),
                        QWebEngineScript::ApplicationWorld,
                        [this, loaded, wait, retry, pending](const QVariant &answer) {
        if (!pending())
            return;
        const QVariantList size = answer.toList();
        if (!m_aside || (size.size() == 2 && qAbs(size.at(0).toInt() - qRound(m_aside->width() / m_zoom)) <= 1
                         && qAbs(size.at(1).toInt() - qRound(m_aside->height() / m_zoom)) <= 1)) {
            freeze(loaded);
            return;
        }
        QTimer::singleShot(retry, this, [this, loaded, wait, retry, pending] {
            if (pending())
                awaitLayout(loaded, wait, qMin(2 * retry, LayoutRetryMax));
        });
    });
}

// The page loaded ahead, frozen before the size or zoom it will be seen at
// changed, wakes to be laid out anew and is frozen again after.
void PageSession::layOutAgain()
{
    if (!m_ready || !m_ready->isAhead() || m_ready->lifecycleState() != QWebEnginePage::LifecycleState::Frozen)
        return;
    m_ready->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    m_ready->setVisible(m_aside && m_aside->isVisible());
    m_ready->setZoomFactor(m_zoom);
    freezeOnceLaidOut(m_ready);
}

void PageSession::open(const QUrl &url)
{
    // The address in sight given again while it is still coming in, or
    // within a double click's time of coming into sight: loaded again in place.
    if (m_shown->given() == url && !m_shown->hasFailed()
        && (m_shown->isOnItsWay() || m_shownSince.elapsed() < QApplication::doubleClickInterval())) {
        m_shown->navigate(url);
        return;
    }
    // Any other address comes in the ready page: as it is when loaded ahead
    // with this address and still fresh, otherwise given the address now.
    renewStaleReady();
    ReaderPage *next = std::exchange(m_ready, nullptr);
    m_aheadExpiry.stop();
    const bool ahead = next && next->isAhead() && next->given() == url && isFresh(next);
    if (next && !ahead && !next->hasCommittedNothing() && (next->given() != url || next->isOnItsWay())) {
        putAway(next);
        next = nullptr;
    }
    if (!next)
        next = spareOrNewPage();
    next->setAhead(false);
    if (!ahead)
        next->navigate(url);

    // The history goes on from the entry in sight, with the new page.
    ReaderPage *previous = m_shown;
    if (m_at >= 0) {
        dropForward();
        m_history[m_at].exit = previous->history()->currentItemIndex();
    }
    m_history.append({next, -1});
    if (previous->isUnused() && m_at < 0) {
        if (!m_spare)
            m_spare = previous;
        else
            putAway(previous);
    }
    m_at = int(m_history.size()) - 1;
    show(next);
}

// Brings page into sight (a page drawn aside keeps its drawing); the pages
// of the history around it are frozen or discarded.
void PageSession::show(ReaderPage *page)
{
    ReaderPage *previous = std::exchange(m_shown, page);
    if (m_aside && m_aside->showsItsPage() && QWebEngineView::forPage(page) == m_aside)
        page->setVisible(true);
    Q_EMIT shownChanged(page);
    // Once in its view: a page discarded is loaded again as it comes in.
    page->setZoomFactor(m_zoom);
    page->setAudioMuted(false);
    m_shownSince.start();
    if (previous != page)
        previous->setAudioMuted(true);
    freezeOrDiscardHistory();
}

void PageSession::moveTo(int at)
{
    m_at = at;
    show(m_history.at(at).page);
}

// The pages after the one in sight leave the history.
void PageSession::dropForward()
{
    if (m_at < 0)
        return;
    while (m_history.size() > m_at + 1)
        putAway(m_history.takeLast().page);
    m_history[m_at].exit = -1;
}

// Pages of the history out of sight: the nearest are frozen, the others
// discarded (no renderer; loaded again, scrolled as they were, when shown).
void PageSession::freezeOrDiscardHistory()
{
    for (int i = 0; i < m_history.size(); ++i) {
        ReaderPage *page = m_history.at(i).page;
        if (i != m_at && page != m_shown && qAbs(i - m_at) <= KeptAwake)
            freeze(page);
    }
    discardHistoryFurtherThan(KeptAwake);
}

// Discards the pages of the history further than distance from the page in sight.
void PageSession::discardHistoryFurtherThan(int distance)
{
    for (int i = 0; i < m_history.size(); ++i) {
        ReaderPage *page = m_history.at(i).page;
        if (i != m_at && page != m_shown && qAbs(i - m_at) > distance
            && page->lifecycleState() != QWebEnginePage::LifecycleState::Discarded)
            page->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
    }
}

void PageSession::freeze(ReaderPage *page)
{
    if (page->lifecycleState() != QWebEnginePage::LifecycleState::Active)
        return;
    page->setVisible(false);
    page->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
}

// Takes a page out of sight for good: stopped, silent, telling nothing, in
// no view, and deleted once the event loop turns (it may be in one of its
// own signals now).
void PageSession::putAway(ReaderPage *page)
{
    page->triggerAction(QWebEnginePage::Stop);
    page->setAudioMuted(true);
    page->blockSignals(true);
    if (m_aside && QWebEngineView::forPage(page) == m_aside)
        m_aside->display(nullptr);
    page->deleteLater();
}

void PageSession::prepareNextPage()
{
    if (!m_ready)
        makeReady();
}

bool PageSession::canGoBack() const
{
    return m_shown->history()->canGoBack() || m_at > 0;
}

bool PageSession::canGoForward() const
{
    return (m_at >= 0 && m_history.at(m_at).exit >= 0) || m_shown->history()->canGoForward();
}

void PageSession::back()
{
    if (m_shown->history()->canGoBack())
        m_shown->stepOwnHistory(-1);
    else if (m_at > 0)
        moveTo(m_at - 1);
}

void PageSession::forward()
{
    QWebEngineHistory *history = m_shown->history();
    if (m_at >= 0 && m_history.at(m_at).exit >= 0 && history->currentItemIndex() >= m_history.at(m_at).exit)
        moveTo(m_at + 1);
    else if (history->canGoForward())
        m_shown->stepOwnHistory(1);
}

void PageSession::setZoom(qreal zoom)
{
    m_zoom = zoom;
    m_renew.start();
    layOutAgain();
    const auto pages = findChildren<ReaderPage *>(Qt::FindDirectChildrenOnly);
    for (ReaderPage *page : pages) {
        if (page->lifecycleState() != QWebEnginePage::LifecycleState::Discarded)
            page->setZoomFactor(zoom);
    }
}

void PageSession::setAheadLifetime(int ms)
{
    m_aheadLifetime = ms;
    if (m_aheadExpiry.isActive())
        m_aheadExpiry.start(ms);
}




// A page to read a text in. The renderers of the ready page and of the
// pages of the history out of sight make room for it: a search takes at
// most MaxReading renderers besides the page in sight. The ready page,
// with no document yet, reads where it is drawn.
ReaderPage *PageSession::pageToRead()
{
    discardHistoryFurtherThan(0);
    if (ReaderPage *ready = std::exchange(m_ready, nullptr)) {
        if (!ready->isAhead() && ready->hasCommittedNothing() && !ready->isOnItsWay())
            return ready;
        putAway(ready);
    }
    m_aheadExpiry.stop();
    return spareOrNewPage();
}


void PageSession::readText(const QUrl &url)
{
    m_reader->read(url, m_shown);
}

void PageSession::placeAside(const QRect &inWindow)
{
    if (!m_aside)
        return;
    const bool resized = inWindow.size() != m_aside->size();
    m_aside->setGeometry(inWindow);
    if (resized) {
        m_renew.start();
        layOutAgain();
    }
}

} // namespace Controls
