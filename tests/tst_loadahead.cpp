// A page loaded ahead as the page and the site see it. The page is laid out
// at the size, and the zoom, the chapter view will show it at, while that
// view is hidden behind the table of contents, so that it is seen as it was
// drawn, with no new layout once it slides in; also when the size or the zoom
// changes once it is frozen. Only the request made ahead of the reader's
// choice says so to the site (Sec-Purpose: prefetch;prerender, as browsers
// mark it): a reload, a page loaded again once the one loaded ahead went
// stale or failed, and a step back to a page loaded again are ordinary visits.

#include "Unit2.h"
#include "pages.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QPointer>
#include <QSize>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cmath>
#include <memory>

namespace {

using Reader::entry;
using Reader::pagePath;

// How the last request for a chapter's page came about.
enum class Visit {
    Ahead,          // loaded ahead, on the pointer's rest
    Reload,         // the chapter chosen after that, then reloaded (F5)
    ReloadPastCache, // the same, reloaded past the cache (Shift+F5)
    Stale,          // chosen once its page loaded ahead had gone stale
    Failed,         // chosen once its page loaded ahead had failed
    BackUncached,   // stepped back to from two chapters on, its page loaded again
};

} // namespace

Q_DECLARE_METATYPE(Visit)

class tst_LoadAhead final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void pageLoadedAheadHasTheSizeItIsSeenAt_data();
    void pageLoadedAheadHasTheSizeItIsSeenAt();
    void onlyTheLoadAheadIsMarked_data();
    void onlyTheLoadAheadIsMarked();

private:
    int requestsOf(int chapter) const { return int(m_site->requests().count(pagePath(chapter))); }

    std::unique_ptr<TestSite> m_site;
};

void tst_LoadAhead::init()
{
    // A site of its own for each row, whose pages the row sets.
    QVERIFY((m_site = chapterSite()));
    openWindow(m_site->baseUrl());
}

void tst_LoadAhead::cleanup()
{
    closeWindow();
}

void tst_LoadAhead::pageLoadedAheadHasTheSizeItIsSeenAt_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QSize>("window"); // the window's size, set on the table of contents; empty: as it opens
    QTest::addColumn<int>("zoomSteps"); // Ctrl+wheel notches turned in the chapter view
    QTest::addColumn<bool>("changedWhenHeld"); // size or zoom changed once the page loaded ahead was held still
    QTest::addColumn<int>("layoutCost"); // ms the page's own script takes at its load and every resize
    QTest::addRow("first chapter") << 1 << QSize() << 0 << false << 0;
    QTest::addRow("first chapter, window resized") << 1 << QSize(420, 560) << 0 << false << 0;
    QTest::addRow("later chapter, window resized") << 2 << QSize(420, 560) << 0 << false << 0;
    QTest::addRow("later chapter, zoomed to 125 %%") << 2 << QSize() << 2 << false << 0;
    QTest::addRow("later chapter, zoomed, slow layout") << 2 << QSize() << 2 << false << 400;
    QTest::addRow("first chapter, resized when held") << 1 << QSize(420, 560) << 0 << true << 0;
    QTest::addRow("later chapter, zoomed when held") << 2 << QSize() << 2 << true << 0;
    QTest::addRow("later chapter, zoomed when held, slow layout") << 2 << QSize() << 2 << true << 400;
}

void tst_LoadAhead::pageLoadedAheadHasTheSizeItIsSeenAt()
{
    QFETCH(int, chapter);
    QFETCH(QSize, window);
    QFETCH(int, zoomSteps);
    QFETCH(bool, changedWhenHeld);
    QFETCH(int, layoutCost);
    // The page says the size of its last animation frame, in CSS pixels, in
    // its title (a page held still runs no script that could be asked): the
    // size it was drawn at. Its scripts may have seen another: while its
    // navigation is pending the engine may tell the renderer the default
    // zoom, and the page's zoom coming back before its first layout brings
    // no resize event. A slow page keeps its renderer busy for layoutCost ms
    // as it loads and at each resize.
    m_site->setPage(pagePath(chapter),
                    QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><script>"
                                   "function busy() { const t = performance.now(); while (performance.now() - t < %1); }"
                                   "function tell() { document.title = innerWidth + 'x' + innerHeight; requestAnimationFrame(tell); }"
                                   "busy(); addEventListener('resize', busy); requestAnimationFrame(tell);</script></body></html>")
                        .arg(layoutCost)
                        .toUtf8());
    const auto laidOut = [](const QPointer<QWebEnginePage> &page) {
        const QStringList size = page->title().split(u'x');
        return size.size() == 2 ? QSize(size.at(0).toInt(), size.at(1).toInt()) : QSize();
    };
    // Ctrl+wheel on the chapter view's page, a notch a step.
    const auto zoom = [this, zoomSteps] { Reader::wheel(view()->focusProxy(), zoomSteps, Qt::ControlModifier); };
    const auto resize = [this, window] {
        m_form->resize(window);
        QTRY_COMPARE_WITH_TIMEOUT(m_form->size(), window, Reader::EngineTimeout);
    };
    if (chapter > 1) {
        choose(1);
        QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Глава 1"), Reader::EngineTimeout);
        if (zoomSteps && !changedWhenHeld)
            zoom();
        m_form->TabControl1->setTabIndex(0);
    }
    // Resized once the page to load ahead into has been made (and laid out).
    QTRY_VERIFY_WITH_TIMEOUT(Reader::pageOutOfSight(*m_form), Reader::EngineTimeout);
    if (window.isValid() && !changedWhenHeld)
        resize();
    // The chapter view's tab is hidden all the while: the page loaded ahead
    // is laid out there at the size, and zoom, it will be seen at, so that it
    // is seen as it was drawn, with no new layout once it slides in.
    // (The intent is told straight to the view, and taken away at once: the
    // rows are about the layout.)
    m_form->WebBrowser1->Anticipate(m_site->url(pagePath(chapter)));
    m_form->WebBrowser1->HoldStill(m_site->url(pagePath(chapter)));
    QPointer<QWebEnginePage> ahead;
    QTRY_VERIFY2_WITH_TIMEOUT((ahead = loadedAhead(chapter)), qPrintable(m_site->requests().join(u',')), Reader::EngineTimeout);
    if (changedWhenHeld) {
        QTRY_COMPARE_WITH_TIMEOUT(ahead->lifecycleState(), QWebEnginePage::LifecycleState::Frozen, Reader::EngineTimeout);
        if (window.isValid())
            resize();
        if (zoomSteps)
            zoom();
    }
    const qreal zoomed = zoomSteps ? 1.25 : 1.0;
    QVERIFY(std::abs(view()->page()->zoomFactor() - zoomed) < 1e-6);
    const QSize seen = m_form->WebBrowser1->size();
    const QSize expected(qRound(seen.width() / zoomed), qRound(seen.height() / zoomed));
    const auto near = [expected](const QSize &size) {
        return std::abs(size.width() - expected.width()) <= 1 && std::abs(size.height() - expected.height()) <= 1;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(ahead && near(laidOut(ahead)),
                              qPrintable(ahead ? ahead->title() : QStringLiteral("put away; requests: ") + m_site->requests().join(u',')),
                              Reader::EngineTimeout);
    // Held still again at that size, and shown as it was laid out.
    QTRY_COMPARE_WITH_TIMEOUT(ahead->lifecycleState(), QWebEnginePage::LifecycleState::Frozen, Reader::EngineTimeout);
    const QSize aside = laidOut(ahead);
    entry(*m_form, chapter)->click();
    QCOMPARE(view()->page(), ahead.data());
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->TabControl1->IsSliding(), Reader::EngineTimeout);
    QCOMPARE(laidOut(ahead), aside);
    QCOMPARE(requestsOf(chapter), 1);
}

void tst_LoadAhead::onlyTheLoadAheadIsMarked_data()
{
    QTest::addColumn<Visit>("visit");
    QTest::addColumn<bool>("purpose"); // Sec-Purpose: prefetch;prerender
    QTest::addColumn<bool>("noCache"); // Cache-Control: no-cache
    QTest::addRow("load ahead") << Visit::Ahead << true << false;
    QTest::addRow("reload") << Visit::Reload << false << false;
    QTest::addRow("reload past the cache") << Visit::ReloadPastCache << false << true;
    QTest::addRow("stale page loaded again") << Visit::Stale << false << false;
    QTest::addRow("failed page loaded again") << Visit::Failed << false << false;
    QTest::addRow("back to a page loaded again") << Visit::BackUncached << false << false;
}

void tst_LoadAhead::onlyTheLoadAheadIsMarked()
{
    QFETCH(Visit, visit);
    QFETCH(bool, purpose);
    QFETCH(bool, noCache);
    const int chapter = 4;
    // The site's pages are not cached: every visit asks the site.
    for (int n = 1; n <= 11; ++n) {
        m_site->setResponse(pagePath(n), {200, "text/html; charset=utf-8",
                                          "<!DOCTYPE html><title>Глава " + QByteArray::number(n) + "</title>",
                                          {{"Cache-Control", "no-store"}}});
    }
    if (visit == Visit::Stale)
        m_form->WebBrowser1->setAheadLifetime(200);
    if (visit == Visit::Failed)
        m_site->setResponse(pagePath(chapter), {404, "text/html", "<!DOCTYPE html><title>Not found</title>", {}});
    QVERIFY(Reader::restOn(*m_form, chapter));
    QPointer<QWebEnginePage> ahead;
    QTRY_VERIFY2_WITH_TIMEOUT((ahead = loadedAhead(chapter)),
                              qPrintable(QStringLiteral("requests: %1; pages: %2").arg(m_site->requests().join(u','), pagesNow())),
                              Reader::EngineTimeout);
    QVERIFY(m_site->lastHead(pagePath(chapter)).contains("\r\nsec-purpose: prefetch;prerender\r\n"));
    const auto reloaded = [this, chapter](QWebEnginePage::WebAction action) {
        const int before = requestsOf(chapter);
        view()->page()->triggerAction(action);
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf(chapter), before + 1, Reader::EngineTimeout);
    };
    switch (visit) {
    case Visit::Ahead:
        break;
    case Visit::Reload:
    case Visit::ReloadPastCache:
        choose(chapter);
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site->url(pagePath(chapter))), Reader::EngineTimeout);
        reloaded(visit == Visit::Reload ? QWebEnginePage::Reload : QWebEnginePage::ReloadAndBypassCache);
        break;
    case Visit::Stale:
        QTRY_VERIFY_WITH_TIMEOUT(!ahead, Reader::EngineTimeout); // released after its lifetime
        choose(chapter);
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf(chapter), 2, Reader::EngineTimeout);
        break;
    case Visit::Failed:
        m_site->setResponse(pagePath(chapter), {200, "text/html", "<!DOCTYPE html><title>Глава 4</title>", {}});
        choose(chapter);
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf(chapter), 2, Reader::EngineTimeout);
        break;
    case Visit::BackUncached:
        choose(chapter);
        choose(5);
        choose(6);
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site->url(pagePath(6))), Reader::EngineTimeout);
        view()->page()->triggerAction(QWebEnginePage::Back);
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site->url(pagePath(5))), Reader::EngineTimeout);
        view()->page()->triggerAction(QWebEnginePage::Back);
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf(chapter), 2, Reader::EngineTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site->url(pagePath(chapter))), Reader::EngineTimeout);
        break;
    }
    const QByteArray head = m_site->lastHead(pagePath(chapter));
    QCOMPARE(head.contains("\r\nsec-purpose: prefetch;prerender\r\n"), purpose);
    QCOMPARE(head.contains("\r\ncache-control: no-cache\r\n"), noCache);
    QVERIFY(!head.contains("sec-purpose") || purpose);
}

TALMENO_TEST_MAIN(tst_LoadAhead)
#include "tst_loadahead.moc"
