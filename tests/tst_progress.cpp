// A chapter on its way says so: a thin line along the top of the chapter
// view, over the page, while a page in sight loads for longer than a moment,
// and the view's busy state told to assistive technology; neither for a
// quick page nor for one loaded ahead. Run on a private accessibility bus
// with a screen reader's flag (atspi/session.sh), so that Qt passes the
// accessibility events on.

#include "Unit2.h"
#include "pages.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

using Reader::entry;
using Reader::pagePath;

// The line's delay, as the README has it.
constexpr int ShowAfter = 300;

// The chapter view's busy state as each change of it was told (the engine
// tells of its pages' own).
QPointer<QObject> watched;
QList<bool> told;

void record(QAccessibleEvent *event)
{
    if (event->type() != QAccessible::StateChanged || !watched || event->object() != watched)
        return;
    if (!static_cast<QAccessibleStateChangeEvent *>(event)->changedStates().busy)
        return;
    told.append(event->accessibleInterface()->state().busy);
}

// When a widget is shown, in ms from start().
class ShowWatch final : public QObject
{
public:
    explicit ShowWatch(QWidget *watched)
    {
        watched->installEventFilter(this);
        m_clock.start();
    }
    QList<qint64> shown;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            shown.append(m_clock.elapsed());
        return false;
    }

private:
    QElapsedTimer m_clock;
};

// How a slow page comes into sight.
enum class Way { Chosen, Link, Reload };

// A page that is not shown the line.
enum class Quiet { QuickPage, AheadChosen, SlowAheadOutOfSight, OverAheadBackInSight };

} // namespace

Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(Quiet)

class tst_Progress final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void slowPageShowsTheLine_data();
    void slowPageShowsTheLine();
    void lineNotShown_data();
    void lineNotShown();

private:
    QWidget *line() const { return m_form->WebBrowser1->findChild<QWidget *>(QStringLiteral("loadingLine")); }
    QTimer *delay() const { return m_form->WebBrowser1->findChild<QTimer *>(QStringLiteral("loadingDelay")); }
    // The chapter view the line lies on.
    QWidget *chapterView() const { return line()->parentWidget(); }
    bool busy() const { return QAccessible::queryAccessibleInterface(chapterView())->state().busy; }

    TestSite m_site;
};

void tst_Progress::initTestCase()
{
    QAccessible::installUpdateHandler(record);
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("Needs a screen reader's flag on the accessibility bus: run it through atspi/session.sh");
    m_site.addChapters();
    m_site.setFault(pagePath(5), TestSite::Fault::Slow);
    m_site.setFault(pagePath(6), TestSite::Fault::Slow);
    // Chapter 1 links to the slow chapter 5.
    m_site.setPage(pagePath(1), "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Глава 1</title></head><body>"
                                "<a id=\"next\" href=\"" + pagePath(5).toUtf8() + "\">дальше</a></body></html>");
    QVERIFY(m_site.start());
}

void tst_Progress::init()
{
    openWindow(m_site.baseUrl());
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), Reader::EngineTimeout);
    QVERIFY(line());
    QVERIFY(delay());
    watched = chapterView();
    told.clear();
}

void tst_Progress::cleanup()
{
    closeWindow();
}

void tst_Progress::slowPageShowsTheLine_data()
{
    QTest::addColumn<Way>("way");
    QTest::addRow("chosen in the contents") << Way::Chosen;
    QTest::addRow("a link followed") << Way::Link;
    QTest::addRow("reloaded") << Way::Reload;
}

void tst_Progress::slowPageShowsTheLine()
{
    QFETCH(Way, way);
    const QString slow = way == Way::Reload ? pagePath(6) : pagePath(5);
    if (way == Way::Link) {
        choose(1);
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site.url(pagePath(1))), Reader::EngineTimeout);
    } else if (way == Way::Reload) {
        choose(6);
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site.url(slow)), Reader::EngineTimeout);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!line()->isVisible(), Reader::EngineTimeout);
    told.clear();
    const QRect viewPlace = view()->geometry();
    const int requested = int(m_site.requests().count(slow));

    ShowWatch watch(line());
    switch (way) {
    case Way::Chosen:
        choose(5);
        break;
    case Way::Link:
        view()->page()->runJavaScript(QStringLiteral("document.getElementById('next').click()"));
        break;
    case Way::Reload:
        view()->page()->triggerAction(QWebEnginePage::Reload);
        break;
    }
    // Shown while the site takes its time, not before its delay.
    QTRY_VERIFY_WITH_TIMEOUT(line()->isVisible(), Reader::EngineTimeout);
    // On a busy machine the request may reach the site after the line shows.
    QTRY_COMPARE_WITH_TIMEOUT(m_site.requests().count(slow), requested + 1, Reader::EngineTimeout);
    QVERIFY(view()->page()->isLoading());
    QCOMPARE(watch.shown.size(), 1);
    QVERIFY2(watch.shown.first() >= ShowAfter, QByteArray::number(watch.shown.first()).constData());
    // A thin line along the top edge, over the page, which keeps its place.
    QCOMPARE(line()->geometry(), QRect(0, 0, chapterView()->width(), line()->height()));
    QVERIFY(line()->height() >= 2 && line()->height() <= 4);
    QCOMPARE(view()->geometry(), viewPlace);
    const QImage drawn = line()->grab().toImage();
    QCOMPARE(drawn.pixelColor(0, 1).rgb(), line()->palette().color(QPalette::Highlight).rgb());
    // The view is busy, and assistive technology was told.
    QVERIFY(busy());
    QCOMPARE(told, QList<bool>{true});

    // Loaded: gone, and no longer busy.
    QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site.url(slow)), Reader::EngineTimeout);
    QVERIFY(!line()->isVisible());
    QVERIFY(!busy());
    QCOMPARE(told, (QList<bool>{true, false}));
    QCOMPARE(watch.shown.size(), 1);
}

void tst_Progress::lineNotShown_data()
{
    QTest::addColumn<Quiet>("quiet");
    QTest::addRow("a quick page") << Quiet::QuickPage;
    QTest::addRow("a page loaded ahead, chosen") << Quiet::AheadChosen;
    QTest::addRow("a slow page loading ahead, out of sight") << Quiet::SlowAheadOutOfSight;
    // The page loading chapter 5 ahead takes chapter 2, chosen: the engine
    // tells no new start. Loaded, the page is left and come back to.
    QTest::addRow("a page that took a chapter in place of one loading ahead, back in sight")
        << Quiet::OverAheadBackInSight;
}

void tst_Progress::lineNotShown()
{
    QFETCH(Quiet, quiet);
    const int chapter = quiet == Quiet::SlowAheadOutOfSight ? 5 : 2;
    ShowWatch watch(line());
    QElapsedTimer sinceChosen;
    qint64 loadedAt = -1;
    switch (quiet) {
    case Quiet::QuickPage: {
        sinceChosen.start();
        choose(chapter);
        const QPointer<QWebEnginePage> page(view()->page());
        connect(page, &QWebEnginePage::loadFinished, &watch, [&loadedAt, &sinceChosen] {
            if (loadedAt < 0)
                loadedAt = sinceChosen.elapsed();
        });
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site.url(pagePath(chapter))), Reader::EngineTimeout);
        break;
    }
    case Quiet::AheadChosen:
        m_form->WebBrowser1->Anticipate(m_site.url(pagePath(chapter)));
        QTRY_VERIFY_WITH_TIMEOUT(loadedAhead(chapter), Reader::EngineTimeout);
        choose(chapter);
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site.url(pagePath(chapter))), Reader::EngineTimeout);
        // Not even waiting to show.
        QVERIFY(!delay()->isActive());
        break;
    case Quiet::SlowAheadOutOfSight:
        m_form->WebBrowser1->Anticipate(m_site.url(pagePath(chapter)));
        // All the while the site takes (well past the line's delay).
        QTRY_VERIFY_WITH_TIMEOUT(loadedAhead(chapter), Reader::EngineTimeout);
        QVERIFY(!delay()->isActive());
        break;
    case Quiet::OverAheadBackInSight: {
        m_form->WebBrowser1->Anticipate(m_site.url(pagePath(5)));
        const QPointer<QWebEnginePage> page(pageGiven(5));
        QVERIFY(page);
        QSignalSpy started(page.data(), &QWebEnginePage::loadStarted);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, Reader::EngineTimeout);
        choose(chapter);
        QCOMPARE(view()->page(), page.data());
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site.url(pagePath(chapter))), Reader::EngineTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!line()->isVisible(), Reader::EngineTimeout);
        QCOMPARE(started.count(), 1);
        choose(3);
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site.url(pagePath(3))), Reader::EngineTimeout);
        watch.shown.clear();
        told.clear();
        view()->page()->triggerAction(QWebEnginePage::Back);
        QTRY_COMPARE_WITH_TIMEOUT(view()->page(), page.data(), Reader::EngineTimeout);
        QVERIFY(!delay()->isActive());
        break;
    }
    }
    QCOMPARE(Reader::evaluate(view()->page(), QStringLiteral("1")).toInt(), 1);
    QVERIFY(!line()->isVisible());
    QVERIFY(!busy());
    if (quiet != Quiet::QuickPage) {
        QVERIFY(watch.shown.isEmpty());
        QVERIFY(told.isEmpty());
        return;
    }
    // A page loaded within the delay never showed it; one that took longer
    // (a busy machine) may have, but never before the delay.
    for (const qint64 at : std::as_const(watch.shown))
        QVERIFY2(at >= ShowAfter, QByteArray::number(at).constData());
    if (loadedAt >= 0 && loadedAt < ShowAfter) {
        QVERIFY(watch.shown.isEmpty());
        QVERIFY(told.isEmpty());
    }
}

TALMENO_TEST_MAIN(tst_Progress)
#include "tst_progress.moc"
