// A chapter chosen the moment the window is there, while the web engine is
// starting. The engine starts once a process, so this is a program of its own
// with this one test.

#include "Unit2.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QTest>
#include <QWebEngineView>

class tst_EngineStart final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void chapterChosenBeforeTheEngineIsUp();

private:
    std::unique_ptr<TestSite> m_site;
};

void tst_EngineStart::init()
{
    QVERIFY((m_site = chapterSite()));
    // Not waiting for the engine: that is what the test is about.
    openWindow(m_site->baseUrl(), Wait::WindowShown);
}

void tst_EngineStart::cleanup()
{
    closeWindow();
    m_site.reset();
}

void tst_EngineStart::chapterChosenBeforeTheEngineIsUp()
{
    // The slide comes at once, and the chapter, once the engine is up, with
    // the keyboard focus in it as for any chapter.
    if (!needsKeyboard())
        return;
    QVERIFY2(!view(), "the engine was up before the click");
    Reader::openChapter(*m_form, 3);
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    QVERIFY(Reader::entry(*m_form, 3)->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(view(), Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Глава 3"), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(view()->focusProxy() && view()->focusProxy()->hasFocus(), Reader::EngineTimeout);
    QCOMPARE(m_site->requests().count(Reader::pagePath(3)), 1);
}

TALMENO_TEST_MAIN(tst_EngineStart)
#include "tst_enginestart.moc"
