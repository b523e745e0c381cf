#include "pagesession.h"

#include "accessible.h"
#include "asideview.h"
#include "loadahead.h"
#include "readerpage.h"
#include "textreader.h"

#include <QApplication>
#include <QRect>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <utility>

namespace Controls {

namespace {

// How long after the session's start the first ready page is made (ms): a
// frame's time, so that the window's own timers have a turn first.
constexpr int ReadyAfterStart = 16;

// How long after the last change of size or zoom the ready page is made anew (ms).
constexpr int RenewAfter = 200;

} // namespace

PageSession::PageSession(QWidget *window, QObject *parent)
    : QObject(parent)
    , m_profile(makeReaderProfile(this))
    , m_history([this](ReaderPage *page) { putAway(page); },
                [this](ReaderPage *page) {
                    page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
                    page->setZoomFactor(m_zoom);
                })
{
    // The page loaded ahead is drawn aside, and seen at the size and zoom of the view in sight.
    m_ahead = new LoadAhead({[this] { return m_aside && m_aside->isVisible(); },
                             [this] {
                                 return m_aside ? QSize(qRound(m_aside->width() / m_zoom),
                                                        qRound(m_aside->height() / m_zoom))
                                                : QSize();
                             },
                             [this] { return m_zoom; }},
                            this);
    connect(m_ahead, &LoadAhead::expired, this, [this] {
        if (m_ready && m_ready == m_ahead->page())
            replaceReady();
    });
    // The text reader borrows the ready page or a new one, and gives it back.
    m_reader = new TextReader([this] { return pageToRead(); }, [this](ReaderPage *page) { putAway(page); }, this);
    connect(m_reader, &TextReader::textRead, this, &PageSession::textRead);
    connect(m_reader, &TextReader::idle, this, [this] {
        m_history.wakeAgain();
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
        if (!m_ready && m_history.isEmpty())
            makeReady();
    });

    // A ready page made before a change of size or zoom is made anew once
    // the changes have stopped, before the reader's next choice.
    m_renew.setSingleShot(true);
    m_renew.setInterval(RenewAfter);
    connect(&m_renew, &QTimer::timeout, this, &PageSession::renewStaleReady);
}

PageSession::~PageSession()
{
    // No page loaded ahead any more, the view aside, then the pages, telling
    // nothing as they go (a page gone answers its scripts still waiting),
    // then their profile.
    m_ahead->drop();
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
        if (page == m_ahead->page())
            m_ahead->loaded(ok);
        else if (page == m_shown && ok)
            m_reader->remember(page);
        m_history.loadEnded(page);
    });
    // A new entry in the page in sight ends the history after it, as in a
    // browser tab.
    connect(page, &ReaderPage::newEntryStarted, this, [this, page] {
        if (page == m_shown)
            m_history.dropForward();
    });
    connect(page, &QWebEnginePage::urlChanged, this, [this, page] {
        if (page == m_shown)
            m_history.entryChanged();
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

void PageSession::anticipate(const QUrl &url, const QString &find)
{
    if (m_ready && m_ahead->isFor(m_ready, url)) {
        if (m_ahead->resume(find))
            return; // on its way, or there
        putAway(std::exchange(m_ready, nullptr));
    }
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
    m_ahead->start(m_ready, url, find);
}

void PageSession::holdStill(const QUrl &url)
{
    m_ahead->holdStill(url);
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
    const bool ahead = m_ahead->isFor(next, url);
    m_ahead->drop();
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
    if (previous->isUnused() && m_history.isEmpty()) {
        if (!m_spare)
            m_spare = previous;
        else
            putAway(previous);
    }
    m_history.goOnWith(next);
    show(next);
}

// Brings page into sight (a page drawn aside keeps its drawing); the pages
// of the history around it are frozen, discarded or woken.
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
    m_history.freezeOrDiscard();
}

// Takes a page out of sight for good: stopped, silent, telling nothing, in
// no view, and deleted once the event loop turns (it may be in one of its
// own signals now).
void PageSession::putAway(ReaderPage *page)
{
    if (page == m_ahead->page())
        m_ahead->drop();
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
    return m_history.canGoBack();
}

bool PageSession::canGoForward() const
{
    return m_history.canGoForward();
}

void PageSession::back()
{
    if (ReaderPage *page = m_history.back())
        show(page);
}

void PageSession::forward()
{
    if (ReaderPage *page = m_history.forward())
        show(page);
}

void PageSession::setZoom(qreal zoom)
{
    m_zoom = zoom;
    m_renew.start();
    m_ahead->layOutAgain();
    const auto pages = findChildren<ReaderPage *>(Qt::FindDirectChildrenOnly);
    for (ReaderPage *page : pages) {
        if (page->lifecycleState() != QWebEnginePage::LifecycleState::Discarded)
            page->setZoomFactor(zoom);
    }
}

void PageSession::setAheadLifetime(int ms)
{
    m_ahead->setLifetime(ms);
}

// A page to read a text in. The renderers of the ready page and of the
// pages of the history out of sight make room for it: a search takes at
// most MaxReading renderers besides the page in sight. The ready page,
// with no document yet, reads where it is drawn.
ReaderPage *PageSession::pageToRead()
{
    m_history.wakeNone();
    if (ReaderPage *ready = std::exchange(m_ready, nullptr)) {
        if (!ready->isAhead() && ready->hasCommittedNothing() && !ready->isOnItsWay())
            return ready;
        putAway(ready);
    }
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
        m_ahead->layOutAgain();
    }
}

} // namespace Controls
