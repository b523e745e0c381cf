// The size a page loaded ahead is laid out at: the size, and the zoom, the
// chapter view will show it at, while that view is hidden behind the table
// of contents, so that it is seen as it was drawn, with no new layout once
// it slides in; also when the size or the zoom changes once it is frozen.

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

} // namespace

class tst_AheadLayout final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void pageLoadedAheadHasTheSizeItIsSeenAt_data();
    void pageLoadedAheadHasTheSizeItIsSeenAt();

private:
    int requestsOf(int chapter) const { return int(m_site->requests().count(pagePath(chapter))); }

    std::unique_ptr<TestSite> m_site;
};

void tst_AheadLayout::init()
{
    // The page is given by each row.
    QVERIFY((m_site = chapterSite()));
    openWindow(m_site->baseUrl());
}

void tst_AheadLayout::cleanup()
{
    closeWindow();
}

void tst_AheadLayout::pageLoadedAheadHasTheSizeItIsSeenAt_data()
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

void tst_AheadLayout::pageLoadedAheadHasTheSizeItIsSeenAt()
{
    QFETCH(int, chapter);
    QFETCH(QSize, window);
    QFETCH(int, zoomSteps);
    QFETCH(bool, changedWhenHeld);
    QFETCH(int, layoutCost);
    // The page says the size it is laid out at, in CSS pixels, in its title
    // (a page held still runs no script that could be asked); a slow page
    // keeps its renderer busy for layoutCost ms as it loads and at each resize.
    m_site->setPage(pagePath(chapter),
                    QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><script>"
                                   "function tell() { const t = performance.now(); while (performance.now() - t < %1); "
                                   "document.title = innerWidth + 'x' + innerHeight; }"
                                   "tell(); addEventListener('resize', tell);</script></body></html>")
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
    // (The intent itself is told straight to the view: the rows are about the layout.)
    m_form->WebBrowser1->Anticipate(m_site->url(pagePath(chapter)));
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

TALMENO_TEST_MAIN(tst_AheadLayout)
#include "tst_aheadlayout.moc"
