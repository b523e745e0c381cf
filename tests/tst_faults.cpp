// Opening chapters from a site that misbehaves: the slide and the hiding of the
// entry still happen, the window keeps answering, a page whose script never
// ends holds no other back, a renderer that dies is replaced, nothing is kept
// on disk, and the reader closes cleanly. (What a page asks for that would
// open a window of its own: tst_pagewindows.)
//
// The test runs in a fresh, empty home directory (see main() below), so that
// everything the reader and its web engine write there can be looked at.

#include "Unit2.h"
#include "freshhome.h"
#include "guards.h"
#include "pages.h"
#include "reader.h"
#include "readerfixture.h"
#include "showntext.h"
#include "testsite.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <signal.h>

using Fault = TestSite::Fault;

namespace {

using Reader::entry;
using Reader::pagePath;
using Reader::pressHeader;

// The window counts as frozen when its event loop stops for this long: far
// beyond what a busy machine makes of a healthy loop (how smoothly it runs is
// the benchmark's business).
constexpr qint64 FreezeLimit = Reader::EngineTimeout / 4;

// Presses the headers by turns from the event loop, as a user would while a
// page loads, and counts the presses that did not switch the tab at once. A
// press goes to the window, as the window system delivers it, and from there
// to whatever takes it: a window or pop-up of the page's in front of the
// reader's, or a widget that has grabbed the mouse, would take it instead.
class HeaderPresser final
{
public:
    explicit HeaderPresser(const TForm2 &form)
        : m_form(&form)
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const int to = 1 - m_form->TabControl1->TabIndex();
            const QTabBar *bar = Reader::headers(*m_form);
            QTest::mouseClick(m_form->windowHandle(), Qt::LeftButton, {},
                              bar->mapTo(m_form, bar->tabRect(to).center()));
            ++m_presses;
            if (m_form->TabControl1->TabIndex() != to)
                ++m_missed;
        });
        m_timer.start(40);
    }
    ~HeaderPresser() { stop(); }
    void stop()
    {
        m_timer.stop();
        // Back on the chapter view, where the presses found it.
        if (m_form->TabControl1->TabIndex() != 1)
            pressHeader(*m_form, 1);
    }
    int presses() const { return m_presses; }
    int missed() const { return m_missed; }

private:
    const TForm2 *m_form;
    QTimer m_timer;
    int m_presses = 0;
    int m_missed = 0;
};

// Where the next chapter goes, after a page whose script never ends.
enum class Next {
    AtOnce, // into a page at once
    Ready,  // into the page the reader made ready for it, once its renderer runs
    Ahead,  // loaded ahead into that page before it is chosen
};

} // namespace

Q_DECLARE_METATYPE(Next)

class tst_Faults final : public ReaderFixture
{
    Q_OBJECT

public:
    explicit tst_Faults(const FreshHome &home)
        : m_home(home)
    {
    }

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void faultyChapterStillOpens_data();
    void faultyChapterStillOpens();
    void endlessScriptDoesNotHoldTheNextChapter_data();
    void endlessScriptDoesNotHoldTheNextChapter();
    void deadRendererLeavesTheReaderAlive_data();
    void deadRendererLeavesTheReaderAlive();
    // Last: after every fault has had its chance to write.
    void nothingWasWrittenToDisk();

private:
    const FreshHome &m_home;
    TestSite m_faulty; // chapter n misbehaves in the n-th way
    TestSite m_plain;  // well-behaved chapters
};

void tst_Faults::initTestCase()
{
    m_faulty.addFaults();
    m_plain.addChapters();
    QVERIFY(m_faulty.start());
    QVERIFY(m_plain.start());
}

void tst_Faults::cleanup()
{
    closeWindow();
    m_faulty.clearRequests();
    m_plain.clearRequests();
}

void tst_Faults::faultyChapterStillOpens_data()
{
    // What the chapter view shows in the end: text in the page's title or body
    // (the engine's own error page names the error). Empty: the view stays as
    // it was before the chapter was asked for, an empty page (a page that
    // never arrives, an answer that is a download).
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("shows");
    QTest::addRow("never answers") << Fault::Silent << QString();
    QTest::addRow("connection reset") << Fault::Reset << QStringLiteral("ERR_CONNECTION_RESET");
    QTest::addRow("answers late") << Fault::Slow << QStringLiteral("Slow");
    QTest::addRow("redirect loop") << Fault::RedirectLoop << QStringLiteral("ERR_TOO_MANY_REDIRECTS");
    QTest::addRow("20 MB page") << Fault::Huge << QStringLiteral("Huge");
    QTest::addRow("password asked") << Fault::PasswordAsked << QString::fromLatin1(TestSite::PasswordBody);
    QTest::addRow("new windows") << Fault::NewWindows << QStringLiteral("New windows");
    QTest::addRow("download") << Fault::Download << QString();
    QTest::addRow("random bytes") << Fault::Garbage << QString::fromLatin1(TestSite::Marker);
    QTest::addRow("endless script") << Fault::EndlessScript << QStringLiteral("Endless");
    QTest::addRow("dialogs") << Fault::Dialogs << QStringLiteral("confirm=false prompt=null");
    QTest::addRow("connection refused") << Fault::Refused << QStringLiteral("ERR_CONNECTION_REFUSED");
}

void tst_Faults::faultyChapterStillOpens()
{
    QFETCH(Fault, fault);
    QFETCH(QString, shows);
    const int chapter = TestSite::chapterOf(fault);
    openWindow(fault == Fault::Refused ? TestSite::refusingUrl() : m_faulty.baseUrl());
    LoopGapMeter gaps;
    gaps.start();

    bool slid = false;
    QTimer::singleShot(0, m_form.get(), [this, &slid] { slid = m_form->TabControl1->IsSliding(); });
    Reader::openChapter(*m_form, chapter);
    QVERIFY(slid);
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    QVERIFY(entry(*m_form, chapter)->isHidden());
    QCOMPARE(m_form->WebBrowser1->URL(), QUrl(m_form->site().toString() + pagePath(chapter)));
    if (fault != Fault::Refused)
        QTRY_VERIFY_WITH_TIMEOUT(m_faulty.requests().contains(pagePath(chapter)), Reader::EngineTimeout);

    {
        // While the fault takes its course, the headers switch tabs at once.
        const HeaderPresser presser(*m_form);
        const ShownText shown(view()->page());
        // (A page whose script never ends never tells its text: only the title counts there.)
        QTRY_VERIFY2_WITH_TIMEOUT(presser.presses() >= 20 && (!shows.isEmpty() || shown.answers() >= 3)
                                      && shown.text().contains(shows),
                                  qPrintable(shown.text().left(200)), Reader::EngineTimeout);
        QCOMPARE(presser.missed(), 0);
        if (shows.isEmpty()) {
            QVERIFY2(shown.body().isEmpty(), qPrintable(shown.body().left(200)));
            // Blank, but for the line along the top that says a page is coming.
            const auto *line = m_form->WebBrowser1->findChild<QWidget *>(QStringLiteral("loadingLine"));
            QVERIFY(line);
            // Its band is left out, shown or not: it may come between the two looks.
            const int below = line->mapTo(m_form->TabItem2, QPoint(0, line->height())).y();
            const QImage image = m_form->TabItem2->grab().toImage();
            QVERIFY(Reader::isBlank(image.copy(0, below, image.width(), image.height() - below), Reader::blankPage()));
        }
    }
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    if (fault == Fault::Silent)
        QVERIFY(view()->page()->isLoading());
    QVERIFY2(gaps.longest() < FreezeLimit, qPrintable(QString::number(gaps.longest())));
    QVERIFY2(strayWindows(m_form.get()).isEmpty(), qPrintable(strayWindows(m_form.get()).join(u", ")));

    // Closing the window ends the application normally, the fault or not.
    QTimer::singleShot(0, m_form.get(), &QWidget::close);
    const Watchdog watchdog(Reader::EngineTimeout);
    QCOMPARE(QApplication::exec(), 0);
}

void tst_Faults::endlessScriptDoesNotHoldTheNextChapter_data()
{
    // Where the page whose script never ends is, shown or loaded ahead of
    // its choice (out of sight); and where the next chapter goes: into a page
    // at once, into the page the reader made ready for it once its renderer
    // runs, or loaded ahead into that page before it is chosen.
    QTest::addColumn<bool>("endlessAhead");
    QTest::addColumn<Next>("next");
    QTest::addRow("shown, next at once") << false << Next::AtOnce;
    QTest::addRow("shown, next into the page made ready") << false << Next::Ready;
    QTest::addRow("shown, next loaded ahead") << false << Next::Ahead;
    QTest::addRow("loaded ahead, another chosen") << true << Next::AtOnce;
}

void tst_Faults::endlessScriptDoesNotHoldTheNextChapter()
{
    QFETCH(bool, endlessAhead);
    QFETCH(Next, next);
    openWindow(m_faulty.baseUrl());
    const QUrl endless = m_faulty.url(pagePath(TestSite::chapterOf(Fault::EndlessScript)));
    const QUrl dialogs = m_faulty.url(pagePath(TestSite::chapterOf(Fault::Dialogs)));
    const QString dialogsTitle = QStringLiteral("confirm=false prompt=null");
    QWebEnginePage *endlessPage = nullptr;
    if (endlessAhead) {
        m_form->WebBrowser1->Anticipate(endless);
        QTRY_VERIFY_WITH_TIMEOUT((endlessPage = Reader::pageOutOfSight(*m_form, QStringLiteral("Endless"))),
                                 Reader::EngineTimeout);
    } else {
        Reader::openChapter(*m_form, TestSite::chapterOf(Fault::EndlessScript));
        QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Endless"), Reader::EngineTimeout);
        endlessPage = view()->page();
        pressHeader(*m_form, 0);
    }
    QVERIFY(endlessPage->isLoading());
    QWebEnginePage *nextPage = nullptr;
    if (next == Next::Ready) {
        QTRY_VERIFY_WITH_TIMEOUT((nextPage = Reader::pageOutOfSight(*m_form)), Reader::EngineTimeout);
    } else if (next == Next::Ahead) {
        m_form->WebBrowser1->Anticipate(dialogs);
        // Loaded: chosen, it is then shown however long ago it was given the
        // address (one still loading after a few seconds is put away).
        QTRY_VERIFY_WITH_TIMEOUT((nextPage = Reader::pageOutOfSight(*m_form, dialogsTitle)) && !nextPage->isLoading(),
                                 Reader::EngineTimeout);
    }
    if (nextPage)
        QVERIFY(nextPage->renderProcessPid() != endlessPage->renderProcessPid());
    // That renderer is busy for good; the next chapter, from the same site, shows all the same.
    Reader::openChapter(*m_form, TestSite::chapterOf(Fault::Dialogs));
    if (nextPage)
        QCOMPARE(view()->page(), nextPage);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), dialogsTitle, Reader::EngineTimeout);
}

void tst_Faults::deadRendererLeavesTheReaderAlive_data()
{
    // How the renderer ends, whether it dies once more while the chapter
    // loads again (a chapter whose script never ends never ends loading
    // either: there is time for that), and the title then shown: the chapter
    // again, or the reader's message.
    QTest::addColumn<bool>("crash");
    QTest::addColumn<bool>("again");
    QTest::addColumn<QString>("shows");
    QTest::addRow("killed") << false << false << QStringLiteral("Глава 3");
    QTest::addRow("crashed") << true << false << QStringLiteral("Глава 3");
    QTest::addRow("killed again while reloading") << false << true << QStringLiteral("Страница не показана");
}

void tst_Faults::deadRendererLeavesTheReaderAlive()
{
    QFETCH(bool, crash);
    QFETCH(bool, again);
    QFETCH(QString, shows);
    const TestSite &site = again ? m_faulty : m_plain;
    const int chapter = again ? TestSite::chapterOf(Fault::EndlessScript) : 3;
    openWindow(site.baseUrl());
    Reader::openChapter(*m_form, chapter);
    QWebEnginePage *page = view()->page();
    QSignalSpy ended(page, &QWebEnginePage::renderProcessTerminated);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), again ? QStringLiteral("Endless") : QStringLiteral("Глава 3"), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(page->renderProcessPid() > 0, Reader::EngineTimeout);
    const qint64 first = page->renderProcessPid();
    QCOMPARE(site.requests().count(pagePath(chapter)), 1);

    if (crash)
        page->load(QUrl(QStringLiteral("chrome://crash")));
    else
        QCOMPARE(::kill(pid_t(first), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, Reader::EngineTimeout);
    // The chapter is asked for again.
    QTRY_COMPARE_WITH_TIMEOUT(site.requests().count(pagePath(chapter)), 2, Reader::EngineTimeout);
    if (again) {
        // Its script is running again, the page not done loading: the
        // renderer dies once more.
        QTRY_VERIFY_WITH_TIMEOUT(page->renderProcessPid() > 0 && page->renderProcessPid() != first, Reader::EngineTimeout);
        QVERIFY(page->isLoading());
        QCOMPARE(::kill(pid_t(page->renderProcessPid()), SIGKILL), 0);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, Reader::EngineTimeout);
    }
    for (const QList<QVariant> &end : std::as_const(ended))
        QVERIFY(end.at(0).value<QWebEnginePage::RenderProcessTerminationStatus>() != QWebEnginePage::NormalTerminationStatus);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), shows, Reader::EngineTimeout);
    QCOMPARE(m_form->WebBrowser1->URL(), site.url(pagePath(chapter)));
    if (!again)
        QCOMPARE(view()->url(), site.url(pagePath(chapter)));

    // The window still answers, and the next chapter shows.
    pressHeader(*m_form, 0);
    QCOMPARE(m_form->TabControl1->TabIndex(), 0);
    Reader::openChapter(*m_form, 7);
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), again ? QStringLiteral("New windows") : QStringLiteral("Глава 7"), Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(view()->url(), site.url(pagePath(7)), Reader::EngineTimeout);
    QCOMPARE(ended.count(), again ? 2 : 1);
}

void tst_Faults::nothingWasWrittenToDisk()
{
    // Once more a page, a download and a large page, to be sure the engine had
    // something to keep.
    openWindow(m_faulty.baseUrl());
    QSignalSpy asked(view()->page()->profile(), &QWebEngineProfile::downloadRequested);
    Reader::openChapter(*m_form, TestSite::chapterOf(Fault::Download));
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, Reader::EngineTimeout);
    pressHeader(*m_form, 0);
    Reader::openChapter(*m_form, TestSite::chapterOf(Fault::Huge));
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Huge"), Reader::EngineTimeout);
    closeWindow();
    const QStringList written = m_home.written();
    QVERIFY2(written.isEmpty(), qPrintable(written.join(u", ")));
}

int main(int argc, char *argv[])
{
    return execInFreshHome<tst_Faults>(argc, argv);
}

#include "tst_faults.moc"
