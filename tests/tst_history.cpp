// The chapter view's history is one across chapters, as a browser tab's:
// Back from a chapter's first page returns to the page before it, scrolled as
// the reader left it, and Forward comes back, however each chapter was loaded.

#include "Unit2.h"
#include "pages.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

using Reader::entry;
using Reader::pagePath;

// How a chapter is opened: after the pointer has rested on its entry (its
// page loaded ahead), or by a click with no intent before it.
enum class Loaded { Ahead, Cold };

// A picture the site sends only after TestSite::SlowDelay ms, every time.
const QString HeldPicture = QStringLiteral("/held.png");

// A chapter long enough to scroll, linking to the next one: paragraphs that
// wrap to the view's width (p0, p1, …), then space; and extra.
QByteArray tallChapter(int n, const QByteArray &extra = {})
{
    QByteArray paragraphs;
    for (int i = 0; i < 40; ++i) {
        paragraphs += "<p id=\"p" + QByteArray::number(i) + "\">" + QByteArray::number(i)
                      + QByteArray(" Промерные галсы прокладывают поперёк изобат.").repeated(1 + i % 4) + "</p>";
    }
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Глава " + QByteArray::number(n)
           + "</title></head><body><h1>Глава " + QByteArray::number(n) + "</h1>"
           + "<p><a id=\"next\" href=\"" + Reader::pagePath(n + 1).toUtf8() + "\">дальше</a></p>" + paragraphs
           + extra + "<div style=\"height: 4000px\"></div>" + TestSite::PaintedScript
           + "<script>addEventListener('mousemove', () => { window.pointerSeen = true; });</script></body></html>";
}

} // namespace

Q_DECLARE_METATYPE(Loaded)

class tst_History final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void backAndForwardAcrossChapters_data();
    void backAndForwardAcrossChapters();
    void aLinkAfterGoingBackEndsTheHistoryThere();
    void thePageOneStepAwayKeepsItsRenderer();

private:
    void open(int chapter, Loaded how);
    void go(int offset);
    int scrolled() { return js(QStringLiteral("scrollY")).toInt(); }
    std::pair<bool, bool> menuOffers();

    TestSite m_site;
};

void tst_History::initTestCase()
{
    for (int n = 1; n <= 11; ++n)
        m_site.setPage(pagePath(n), tallChapter(n));
    // Chapter 5 ends its loads only with that picture, never kept in a cache.
    m_site.setPage(pagePath(5), tallChapter(5, "<img src=\"" + HeldPicture.toUtf8() + "\">"));
    m_site.setResponse(HeldPicture, {200, "image/png", QByteArray(), {{"Cache-Control", "no-store"}}});
    m_site.setFault(HeldPicture, TestSite::Fault::Slow);
    QVERIFY(m_site.start());
}

void tst_History::init()
{
    // The page's context menu is a window of its own (menuOffers()).
    openWindow(m_site.baseUrl(), Wait::EngineUp, Strays::Allowed);
    m_site.clearRequests();
}

void tst_History::cleanup()
{
    closeWindow();
}

// Opens chapter n from the table of contents; returns once it shows.
void tst_History::open(int chapter, Loaded how)
{
    if (how == Loaded::Ahead) {
        if (m_form->TabControl1->TabIndex() != 0)
            Reader::pressHeader(*m_form, 0);
        QVERIFY(Reader::restOn(*m_form, chapter));
        QTRY_COMPARE_WITH_TIMEOUT(m_site.requests().count(pagePath(chapter)), 1, Reader::EngineTimeout);
    }
    showChapter(chapter);
    QVERIFY(Reader::waitUntilPainted(view()));
}

// A step back (-1) or forward, as the page's Back and Forward actions take it
// (the context menu's items, the keys and the mouse's buttons go there too).
void tst_History::go(int offset)
{
    view()->page()->triggerAction(offset < 0 ? QWebEnginePage::Back : QWebEnginePage::Forward);
}

// Whether the page's context menu offers Back and Forward. Right after a page
// loaded ahead has come in, on a busy machine, the engine may drop the first
// pointer events: the pointer is moved over the page until the page has seen it.
std::pair<bool, bool> tst_History::menuOffers()
{
    QWidget *page = view()->focusProxy();
    js(QStringLiteral("window.pointerSeen = false"));
    int step = 0;
    const auto seen = [&] {
        QTest::mouseMove(page, QPoint(10 + (++step % 2), 10));
        return js(QStringLiteral("window.pointerSeen")).toBool();
    };
    [&seen] { QTRY_VERIFY_WITH_TIMEOUT(seen(), Reader::EngineTimeout); }();
    QTest::mouseClick(page, Qt::RightButton, {}, QPoint(10, 10));
    QMenu *menu = nullptr;
    [&menu] {
        QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())), Reader::EngineTimeout);
    }();
    if (!menu)
        return {};
    const std::pair<bool, bool> offers{view()->pageAction(QWebEnginePage::Back)->isEnabled(),
                                       view()->pageAction(QWebEnginePage::Forward)->isEnabled()};
    menu->close();
    return offers;
}

void tst_History::backAndForwardAcrossChapters_data()
{
    QTest::addColumn<Loaded>("how");
    QTest::addColumn<int>("between"); // chapters opened between the first and the last
    QTest::addRow("loaded ahead") << Loaded::Ahead << 0;
    QTest::addRow("loaded cold") << Loaded::Cold << 0;
    QTest::addRow("two chapters back") << Loaded::Ahead << 1;
}

void tst_History::backAndForwardAcrossChapters()
{
    QFETCH(Loaded, how);
    QFETCH(int, between);
    open(1, how);
    QCOMPARE(menuOffers(), std::make_pair(false, false));
    QVERIFY(Reader::evaluate(view()->page(), QStringLiteral("scrollTo(0, 300); scrollY")).toInt() == 300);
    for (int n = 2; n <= 2 + between; ++n)
        open(n, how);
    const int last = 2 + between;
    QCOMPARE(menuOffers(), std::make_pair(true, false));

    // Back, chapter by chapter, to the first, scrolled as it was left.
    for (int n = last - 1; n >= 1; --n) {
        go(-1);
        QTRY_VERIFY_WITH_TIMEOUT(showing(n), Reader::EngineTimeout);
    }
    QTRY_COMPARE_WITH_TIMEOUT(scrolled(), 300, Reader::EngineTimeout);
    QCOMPARE(menuOffers(), std::make_pair(false, true));
    go(-1); // nothing before it
    // Forward to the last, and back again with the mouse's button.
    for (int n = 2; n <= last; ++n) {
        go(1);
        QTRY_VERIFY_WITH_TIMEOUT(showing(n), Reader::EngineTimeout);
    }
    QCOMPARE(view()->url(), m_site.url(pagePath(last)));
    QCOMPARE(menuOffers(), std::make_pair(true, false));
    QWidget *page = view()->focusProxy();
    QTest::mouseClick(page, Qt::BackButton, {}, QPoint(10, 10));
    QTRY_VERIFY_WITH_TIMEOUT(showing(last - 1), Reader::EngineTimeout);
    // The steps asked the site for nothing: a chapter next to the one in
    // sight kept its page, one further away came from the engine's cache.
    for (int n = 1; n <= last; ++n)
        QCOMPARE(m_site.requests().count(pagePath(n)), 1);
}

void tst_History::aLinkAfterGoingBackEndsTheHistoryThere()
{
    // Chapters 1 and 4; back to 1, and its link (to chapter 2): Forward then
    // has nowhere to go, and Back goes to chapter 1, as in a browser tab.
    open(1, Loaded::Ahead);
    open(4, Loaded::Ahead);
    go(-1);
    QTRY_VERIFY_WITH_TIMEOUT(showing(1), Reader::EngineTimeout);
    QVERIFY(Reader::waitUntilPainted(view()));
    followLink();
    QTRY_VERIFY_WITH_TIMEOUT(showing(2), Reader::EngineTimeout);
    QCOMPARE(menuOffers(), std::make_pair(true, false));
    go(1);
    go(-1);
    QTRY_VERIFY_WITH_TIMEOUT(showing(1), Reader::EngineTimeout);
    QCOMPARE(menuOffers(), std::make_pair(false, true));
    go(1);
    QTRY_VERIFY_WITH_TIMEOUT(showing(2), Reader::EngineTimeout);
}

void tst_History::thePageOneStepAwayKeepsItsRenderer()
{
    // The chapter before keeps its renderer, frozen, while one Back shows it.
    // A link followed in the chapter in sight takes it two steps away, and it
    // gives its renderer up; Back to the chapter's first page brings it within
    // a step again, and it is loaded again out of sight, from the engine's
    // cache: frozen once that load has ended, not before, and shown by the
    // next Back scrolled as the reader left it.
    using State = QWebEnginePage::LifecycleState;
    open(5, Loaded::Ahead);
    const QString paragraphTop = QStringLiteral("Math.round(document.getElementById('p25').getBoundingClientRect().top)");
    const int topLeft = Reader::evaluate(view()->page(), QStringLiteral("document.getElementById('p25').scrollIntoView(); ")
                                                              + paragraphTop).toInt();
    const int left = scrolled();
    QVERIFY(left > 0);
    const QPointer<QWebEnginePage> before = view()->page();
    open(6, Loaded::Ahead);
    QCOMPARE(before->lifecycleState(), State::Frozen);
    QVERIFY(before->renderProcessPid() > 0);

    followLink();
    QTRY_VERIFY_WITH_TIMEOUT(showing(7), Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(before->lifecycleState(), State::Discarded, Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(before->renderProcessPid(), 0, Reader::EngineTimeout);

    go(-1);
    QTRY_VERIFY_WITH_TIMEOUT(showing(6), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(before->isLoading(), Reader::EngineTimeout);
    // The page in sight changes its address in place while the page before
    // still waits for its picture: that page runs on until its load ends.
    js(QStringLiteral("history.replaceState(null, '', '#here')"));
    QTRY_COMPARE_WITH_TIMEOUT(view()->url().fragment(), QStringLiteral("here"), Reader::EngineTimeout);
    QCOMPARE(before->lifecycleState(), State::Active);
    QTRY_COMPARE_WITH_TIMEOUT(before->lifecycleState(), State::Frozen, Reader::EngineTimeout);
    QVERIFY(!before->isLoading());
    QVERIFY(before->renderProcessPid() > 0);

    go(-1);
    QTRY_VERIFY_WITH_TIMEOUT(showing(5), Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(scrolled(), left, Reader::EngineTimeout);
    QCOMPARE(js(paragraphTop).toInt(), topLeft);
    QCOMPARE(m_site.requests().count(pagePath(5)), 1);
}

TALMENO_TEST_MAIN(tst_History)
#include "tst_history.moc"
