// The window's event loop keeps turning while a chapter opens and while the
// slide runs: between two turns of the loop there is never more than GapLimit.
// The web engine's own start (TWebBrowser::Prepare) is done first: it runs on
// the GUI thread once, after the window's first paint.
//
// engineStart measures that start itself: the longest gap from the window's
// first paint until the engine is ready (the view made, its page answering a
// script), which is how long a click made the moment the window appears may
// wait. The engine starts once per process, so it runs only in a process of
// its own, first (tst_eventloop engineStart); it reports the gap (the
// benchmark shows it) and asserts only that the engine becomes ready.
//
// typingASearch watches the loop while a term is typed into the textbook's
// search as its chapters are read, out of sight, for the first time.

#include "Unit2.h"
#include "guards.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QWebEngineView>

#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>

#include <memory>

namespace {

constexpr qint64 GapLimit = 50;

// Starts a gap meter at the first paint of a window.
class FirstPaint final : public QObject
{
public:
    FirstPaint(QWidget *window, LoopGapMeter *gaps)
        : m_gaps(gaps)
    {
        window->installEventFilter(this);
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            m_gaps->start();
            watched->removeEventFilter(this);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    LoopGapMeter *m_gaps;
    bool m_painted = false;
};

} // namespace

class tst_EventLoop final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void engineStart();
    void noLongGaps_data();
    void noLongGaps();
    void typingASearch();

private:
    TestSite m_site;
    bool m_engineStarted = false; // by an earlier test function of this process
};

void tst_EventLoop::initTestCase()
{
    m_site.addChapters();
    QVERIFY(m_site.start());
}

void tst_EventLoop::init()
{
    // engineStart makes its window itself: it watches the window's first paint.
    if (qstrcmp(QTest::currentTestFunction(), "engineStart") == 0)
        return;
    m_engineStarted = true;
    // No watch for stray windows: its timer would turn in the loop measured.
    openWindow(m_site.baseUrl(), Wait::EngineUp, Strays::Allowed);
}

void tst_EventLoop::cleanup()
{
    closeWindow();
}

void tst_EventLoop::engineStart()
{
    if (m_engineStarted)
        QSKIP("the engine has started in this process already: run engineStart by itself");
    m_engineStarted = true;
    m_form = std::make_unique<TForm2>(m_site.baseUrl());
    LoopGapMeter gaps;
    FirstPaint firstPaint(m_form.get(), &gaps);

    // Waits in an event loop of its own (QTRY_* would sleep between its
    // looks) for the view, then for its page's answer to a script.
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    bool asked = false;
    auto answer = std::make_shared<QVariant>();
    const QPointer<QEventLoop> waiting(&loop);
    connect(&look, &QTimer::timeout, &loop, [&] {
        QWebEngineView *view = m_form->WebBrowser1->View();
        if (!view || asked)
            return;
        asked = true;
        view->page()->runJavaScript(QStringLiteral("6 * 7"), [answer, waiting](const QVariant &result) {
            *answer = result;
            if (waiting)
                waiting->quit();
        });
    });
    look.start(1);
    QTimer::singleShot(Reader::EngineTimeout, &loop, &QEventLoop::quit);
    m_form->show();
    loop.exec();
    gaps.stop();

    QVERIFY(firstPaint.painted());
    QCOMPARE(answer->toInt(), 42);
    qInfo("longest gap: %lld ms over %lld turns", gaps.longest(), gaps.turns());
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

void tst_EventLoop::typingASearch()
{
    // Every chapter has "Глава" in its heading: the term is typed a character
    // every 100 ms from the search's opening (which asks for all eleven
    // texts) until it is all in and every chapter has been read. The loop is
    // watched from the first key on.
    const QString term = QStringLiteral("глава");
    TBookSearch *search = m_form->SearchBox1;
    LoopGapMeter gaps;
    search->Open();
    auto *field = search->findChild<QLineEdit *>(QStringLiteral("bookSearchField"));
    const auto *count = search->findChild<QLabel *>(QStringLiteral("bookSearchCount"));
    const auto *places = search->findChild<QListWidget *>(QStringLiteral("bookSearchPlaces"));
    QVERIFY(field && count && places);

    QEventLoop loop;
    qsizetype typed = 0;
    const auto done = [&] { return typed == term.size() && !search->IsReading(); };
    QTimer typing;
    typing.setTimerType(Qt::PreciseTimer);
    connect(&typing, &QTimer::timeout, &loop, [&] {
        if (typed < term.size()) {
            if (typed == 0)
                gaps.start();
            Reader::typeText(field, term.at(typed++));
        }
        if (done())
            loop.quit();
    });
    // The count is up to date once the search has taken the text read.
    connect(m_form->WebBrowser1, &TWebBrowser::TextRead, &loop, [&] {
        if (done())
            loop.quit();
    });
    typing.start(100);
    QTimer::singleShot(Reader::EngineTimeout, &loop, &QEventLoop::quit);
    loop.exec();
    gaps.stop();

    QCOMPARE(field->text(), term);
    QVERIFY2(done(), qPrintable(count->text()));
    QCOMPARE(places->count(), Catalogue::ChapterCount);
    qInfo("longest gap: %lld ms over %lld turns", gaps.longest(), gaps.turns());
    QVERIFY2(gaps.longest() <= GapLimit, qPrintable(QString::number(gaps.longest())));
}

TALMENO_TEST_MAIN(tst_EventLoop)
#include "tst_eventloop.moc"
