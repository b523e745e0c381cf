// Chapters loaded on the reader's intent: the pointer resting on an entry, a
// button or key going down on it, the keyboard focus staying on it. The page
// loads out of sight before the click, runs while the intent stays on the
// entry, and holds still once it has left; the click shows that page without
// asking the site again. A page loaded ahead and not chosen leaves no trace,
// and every page put away is gone once the reader is idle.
// (The size it is laid out at and how its request is marked: tst_loadahead;
// a chapter chosen as the engine starts: tst_enginestart.)

#include "Unit2.h"
#include "guards.h"
#include "pages.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QAccessible>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

namespace {

using Reader::entry;
using Reader::pagePath;

// How the reader shows it is about to choose an entry.
enum class Intent {
    PointerRests, // the pointer comes to rest on the entry
    ButtonDown,   // the primary button goes down on it
    FocusStays,   // Tab moves the keyboard focus onto it, and it stays there
    SpaceDown,    // Space goes down on the focused entry (it clicks as it comes up)
    Enter,        // none: Enter on the entry as soon as it has the focus clicks it at once
};

} // namespace

Q_DECLARE_METATYPE(Intent)

class tst_Intent final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void chosenPageLoadedAheadIsTheOneShown_data();
    void chosenPageLoadedAheadIsTheOneShown();
    void chosenBeforeItsLoadAheadBegins();
    void chosenAsItsLoadAheadEnds();
    void pageLoadedAheadAndNotChosenLeavesNoTrace();
    void intentMovingOnStopsThePageLoadedAhead();
    void doubleClickShowsTheChapterOnce();
    void firstChapterHasAReadyPage();
    void aLongRestAsksOnce();
    void pageLoadedAheadHoldsStillUntilChosen();
    void pageLoadedAheadRunsWhileTheIntentStays_data();
    void pageLoadedAheadRunsWhileTheIntentStays();
    void pagesPutAwayAreGoneOnceIdle();

private:
    void show(Intent intent, int chapter);
    int requestsOf(int chapter) const { return int(m_site->requests().count(pagePath(chapter))); }
    int ticks(int chapter) const { return int(m_site->requests().count(QStringLiteral("/tick%1").arg(chapter))); }
    void serveTicking(int chapter);

    std::unique_ptr<TestSite> m_site;
};

void tst_Intent::init()
{
    // A site of its own for each test, so that a late request of an earlier
    // test's page cannot reach its log.
    QVERIFY((m_site = chapterSite()));
    openWindow(m_site->baseUrl());
}

void tst_Intent::cleanup()
{
    closeWindow();
}

// Chapter n's page asks the site for /tick<n> every 100 ms while it runs.
void tst_Intent::serveTicking(int chapter)
{
    const QByteArray n = QByteArray::number(chapter);
    m_site->setPage(pagePath(chapter), "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Глава " + n
                                           + "</title></head><body><script>setInterval(() => fetch('/tick" + n
                                           + "', {cache: 'no-store'}), 100);</script></body></html>");
}

// Shows intent for chapter n's entry in the given way.
void tst_Intent::show(Intent intent, int chapter)
{
    TButton *button = entry(*m_form, chapter);
    switch (intent) {
    case Intent::PointerRests:
        QVERIFY(Reader::restOn(*m_form, chapter));
        break;
    case Intent::ButtonDown:
        QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
        break;
    case Intent::FocusStays:
    case Intent::SpaceDown:
    case Intent::Enter: {
        TButton *before = entry(*m_form, chapter - 1);
        before->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(before->hasFocus(), Reader::EngineTimeout);
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(button->hasFocus());
        if (intent == Intent::SpaceDown)
            QTest::keyPress(button, Qt::Key_Space);
        else if (intent == Intent::Enter)
            QTest::keyClick(button, Qt::Key_Return);
        break;
    }
    }
}

void tst_Intent::chosenPageLoadedAheadIsTheOneShown_data()
{
    QTest::addColumn<Intent>("intent");
    QTest::addRow("pointer rests") << Intent::PointerRests;
    QTest::addRow("button goes down") << Intent::ButtonDown;
    QTest::addRow("focus stays") << Intent::FocusStays;
    QTest::addRow("Space goes down") << Intent::SpaceDown;
    QTest::addRow("no intent: Enter at once") << Intent::Enter;
}

void tst_Intent::chosenPageLoadedAheadIsTheOneShown()
{
    QFETCH(Intent, intent);
    if (intent == Intent::FocusStays || intent == Intent::SpaceDown || intent == Intent::Enter) {
        if (const char *reason = Reader::keyboardSkipReason(m_form.get()))
            QSKIP(reason);
    }
    const int chapter = 4;
    show(intent, chapter);
    QWebEnginePage *ahead = nullptr;
    if (intent != Intent::Enter) {
        // Asked for before any click, and loaded out of sight.
        QTRY_COMPARE_WITH_TIMEOUT(requestsOf(chapter), 1, Reader::EngineTimeout);
        QTRY_VERIFY_WITH_TIMEOUT((ahead = loadedAhead(chapter)), Reader::EngineTimeout);
        QVERIFY(ahead != view()->page());
        QCOMPARE(ahead->title(), QStringLiteral("Глава 4"));
        QCOMPARE(m_form->TabControl1->TabIndex(), 0);
        if (intent == Intent::ButtonDown)
            QTest::mouseRelease(entry(*m_form, chapter), Qt::LeftButton, {}, entry(*m_form, chapter)->rect().center());
        else if (intent == Intent::SpaceDown)
            QTest::keyRelease(entry(*m_form, chapter), Qt::Key_Space);
        else
            entry(*m_form, chapter)->click();
    }
    // Chosen: that page comes into sight, and the site is not asked again.
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    QVERIFY(entry(*m_form, chapter)->isHidden());
    if (ahead)
        QCOMPARE(view()->page(), ahead);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Глава 4"), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!view()->page()->isLoading(), Reader::EngineTimeout);
    QCOMPARE(requestsOf(chapter), 1);
    // The site was told the page was asked for ahead of its choice, as
    // browsers tell it.
    const QByteArray head = m_site->requestHeads().value(int(m_site->requests().indexOf(pagePath(chapter))));
    QCOMPARE(head.toLower().contains("\r\nsec-purpose: prefetch;prerender\r\n"), intent != Intent::Enter);
    // Its history holds the chapter alone, and it is heard again.
    QCOMPARE(view()->history()->count(), 1);
    QCOMPARE(view()->history()->currentItem().url(), m_site->url(pagePath(chapter)));
    QVERIFY(!view()->page()->isAudioMuted());
}

void tst_Intent::chosenBeforeItsLoadAheadBegins()
{
    // The entry is clicked the moment after its page was given the address,
    // before the engine has begun to load it: that page is the one shown,
    // and the site is asked once, as for a chapter chosen (no Sec-Purpose).
    const int chapter = 4;
    m_form->WebBrowser1->Anticipate(m_site->url(pagePath(chapter)));
    QWebEnginePage *ahead = pageGiven(chapter);
    QVERIFY(ahead);
    entry(*m_form, chapter)->click();
    QCOMPARE(view()->page(), ahead);
    QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site->url(pagePath(chapter))), Reader::EngineTimeout);
    QCOMPARE(requestsOf(chapter), 1);
    QVERIFY(!m_site->lastHead(pagePath(chapter)).contains("sec-purpose"));
    QCOMPARE(view()->history()->count(), 1);
}

void tst_Intent::chosenAsItsLoadAheadEnds()
{
    // The engine ends a load (isLoading() false) a moment before it tells the
    // page's signals. An entry clicked in that moment shows the page loaded
    // ahead, and the site is asked once. The moment is caught by turning the
    // event loop one pass at a time, so each chapter gets a try.
    QTimer wake; // every wait for one event ends in time
    wake.start(10);
    int caught = 0;
    for (int chapter : {3, 4, 5, 6, 7}) {
        m_form->WebBrowser1->Anticipate(m_site->url(pagePath(chapter)));
        QPointer<QWebEnginePage> ahead = pageGiven(chapter);
        QVERIFY(ahead);
        QSignalSpy finished(ahead.data(), &QWebEnginePage::loadFinished);
        const QDeadlineTimer deadline(Reader::EngineTimeout);
        while (ahead && !ahead->isLoading() && finished.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        while (ahead && ahead->isLoading() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QVERIFY(ahead && !deadline.hasExpired());
        const bool between = finished.isEmpty();
        caught += between;
        entry(*m_form, chapter)->click();
        QCOMPARE(view()->page(), ahead.data());
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site->url(pagePath(chapter))), Reader::EngineTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!view()->page()->isLoading(), Reader::EngineTimeout);
        QVERIFY2(requestsOf(chapter) == 1, qPrintable(QStringLiteral("chapter %1 asked %2 times, chosen %3 its load was told ended")
                                                          .arg(chapter).arg(requestsOf(chapter))
                                                          .arg(between ? u"before" : u"after")));
        Reader::pressHeader(*m_form, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!m_form->TabControl1->IsSliding(), Reader::EngineTimeout);
    }
    QVERIFY2(caught > 0, "no click came between the load's end and its signals");
}

void tst_Intent::pageLoadedAheadAndNotChosenLeavesNoTrace()
{
    if (const char *reason = Reader::keyboardSkipReason(m_form.get()))
        QSKIP(reason);
    // A page that wants to be noticed: as it loads, it takes the focus for a
    // field of its own and opens a window.
    m_site->setPage(pagePath(6), "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Глава 6</title></head><body>"
                                 "<input id=\"field\" autofocus>"
                                 "<script>window.open('/opened.html'); document.getElementById('field').focus();"
                                 "window.focus(); document.title = 'tried';</script></body></html>");
    show(Intent::FocusStays, 6);
    QPointer<QWebEnginePage> ahead;
    QTRY_VERIFY_WITH_TIMEOUT((ahead = pageGiven(6)) && ahead->title() == QStringLiteral("tried"), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!ahead->isLoading(), Reader::EngineTimeout);

    // Silent, the focus still on the entry, no window of its own, and out
    // of reach of assistive technology: the window's accessible children
    // hold no view but the one in sight.
    QVERIFY(ahead->isAudioMuted());
    QVERIFY(entry(*m_form, 6)->hasFocus());
    QVERIFY2(strayWindows(m_form.get()).isEmpty(), qPrintable(strayWindows(m_form.get()).join(u", ")));
    QVERIFY(!m_site->requests().contains(QStringLiteral("/opened.html")));
    QAccessibleInterface *frame = QAccessible::queryAccessibleInterface(m_form.get());
    QVERIFY(frame);
    for (int i = 0; i < frame->childCount(); ++i) {
        QAccessibleInterface *child = frame->child(i);
        QVERIFY(child);
        QVERIFY2(!qobject_cast<QWebEngineView *>(child->object()), qPrintable(child->text(QAccessible::Name)));
    }

    // Another chapter is chosen: the one loaded ahead is not in its history,
    // and is gone once the reader has tidied up.
    entry(*m_form, 2)->click();
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Глава 2"), Reader::EngineTimeout);
    QCOMPARE(view()->history()->count(), 1);
    QCOMPARE(view()->history()->currentItem().url(), m_site->url(pagePath(2)));
    QVERIFY(view()->page() != ahead);
    QTRY_VERIFY_WITH_TIMEOUT(!ahead, Reader::EngineTimeout);
    QCOMPARE(requestsOf(6), 1);
}

void tst_Intent::intentMovingOnStopsThePageLoadedAhead()
{
    // Chapter 3 takes seconds to come; the pointer moves on to chapter 5
    // before it has.
    m_site->setFault(pagePath(3), TestSite::Fault::Slow);
    QVERIFY(Reader::restOn(*m_form, 3));
    QTRY_COMPARE_WITH_TIMEOUT(requestsOf(3), 1, Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(pageGiven(3) && pageGiven(3)->isLoading(), Reader::EngineTimeout);
    QVERIFY(Reader::restOn(*m_form, 5));
    QTRY_COMPARE_WITH_TIMEOUT(requestsOf(5), 1, Reader::EngineTimeout);
    // One page loaded ahead at a time: chapter 3's is no longer on its way.
    QTRY_VERIFY_WITH_TIMEOUT(!pageGiven(3), Reader::EngineTimeout);
    entry(*m_form, 5)->click();
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Глава 5"), Reader::EngineTimeout);
    QCOMPARE(requestsOf(5), 1);
    QCOMPARE(view()->history()->count(), 1);
    QVERIFY(!pageGiven(3));
}

void tst_Intent::doubleClickShowsTheChapterOnce()
{
    // A double click on an entry: the second click reaches it as it slides
    // away, and assigns its address again.
    TTabControl *tabs = m_form->TabControl1;
    auto *timeline = tabs->findChild<QVariantAnimation *>();
    QVERIFY(timeline);
    QSignalSpy tabChanged(tabs, &TTabControl::TabIndexChanged);
    TButton *button = entry(*m_form, 9);
    QVERIFY(Reader::restOn(*m_form, 9));
    QTRY_VERIFY_WITH_TIMEOUT(pageGiven(9), Reader::EngineTimeout);
    QWebEnginePage *first = pageGiven(9);
    QWebEnginePage *shownAtSecond = nullptr;
    bool secondDone = false;
    connect(timeline, &QVariantAnimation::valueChanged, this, [&] {
        if (secondDone || timeline->currentTime() < 100)
            return;
        secondDone = true;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        shownAtSecond = view()->page();
    });
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    timeline->disconnect(this);
    QVERIFY(secondDone);
    QCOMPARE(tabChanged.count(), 1);
    QCOMPARE(tabs->TabIndex(), 1);
    QVERIFY(button->isHidden());
    // The page loading the chapter was loaded again in place.
    QCOMPARE(shownAtSecond, first);
    QCOMPARE(view()->page(), first);
    QTRY_COMPARE_WITH_TIMEOUT(requestsOf(9), 2, Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Глава 9"), Reader::EngineTimeout);
    // The chapter once in its history, however the two loads met.
    QTRY_VERIFY_WITH_TIMEOUT(!view()->page()->isLoading(), Reader::EngineTimeout);
    QCOMPARE(view()->history()->count(), 1);
}

void tst_Intent::firstChapterHasAReadyPage()
{
    // Before any chapter, a page waits ready out of sight with its renderer
    // started; the first chapter is loaded into it.
    QWebEnginePage *ready = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((ready = Reader::pageOutOfSight(*m_form)), Reader::EngineTimeout);
    QVERIFY(m_site->requests().isEmpty());
    entry(*m_form, 1)->click();
    QCOMPARE(view()->page(), ready);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Глава 1"), Reader::EngineTimeout);
    QCOMPARE(requestsOf(1), 1);
    QCOMPARE(view()->history()->count(), 1);
}

void tst_Intent::aLongRestAsksOnce()
{
    // The pointer rests on an entry longer than a page loaded ahead is kept,
    // moving a pixel now and then as a resting hand does: the page is asked
    // for once.
    m_form->WebBrowser1->setAheadLifetime(300);
    QVERIFY(Reader::restOn(*m_form, 8));
    QPointer<QWebEnginePage> ahead;
    QTRY_VERIFY_WITH_TIMEOUT((ahead = loadedAhead(8)), Reader::EngineTimeout);
    TButton *button = entry(*m_form, 8);
    const QPoint centre = button->rect().center();
    // The hand's moves go on past the page's lifetime, and past a rest's
    // length after it.
    bool released = false;
    int movesAfter = 0;
    for (int i = 0; movesAfter < 8; ++i) {
        QTest::mouseMove(button, centre + QPoint(i % 2, 0));
        QTest::qWait(TButton::RestDelay / 2);
        released = released || !ahead;
        if (released)
            ++movesAfter;
        QVERIFY2(i < 1000, "the page loaded ahead was kept past its lifetime");
    }
    QCOMPARE(requestsOf(8), 1);
}

void tst_Intent::pageLoadedAheadHoldsStillUntilChosen()
{
    // Chapters 1 and 6 ask the site for something every 100 ms. Chapter 1,
    // opened and left behind its tab, goes on asking (a hidden page's timers
    // slow down but run); chapter 6, glanced at (the pointer rests on its
    // entry and goes) and loaded ahead, asks nothing once its load has ended,
    // until it is chosen.
    serveTicking(1);
    serveTicking(6);
    choose(1);
    QTRY_VERIFY_WITH_TIMEOUT(ticks(1) >= 2, Reader::EngineTimeout);
    Reader::pressHeader(*m_form, 0);
    QVERIFY(Reader::restOn(*m_form, 6));
    QTRY_COMPARE_WITH_TIMEOUT(requestsOf(6), 1, Reader::EngineTimeout);
    QVERIFY(Reader::moveOff(*m_form));
    QWebEnginePage *ahead = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((ahead = loadedAhead(6)), Reader::EngineTimeout);
    QSignalSpy loaded(ahead, &QWebEnginePage::loadFinished);
    // Held still a moment after its load, once the engine has its answer.
    // Its renderer is told a moment after the page says so, and a request
    // already on its way may still come: the count starts two ticks later.
    QTRY_COMPARE_WITH_TIMEOUT(ahead->lifecycleState(), QWebEnginePage::LifecycleState::Frozen, Reader::EngineTimeout);
    // Chapter 1's timer, slowed behind its tab, is the clock.
    int clock = ticks(1);
    QTRY_VERIFY_WITH_TIMEOUT(ticks(1) >= clock + 2, Reader::EngineTimeout);
    const int stillAt = ticks(6);
    clock = ticks(1);
    QTRY_VERIFY_WITH_TIMEOUT(ticks(1) >= clock + 3, Reader::EngineTimeout);
    QCOMPARE(ticks(6), stillAt);
    // Chosen, it runs as any page.
    entry(*m_form, 6)->click();
    QCOMPARE(view()->page(), ahead);
    QTRY_VERIFY_WITH_TIMEOUT(ticks(6) >= stillAt + 2, Reader::EngineTimeout);
    QCOMPARE(requestsOf(6), 1);
    QCOMPARE(loaded.count(), 0);
}

void tst_Intent::pageLoadedAheadRunsWhileTheIntentStays_data()
{
    QTest::addColumn<Intent>("intent");
    QTest::addRow("pointer rests, then goes") << Intent::PointerRests;
    QTest::addRow("focus stays, then moves on") << Intent::FocusStays;
}

void tst_Intent::pageLoadedAheadRunsWhileTheIntentStays()
{
    // While the pointer or the focus that told the intent stays on the entry,
    // a click is likely: the page loaded ahead runs as a page in sight would,
    // and holds still only once that has left the entry.
    QFETCH(Intent, intent);
    if (intent == Intent::FocusStays) {
        if (const char *reason = Reader::keyboardSkipReason(m_form.get()))
            QSKIP(reason);
    }
    serveTicking(6);
    QVERIFY(Reader::moveOff(*m_form));
    show(intent, 6);
    QWebEnginePage *ahead = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((ahead = loadedAhead(6)), Reader::EngineTimeout);
    const int loadedAt = ticks(6);
    QTRY_VERIFY_WITH_TIMEOUT(ticks(6) >= loadedAt + 3, Reader::EngineTimeout);
    QCOMPARE(ahead->lifecycleState(), QWebEnginePage::LifecycleState::Active);
    // The intent leaves: the pointer goes off the entries, or the focus to
    // the entry before (not by Tab, which would tell an intent of its own).
    if (intent == Intent::PointerRests)
        QVERIFY(Reader::moveOff(*m_form));
    else
        entry(*m_form, 5)->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE_WITH_TIMEOUT(ahead->lifecycleState(), QWebEnginePage::LifecycleState::Frozen, Reader::EngineTimeout);
    // It comes back (the button goes down on the entry): the page runs again,
    // and is the one shown, asked for once.
    const int stillAt = ticks(6);
    TButton *button = entry(*m_form, 6);
    QTest::mousePress(button, Qt::LeftButton, {}, button->rect().center());
    QCOMPARE(ahead->lifecycleState(), QWebEnginePage::LifecycleState::Active);
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
    QCOMPARE(view()->page(), ahead);
    QTRY_VERIFY_WITH_TIMEOUT(ticks(6) >= stillAt + 2, Reader::EngineTimeout);
    QCOMPARE(requestsOf(6), 1);
}

void tst_Intent::pagesPutAwayAreGoneOnceIdle()
{
    // The pointer rests on one entry after another, each page loaded ahead
    // before it moves on, and a chapter is chosen in between.
    QList<QPointer<QWebEnginePage>> made;
    const auto collect = [this, &made] {
        const auto pages = m_form->WebBrowser1->findChildren<QWebEnginePage *>();
        for (QWebEnginePage *page : pages) {
            if (!made.contains(page))
                made.append(page);
        }
    };
    for (int chapter : {2, 3, 4, 5, 6}) {
        QVERIFY(Reader::restOn(*m_form, chapter));
        QTRY_VERIFY_WITH_TIMEOUT(loadedAhead(chapter), Reader::EngineTimeout);
        collect();
        if (chapter == 4) {
            choose(4);
            QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Глава 4"), Reader::EngineTimeout);
            Reader::pressHeader(*m_form, 0);
        }
    }
    QTest::mouseMove(m_form.get(), QPoint(0, 0));
    // Idle: the page in sight (chapter 4) and the ready page (chapter 6,
    // loaded ahead) are left; every other page made is gone.
    const auto left = [&made] {
        return int(std::count_if(made.cbegin(), made.cend(), [](const QPointer<QWebEnginePage> &p) { return !p.isNull(); }));
    };
    QTRY_COMPARE_WITH_TIMEOUT(left(), 2, Reader::EngineTimeout);
    QVERIFY(made.contains(view()->page()));
    QVERIFY(pageGiven(6));
    for (int chapter : {2, 3, 5})
        QVERIFY(!pageGiven(chapter));
    QCOMPARE(requestsOf(4), 1);
}

TALMENO_TEST_MAIN(tst_Intent)
#include "tst_intent.moc"
