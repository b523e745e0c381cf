// How the site sees a page loaded ahead: only the request made ahead of the
// reader's choice says so (Sec-Purpose: prefetch;prerender, as browsers mark
// it); a reload, a page loaded again once the one loaded ahead went stale or
// failed, and a step back to a page loaded again are ordinary visits.

#include "Unit2.h"
#include "pages.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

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

class tst_AheadRequests final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void onlyTheLoadAheadIsMarked_data();
    void onlyTheLoadAheadIsMarked();

private:
    int requestsOf(int chapter) const { return int(m_site->requests().count(pagePath(chapter))); }

    std::unique_ptr<TestSite> m_site;
};

void tst_AheadRequests::init()
{
    // Made uncached by each row.
    QVERIFY((m_site = chapterSite()));
    openWindow(m_site->baseUrl());
}

void tst_AheadRequests::cleanup()
{
    closeWindow();
}

void tst_AheadRequests::onlyTheLoadAheadIsMarked_data()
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

void tst_AheadRequests::onlyTheLoadAheadIsMarked()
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
    Reader::restOn(*m_form, chapter);
    QPointer<QWebEnginePage> ahead;
    QTRY_VERIFY_WITH_TIMEOUT((ahead = loadedAhead(chapter)), Reader::EngineTimeout);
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

TALMENO_TEST_MAIN(tst_AheadRequests)
#include "tst_aheadrequests.moc"
