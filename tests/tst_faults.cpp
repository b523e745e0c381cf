// Opening chapters from a site that misbehaves: the slide and the hiding of the
// entry still happen, the window keeps answering, no window of the page's
// own appears, nothing is kept on disk, and the reader closes cleanly.
//
// The test runs in a fresh, empty home directory (see main() below), so that
// everything the reader and its web engine write there can be looked at.

#include "Unit2.h"
#include "reader.h"
#include "freshhome.h"
#include "guards.h"
#include "pages.h"
#include "testmain.h"
#include "testsite.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <memory>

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

// On the faulty site, chapter n misbehaves in the n-th way; the refused
// connection is chapter 1 at an address where nothing listens.
int chapterOf(Fault fault)
{
    return fault == Fault::Refused ? 1 : int(fault) + 1;
}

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

// What the page shows: its title and its text, fetched again and again from
// the page, one request at a time.
class ShownText final
{
public:
    explicit ShownText(QWebEnginePage *page)
        : m_page(page)
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { fetch(); });
        m_timer.start(100);
    }
    QString text() const { return m_page ? m_page->title() + u'\n' + m_state->text : QString(); }
    // The page's text alone, and how many times the page has told it.
    QString body() const { return m_state->text; }
    int answers() const { return m_state->answers; }

private:
    struct State
    {
        QString text;
        int answers = 0;
        bool waiting = false;
    };

    void fetch()
    {
        if (!m_page || m_state->waiting)
            return;
        m_state->waiting = true;
        // The page may answer after this watcher is gone.
        m_page->toPlainText([state = std::weak_ptr<State>(m_state)](const QString &shown) {
            if (const auto alive = state.lock()) {
                alive->text = shown;
                alive->waiting = false;
                ++alive->answers;
            }
        });
    }

    QPointer<QWebEnginePage> m_page;
    QTimer m_timer;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Where the next chapter goes, after a page whose script never ends.
enum class Next {
    AtOnce, // into a page at once
    Ready,  // into the page the reader made ready for it, once its renderer runs
    Ahead,  // loaded ahead into that page before it is chosen
};

} // namespace

Q_DECLARE_METATYPE(Next)

class tst_Faults final : public QObject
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
    void newWindowsOpenInTheView_data();
    void newWindowsOpenInTheView();
    void dialogsAreAnsweredWithoutAWindow();
    void downloadsAreRefused();
    void passwordIsNotAskedFor();
    void deadRendererLeavesTheReaderAlive_data();
    void deadRendererLeavesTheReaderAlive();
    // Last: after every fault has had its chance to write.
    void nothingWasWrittenToDisk();

private:
    void makeForm(const QUrl &site);
    void openChapter(int chapter);
    QWebEngineView *view() const { return m_form->WebBrowser1->View(); }

    const FreshHome &m_home;
    TestSite m_faulty; // chapter n misbehaves in the n-th way
    TestSite m_plain;  // well-behaved chapters
    std::unique_ptr<TForm2> m_form;
    std::unique_ptr<StrayWindowWatch> m_strays;
};

void tst_Faults::initTestCase()
{
    for (int f = int(Fault::Silent); f < int(Fault::Refused); ++f)
        m_faulty.setFault(pagePath(chapterOf(Fault(f))), Fault(f));
    m_plain.addChapters();
    QVERIFY(m_faulty.start());
    QVERIFY(m_plain.start());
}

void tst_Faults::cleanup()
{
    if (m_strays)
        QVERIFY2(m_strays->seen().isEmpty(), qPrintable(m_strays->seen().join(u", ")));
    m_strays.reset();
    m_form.reset();
    m_faulty.clearRequests();
    m_plain.clearRequests();
}

// A reader window on the given site, shown, with its web engine started.
void tst_Faults::makeForm(const QUrl &site)
{
    m_form = std::make_unique<TForm2>(site);
    m_strays = std::make_unique<StrayWindowWatch>(m_form.get());
    QVERIFY(Reader::showActive(m_form.get()));
    QTRY_VERIFY_WITH_TIMEOUT(view(), Reader::EngineTimeout);
}

void tst_Faults::openChapter(int chapter)
{
    Reader::openChapter(*m_form, chapter);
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
    const int chapter = chapterOf(fault);
    makeForm(fault == Fault::Refused ? TestSite::refusingUrl() : m_faulty.baseUrl());
    LoopGapMeter gaps;
    gaps.start();

    bool slid = false;
    QTimer::singleShot(0, m_form.get(), [this, &slid] { slid = m_form->TabControl1->IsSliding(); });
    openChapter(chapter);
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
    makeForm(m_faulty.baseUrl());
    const QUrl endless = m_faulty.url(pagePath(chapterOf(Fault::EndlessScript)));
    const QUrl dialogs = m_faulty.url(pagePath(chapterOf(Fault::Dialogs)));
    const QString dialogsTitle = QStringLiteral("confirm=false prompt=null");
    QWebEnginePage *endlessPage = nullptr;
    if (endlessAhead) {
        m_form->WebBrowser1->Anticipate(endless);
        QTRY_VERIFY_WITH_TIMEOUT((endlessPage = Reader::pageOutOfSight(*m_form, QStringLiteral("Endless"))),
                                 Reader::EngineTimeout);
    } else {
        openChapter(chapterOf(Fault::EndlessScript));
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
    openChapter(chapterOf(Fault::Dialogs));
    if (nextPage)
        QCOMPARE(view()->page(), nextPage);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), dialogsTitle, Reader::EngineTimeout);
}

void tst_Faults::newWindowsOpenInTheView_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QString>("opens");
    QTest::addRow("link with a target") << TestSite::linkArea() << TestSite::openedByLink();
    QTest::addRow("window.open on a click") << TestSite::buttonArea() << TestSite::openedByClick();
}

void tst_Faults::newWindowsOpenInTheView()
{
    QFETCH(QRect, area);
    QFETCH(QString, opens);
    makeForm(m_faulty.baseUrl());
    const int chapter = chapterOf(Fault::NewWindows);
    openChapter(chapter);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("New windows"), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!view()->page()->isLoading(), Reader::EngineTimeout);
    QVERIFY(Reader::waitUntilPainted(view()));

    QTest::mouseClick(view()->focusProxy(), Qt::LeftButton, {}, area.center());
    QTRY_COMPARE_WITH_TIMEOUT(view()->url(), m_faulty.url(opens), Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), opens, Reader::EngineTimeout);
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    // The window the page opened by itself on load opened nowhere.
    QVERIFY(!m_faulty.requests().contains(TestSite::openedByScript()));
    QVERIFY2(strayWindows(m_form.get()).isEmpty(), qPrintable(strayWindows(m_form.get()).join(u", ")));

    // And the view goes on as before: the next chapter replaces the page.
    pressHeader(*m_form, 0);
    openChapter(chapterOf(Fault::Slow));
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Slow"), Reader::EngineTimeout);
    QCOMPARE(m_form->WebBrowser1->URL(), m_faulty.url(pagePath(chapterOf(Fault::Slow))));
}

void tst_Faults::dialogsAreAnsweredWithoutAWindow()
{
    makeForm(m_faulty.baseUrl());
    openChapter(chapterOf(Fault::Dialogs));
    // The alert is dismissed, the confirm and the prompt declined, at once.
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("confirm=false prompt=null"), Reader::EngineTimeout);
    QVERIFY(m_strays->seen().isEmpty());

    // A click on a file input asks for a file chooser; none opens.
    QVERIFY(Reader::waitUntilPainted(view()));
    view()->page()->runJavaScript(
        QStringLiteral("document.getElementById('file').addEventListener('click', () => { document.title = 'choosing'; })"));
    QTRY_VERIFY_WITH_TIMEOUT(!view()->page()->isLoading(), Reader::EngineTimeout);
    bool listening = false;
    view()->page()->runJavaScript(QStringLiteral("1"), [&listening](const QVariant &) { listening = true; });
    QTRY_VERIFY_WITH_TIMEOUT(listening, Reader::EngineTimeout);
    QTest::mouseClick(view()->focusProxy(), Qt::LeftButton, {}, TestSite::buttonArea().center());
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("choosing"), Reader::EngineTimeout);
    // The request for a chooser follows the click event; a round trip to the
    // page later it has been answered.
    bool answered = false;
    view()->page()->runJavaScript(QStringLiteral("2"), [&answered](const QVariant &) { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, Reader::EngineTimeout);
    QVERIFY2(m_strays->seen().isEmpty(), qPrintable(m_strays->seen().join(u", ")));
}

void tst_Faults::downloadsAreRefused()
{
    makeForm(m_faulty.baseUrl());
    // The reader's own handler runs first; what it left is seen here.
    QList<QWebEngineDownloadRequest::DownloadState> states;
    connect(view()->page()->profile(), &QWebEngineProfile::downloadRequested, this,
            [&states](QWebEngineDownloadRequest *download) { states.append(download->state()); });
    openChapter(chapterOf(Fault::Download));
    QTRY_COMPARE_WITH_TIMEOUT(states.size(), 1, Reader::EngineTimeout);
    QCOMPARE(states.at(0), QWebEngineDownloadRequest::DownloadCancelled);
    // Nothing was saved where downloads go, nor anywhere else in the home
    // (see nothingWasWrittenToDisk).
    QVERIFY(!QFileInfo::exists(QDir::homePath() + QStringLiteral("/Downloads/") + QLatin1String(TestSite::DownloadName)));
    // The chapter view goes on: the next chapter shows.
    pressHeader(*m_form, 0);
    openChapter(chapterOf(Fault::Slow));
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Slow"), Reader::EngineTimeout);
}

void tst_Faults::passwordIsNotAskedFor()
{
    makeForm(m_faulty.baseUrl());
    QSignalSpy loaded(view(), &QWebEngineView::loadFinished);
    const int chapter = chapterOf(Fault::PasswordAsked);
    openChapter(chapter);
    // The site's own answer to a missing password shows.
    const ShownText shown(view()->page());
    QTRY_VERIFY_WITH_TIMEOUT(shown.text().contains(QLatin1String(TestSite::PasswordBody)), Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Reader::EngineTimeout);
    // Asked once, refused once: no second try with an empty password.
    QCOMPARE(m_faulty.requests().count(pagePath(chapter)), 1);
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
    const int chapter = again ? chapterOf(Fault::EndlessScript) : 3;
    makeForm(site.baseUrl());
    openChapter(chapter);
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
    openChapter(7);
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), again ? QStringLiteral("New windows") : QStringLiteral("Глава 7"), Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(view()->url(), site.url(pagePath(7)), Reader::EngineTimeout);
    QCOMPARE(ended.count(), again ? 2 : 1);
}

void tst_Faults::nothingWasWrittenToDisk()
{
    // Once more a page, a download and a large page, to be sure the engine had
    // something to keep.
    makeForm(m_faulty.baseUrl());
    QSignalSpy asked(view()->page()->profile(), &QWebEngineProfile::downloadRequested);
    openChapter(chapterOf(Fault::Download));
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, Reader::EngineTimeout);
    pressHeader(*m_form, 0);
    openChapter(chapterOf(Fault::Huge));
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Huge"), Reader::EngineTimeout);
    m_strays.reset();
    m_form.reset();
    const QStringList written = m_home.written();
    QVERIFY2(written.isEmpty(), qPrintable(written.join(u", ")));
}

int main(int argc, char *argv[])
{
    const FreshHome home;
    if (!home.isValid())
        return 1;
    int status = 0;
    {
        Reader::TestApplication application(argc, argv);
        QApplication::setAttribute(Qt::AA_Use96Dpi, true);
        tst_Faults test(home);
        status = QTest::qExec(&test, argc, argv);
    }
    // The web engine has shut down now; whatever it wrote on its way out is there too.
    const QStringList written = home.written();
    if (!written.isEmpty()) {
        fprintf(stderr, "FAIL!  : written at exit into the home directory: %s\n", qPrintable(written.join(u", ")));
        return status ? status : 1;
    }
    return status;
}

#include "tst_faults.moc"
