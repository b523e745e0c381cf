// Chapters loaded on the reader's intent: the pointer resting on an entry, a
// button or key going down on it, the keyboard focus staying on it. The page
// loads out of sight before the click, runs while the intent stays on the
// entry, and holds still once it has left; the click shows that page without
// asking the site again. Only that one request says it is made
// ahead. A page loaded ahead and not chosen leaves no trace, and every page
// put away is gone once the reader is idle.

#include "Unit2.h"
#include "guards.h"
#include "pages.h"
#include "reader.h"
#include "testmain.h"
#include "testsite.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QSize>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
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

class tst_Intent final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // First: the engine starts once per process.
    void chapterChosenBeforeTheEngineIsUp();

    void chosenPageLoadedAheadIsTheOneShown_data();
    void chosenPageLoadedAheadIsTheOneShown();
    void chosenBeforeItsLoadAheadBegins();
    void pageLoadedAheadAndNotChosenLeavesNoTrace();
    void intentMovingOnStopsThePageLoadedAhead();
    void doubleClickShowsTheChapterOnce();
    void firstChapterHasAReadyPage();
    void pageLoadedAheadHasTheSizeItIsSeenAt_data();
    void pageLoadedAheadHasTheSizeItIsSeenAt();
    void onlyTheLoadAheadIsMarked_data();
    void onlyTheLoadAheadIsMarked();
    void aLongRestAsksOnce();
    void pageLoadedAheadHoldsStillUntilChosen();
    void pageLoadedAheadRunsWhileTheIntentStays_data();
    void pageLoadedAheadRunsWhileTheIntentStays();
    void pagesPutAwayAreGoneOnceIdle();

private:
    QWebEngineView *view() const { return m_form->WebBrowser1->View(); }
    void show(Intent intent, int chapter);
    QWebEnginePage *pageGiven(int chapter) const;
    QWebEnginePage *loadedAhead(int chapter) const;
    int requestsOf(int chapter) const { return int(m_site->requests().count(pagePath(chapter))); }
    QByteArray lastHeadOf(int chapter) const;
    void choose(int chapter);
    void moveOff();
    int ticks(int chapter) const { return int(m_site->requests().count(QStringLiteral("/tick%1").arg(chapter))); }
    void serveTicking(int chapter);

    std::unique_ptr<TestSite> m_site;
    std::unique_ptr<TForm2> m_form;
    std::unique_ptr<StrayWindowWatch> m_strays;
};

void tst_Intent::init()
{
    m_site = std::make_unique<TestSite>();
    m_site->addChapters();
    QVERIFY(m_site->start());
    m_form = std::make_unique<TForm2>(m_site->baseUrl());
    m_strays = std::make_unique<StrayWindowWatch>(m_form.get());
    QVERIFY(Reader::showActive(m_form.get()));
    // Nothing is loaded ahead before the engine is up.
    if (qstrcmp(QTest::currentTestFunction(), "chapterChosenBeforeTheEngineIsUp") != 0)
        QTRY_VERIFY_WITH_TIMEOUT(view(), Reader::EngineTimeout);
}

void tst_Intent::cleanup()
{
    if (m_strays)
        QVERIFY2(m_strays->seen().isEmpty(), qPrintable(m_strays->seen().join(u", ")));
    m_strays.reset();
    m_form.reset();
    m_site.reset();
}

// The page of the chapter view's that was given chapter n's address: the
// one in sight, or one out of sight (loaded ahead).
QWebEnginePage *tst_Intent::pageGiven(int chapter) const
{
    const QUrl url = m_site->url(pagePath(chapter));
    const auto pages = m_form->WebBrowser1->findChildren<QWebEnginePage *>();
    for (QWebEnginePage *page : pages) {
        if (page->requestedUrl() == url || page->url() == url)
            return page;
    }
    return nullptr;
}

// The page given chapter n's address once it has loaded it (or the engine's
// error page for it), or null. The page says it is loading only a moment
// after it was given the address: not loading is not enough.
QWebEnginePage *tst_Intent::loadedAhead(int chapter) const
{
    QWebEnginePage *page = pageGiven(chapter);
    return page && page->url() == m_site->url(pagePath(chapter)) && !page->isLoading() ? page : nullptr;
}

// The request head of the last request for chapter n's page, in lower case.
QByteArray tst_Intent::lastHeadOf(int chapter) const
{
    const int at = int(m_site->requests().lastIndexOf(pagePath(chapter)));
    return at < 0 ? QByteArray() : m_site->requestHeads().value(at).toLower();
}

// Clicks chapter n's entry; returns once the slide is over.
void tst_Intent::choose(int chapter)
{
    if (m_form->TabControl1->TabIndex() != 0)
        Reader::pressHeader(*m_form, 0);
    entry(*m_form, chapter)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->TabControl1->IsSliding(), Reader::EngineTimeout);
}

// Moves the pointer off the entries, to the header row right of the headers.
void tst_Intent::moveOff()
{
    QTest::mouseMove(m_form.get(), QPoint(m_form->width() - 4, 4));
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
        Reader::restOn(*m_form, chapter);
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
    QVERIFY(!lastHeadOf(chapter).contains("sec-purpose"));
    QCOMPARE(view()->history()->count(), 1);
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
    Reader::restOn(*m_form, 3);
    QTRY_COMPARE_WITH_TIMEOUT(requestsOf(3), 1, Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(pageGiven(3) && pageGiven(3)->isLoading(), Reader::EngineTimeout);
    Reader::restOn(*m_form, 5);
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
    Reader::restOn(*m_form, 9);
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

void tst_Intent::chapterChosenBeforeTheEngineIsUp()
{
    // Chosen the moment the window is there, as the engine is starting: the
    // slide comes at once, and the chapter, once the engine is up, with the
    // keyboard focus in it as for any chapter.
    if (const char *reason = Reader::keyboardSkipReason(m_form.get()))
        QSKIP(reason);
    // The engine starts once per process: this runs first in a process of its
    // own (ctest's tst_intent_engine_start), named on the command line.
    if (!QCoreApplication::arguments().contains(QLatin1String(QTest::currentTestFunction())))
        QSKIP("runs in a process of its own (tst_intent_engine_start)");
    QVERIFY2(!view(), "the engine was up before the click");
    Reader::openChapter(*m_form, 3);
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    QVERIFY(entry(*m_form, 3)->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(view(), Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Глава 3"), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(view()->focusProxy() && view()->focusProxy()->hasFocus(), Reader::EngineTimeout);
    QCOMPARE(requestsOf(3), 1);
}

void tst_Intent::pageLoadedAheadHasTheSizeItIsSeenAt_data()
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

void tst_Intent::pageLoadedAheadHasTheSizeItIsSeenAt()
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
    const auto zoom = [this, zoomSteps] {
        QWidget *page = view()->focusProxy();
        const QPoint at = page->rect().center();
        QWheelEvent wheel(at, page->mapToGlobal(at), QPoint(), QPoint(0, 120 * zoomSteps), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(page, &wheel);
    };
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
    // (The intent is told straight to the view, and taken away at once: the
    // rows are about the layout.)
    m_form->WebBrowser1->Anticipate(m_site->url(pagePath(chapter)));
    m_form->WebBrowser1->HoldStill(m_site->url(pagePath(chapter)));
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

namespace {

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

void tst_Intent::onlyTheLoadAheadIsMarked_data()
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

void tst_Intent::onlyTheLoadAheadIsMarked()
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
    QVERIFY(lastHeadOf(chapter).contains("\r\nsec-purpose: prefetch;prerender\r\n"));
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
    const QByteArray head = lastHeadOf(chapter);
    QCOMPARE(head.contains("\r\nsec-purpose: prefetch;prerender\r\n"), purpose);
    QCOMPARE(head.contains("\r\ncache-control: no-cache\r\n"), noCache);
    QVERIFY(!head.contains("sec-purpose") || purpose);
}

void tst_Intent::aLongRestAsksOnce()
{
    // The pointer rests on an entry longer than a page loaded ahead is kept,
    // moving a pixel now and then as a resting hand does: the page is asked
    // for once.
    m_form->WebBrowser1->setAheadLifetime(300);
    Reader::restOn(*m_form, 8);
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
    Reader::restOn(*m_form, 6);
    QTRY_COMPARE_WITH_TIMEOUT(requestsOf(6), 1, Reader::EngineTimeout);
    moveOff();
    QWebEnginePage *ahead = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((ahead = loadedAhead(6)), Reader::EngineTimeout);
    QSignalSpy loaded(ahead, &QWebEnginePage::loadFinished);
    // Held still a moment after its load, once the engine has its answer.
    QTRY_COMPARE_WITH_TIMEOUT(ahead->lifecycleState(), QWebEnginePage::LifecycleState::Frozen, Reader::EngineTimeout);
    const int stillAt = ticks(6);
    // Chapter 1's timer, slowed behind its tab, is the clock.
    const int clock = ticks(1);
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
    moveOff();
    show(intent, 6);
    QWebEnginePage *ahead = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((ahead = loadedAhead(6)), Reader::EngineTimeout);
    const int loadedAt = ticks(6);
    QTRY_VERIFY_WITH_TIMEOUT(ticks(6) >= loadedAt + 3, Reader::EngineTimeout);
    QCOMPARE(ahead->lifecycleState(), QWebEnginePage::LifecycleState::Active);
    // The intent leaves: the pointer goes off the entries, or the focus to
    // the entry before (not by Tab, which would tell an intent of its own).
    if (intent == Intent::PointerRests)
        moveOff();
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
        Reader::restOn(*m_form, chapter);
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
