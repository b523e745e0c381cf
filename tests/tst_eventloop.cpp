// The window's event loop keeps turning while a chapter opens and while the
// slide runs: between two turns of the loop there is never more than GapLimit.
// The web engine's own start (TWebBrowser::Prepare) is done first: it runs on
// the GUI thread once, after the window's first paint.

#include "Unit2.h"
#include "reader.h"
#include "testmain.h"
#include "guards.h"
#include "testsite.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QWebEngineView>

#include <memory>

namespace {

constexpr qint64 GapLimit = 50;

} // namespace

class tst_EventLoop final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void noLongGaps_data();
    void noLongGaps();

private:
    TestSite m_site;
    std::unique_ptr<TForm2> m_form;
};

void tst_EventLoop::initTestCase()
{
    m_site.addChapters();
    QVERIFY(m_site.start());
}

void tst_EventLoop::init()
{
    m_form = std::make_unique<TForm2>(m_site.baseUrl());
    QVERIFY(Reader::showActive(m_form.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->WebBrowser1->View(), Reader::EngineTimeout);
}

void tst_EventLoop::cleanup()
{
    m_form.reset();
}

void tst_EventLoop::noLongGaps_data()
{
    // What happens while the loop is watched: a slide alone; a first chapter
    // (the page's renderer starts); a chapter after another one was read.
    QTest::addColumn<int>("chaptersBefore");
    QTest::addColumn<bool>("load");
    QTest::addRow("slide") << 0 << false;
    QTest::addRow("first chapter") << 0 << true;
    QTest::addRow("next chapter") << 1 << true;
}

void tst_EventLoop::noLongGaps()
{
    QFETCH(int, chaptersBefore);
    QFETCH(bool, load);
    QWebEngineView *view = m_form->WebBrowser1->View();
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    for (int n = 1; n <= chaptersBefore; ++n) {
        Reader::openChapter(*m_form, n);
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), n, Reader::EngineTimeout);
        m_form->TabControl1->setTabIndex(0);
    }
    loaded.clear();

    LoopGapMeter gaps;
    gaps.start();
    if (load) {
        Reader::openChapter(*m_form, 5);
        // Waiting in an event loop of its own (QTRY_* would sleep between its looks).
        QVERIFY(!loaded.isEmpty() || loaded.wait(Reader::EngineTimeout));
        QCOMPARE(view->title(), QStringLiteral("Глава 5"));
    } else {
        m_form->TabControl1->Next(Controls::TTabTransition::Slide, Controls::TTabTransitionDirection::Normal);
    }
    gaps.stop();
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    qInfo("longest gap: %lld ms over %lld turns", gaps.longest(), gaps.turns());
    QVERIFY2(gaps.longest() <= GapLimit, qPrintable(QString::number(gaps.longest())));
}

TALMENO_TEST_MAIN(tst_EventLoop)
#include "tst_eventloop.moc"
