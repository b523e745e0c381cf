// The slide from the table of contents to the chapter view: both contents
// move together on the slide's own clock, and the window survives whatever
// happens while a slide runs (a second entry, a header pressed, the window
// closed or destroyed).

#include "Unit2.h"
#include "guards.h"
#include "pages.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>
#include <QWebEngineView>

#include <functional>
#include <memory>

namespace {

using Reader::entry;
using Reader::pagePath;
using Reader::pressHeader;

// Points of a slide, on its own clock (the tab control's timeline): a test
// acts there whatever the machine's pace. An action for a point is run from
// the event loop at the next turn after the frame drawn at that point (as a
// user's input comes between two frames), but at the last frame, where the
// slide ends in the same turn: there it is run as the frame is drawn (also
// when a stalled machine has let no frame through between the point and the end).
enum class SlidePoint {
    Start,     // the first frame
    Third,     // the first frame at a third of the slide or later
    Middle,    // the first frame at half of the slide or later
    LastFrame, // the frame at the slide's end, before the slide is over
    Over,      // once the slide is over
};

void atSlidePoint(TTabControl *tabs, SlidePoint point, QObject *context, const std::function<void()> &action)
{
    auto *timeline = tabs->findChild<QVariantAnimation *>();
    QVERIFY(timeline);
    const auto once = std::make_shared<QMetaObject::Connection>();
    if (point == SlidePoint::Over) {
        *once = QObject::connect(timeline, &QVariantAnimation::finished, context, [once, context, action] {
            QObject::disconnect(*once);
            QTimer::singleShot(0, context, action);
        });
        return;
    }
    const int at = point == SlidePoint::Start ? 0
                   : point == SlidePoint::Third ? TTabControl::SlideDuration / 3
                   : point == SlidePoint::Middle ? TTabControl::SlideDuration / 2
                                                 : TTabControl::SlideDuration;
    *once = QObject::connect(timeline, &QVariantAnimation::valueChanged, context, [=] {
        if (timeline->currentTime() < at)
            return;
        QObject::disconnect(*once);
        if (timeline->currentTime() >= TTabControl::SlideDuration)
            action();
        else
            QTimer::singleShot(0, context, action);
    });
}

} // namespace

Q_DECLARE_METATYPE(SlidePoint)

class tst_Slide final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void slideMovesBothContentsTogether();
    void nextFromTheLastTabDoesNothing();
    void secondEntryDuringASlide();
    void headerPressDuringASlide_data();
    void headerPressDuringASlide();
    void closingDuringASlideEndsCleanly_data();
    void closingDuringASlideEndsCleanly();

private:
    std::unique_ptr<TestSite> m_site;
};

void tst_Slide::init()
{
    QVERIFY((m_site = chapterSite()));
    // A slide does not wait for the engine, nor do the tests.
    openWindow(m_site->baseUrl(), Wait::WindowShown);
}

void tst_Slide::cleanup()
{
    closeWindow();
}

void tst_Slide::slideMovesBothContentsTogether()
{
    TTabControl *tabs = m_form->TabControl1;
    // The slide's own clock: positions are checked against the time the
    // animation says it is at, so that a busy machine (late frames, missed
    // samples) cannot make a correct slide look wrong.
    auto *timeline = tabs->findChild<QVariantAnimation *>();
    QVERIFY(timeline);
    struct Frame
    {
        int time; // ms into the slide
        int out;  // x of the outgoing content
        int in;   // x of the incoming content
    };
    QList<Frame> frames;
    int lastTime = -1;
    connect(timeline, &QVariantAnimation::valueChanged, this, [&] {
        if (tabs->IsSliding())
            frames.append({timeline->currentTime(), m_form->TabItem1->x(), m_form->TabItem2->x()});
    });
    connect(timeline, &QVariantAnimation::finished, this, [&] { lastTime = timeline->currentTime(); });
    QElapsedTimer clock;
    clock.start();
    entry(*m_form, 6)->click();
    const qint64 took = clock.elapsed();
    timeline->disconnect(this);

    // It lasts its 300 ms on its own clock, and the call waits for its end.
    QCOMPARE(lastTime, TTabControl::SlideDuration);
    QVERIFY2(took >= TTabControl::SlideDuration - 20, qPrintable(QString::number(took)));
    // However few frames a busy machine lets through, the last one is drawn
    // at the end, with the incoming content in place.
    QVERIFY(!frames.isEmpty());
    QCOMPARE(frames.last().time, TTabControl::SlideDuration);
    QCOMPARE(frames.last().in, 0);
    int lastOut = 1;
    for (const Frame &f : std::as_const(frames)) {
        const QByteArray at = "at " + QByteArray::number(f.time) + " ms";
        // Side by side: the incoming content starts where the outgoing one ends.
        QVERIFY2(f.in - f.out == 320, at.constData());
        // Linear: the offset is the elapsed share of the width, to the pixel.
        QVERIFY2(f.out == -qRound(320.0 * f.time / TTabControl::SlideDuration), at.constData());
        QVERIFY2(f.out <= lastOut && f.out >= -320, at.constData());
        lastOut = f.out;
    }
    QVERIFY(m_form->TabItem2->isVisible());
    QCOMPARE(m_form->TabItem2->pos(), QPoint(0, 28));
    QVERIFY(!m_form->TabItem1->isVisible());
}

void tst_Slide::nextFromTheLastTabDoesNothing()
{
    m_form->TabControl1->setTabIndex(1);
    QSignalSpy tabChanged(m_form->TabControl1, &TTabControl::TabIndexChanged);
    m_form->TabControl1->Next(Controls::TTabTransition::Slide, Controls::TTabTransitionDirection::Normal);
    QVERIFY(!m_form->TabControl1->IsSliding());
    QCOMPARE(tabChanged.count(), 0);
    QCOMPARE(m_form->TabItem2->pos(), QPoint(0, 28));
    // A handler run from there still loads its page and takes its entry out.
    entry(*m_form, 10)->click();
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    QVERIFY(entry(*m_form, 10)->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(m_site->requests().contains(pagePath(10)), Reader::EngineTimeout);
}

void tst_Slide::secondEntryDuringASlide()
{
    QSignalSpy tabChanged(m_form->TabControl1, &TTabControl::TabIndexChanged);
    bool secondWasSliding = false;
    bool stillSlidingAfterIt = false;
    atSlidePoint(m_form->TabControl1, SlidePoint::Third, entry(*m_form, 8), [&] {
        secondWasSliding = m_form->TabControl1->IsSliding();
        entry(*m_form, 8)->click(); // returns at once: no second slide
        stillSlidingAfterIt = m_form->TabControl1->IsSliding();
    });
    entry(*m_form, 2)->click();
    QVERIFY(secondWasSliding);
    QVERIFY(stillSlidingAfterIt);
    QCOMPARE(tabChanged.count(), 1);
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    QVERIFY(entry(*m_form, 2)->isHidden());
    QVERIFY(entry(*m_form, 8)->isHidden());
    // The second page replaces the first.
    QCOMPARE(m_form->WebBrowser1->URL(), m_site->url(pagePath(8)));
    QTRY_COMPARE_WITH_TIMEOUT(Reader::shownUrl(*m_form), m_site->url(pagePath(8)), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_site->requests().contains(pagePath(8)), Reader::EngineTimeout);
}

void tst_Slide::headerPressDuringASlide_data()
{
    QTest::addColumn<int>("header");
    QTest::addRow("back to the table") << 0;
    QTest::addRow("on to the chapter view") << 1;
}

void tst_Slide::headerPressDuringASlide()
{
    QFETCH(int, header);
    bool pressedWhileSliding = false;
    bool slidingAfterThePress = true;
    int tabAfterThePress = -1;
    atSlidePoint(m_form->TabControl1, SlidePoint::Middle, this, [&] {
        pressedWhileSliding = m_form->TabControl1->IsSliding();
        pressHeader(*m_form, header);
        slidingAfterThePress = m_form->TabControl1->IsSliding();
        tabAfterThePress = m_form->TabControl1->TabIndex();
    });
    entry(*m_form, 5)->click();
    QVERIFY(pressedWhileSliding);
    // The press wins at once: the slide is over and the pressed tab shows.
    QVERIFY(!slidingAfterThePress);
    QCOMPARE(tabAfterThePress, header);
    QCOMPARE(m_form->TabControl1->TabIndex(), header);
    QVERIFY(entry(*m_form, 5)->isHidden());
    QCOMPARE(m_form->TabControl1->ActiveTab()->pos(), QPoint(0, 28));
    QVERIFY(m_form->TabControl1->ActiveTab()->isVisible());
    QVERIFY(!m_form->TabControl1->Tabs(1 - header)->isVisible());
    // The column closes up once the layout has run.
    if (header == 0)
        QTRY_COMPARE(Reader::column(*m_form), (QList<int>{1, 2, 3, 4, 6, 7, 8, 9, 10, 11}));
}

void tst_Slide::closingDuringASlideEndsCleanly_data()
{
    QTest::addColumn<SlidePoint>("when");
    QTest::addColumn<bool>("destroy");
    QTest::addColumn<bool>("byWindowSystem");
    QTest::addRow("close at the start") << SlidePoint::Start << false << false;
    QTest::addRow("close in the middle") << SlidePoint::Middle << false << false;
    QTest::addRow("close at the end") << SlidePoint::LastFrame << false << false;
    QTest::addRow("close right after") << SlidePoint::Over << false << false;
    QTest::addRow("window system closes it in the middle") << SlidePoint::Middle << false << true;
    QTest::addRow("destroyed in the middle") << SlidePoint::Middle << true << false;
}

void tst_Slide::closingDuringASlideEndsCleanly()
{
    QFETCH(SlidePoint, when);
    QFETCH(bool, destroy);
    QFETCH(bool, byWindowSystem);
    QPointer<TTabControl> tabs = m_form->TabControl1;
    // The application loop opens a chapter, and the window goes during its
    // slide. A closed window ends the loop with 0 by itself; once a destroyed
    // window's handler has returned, the loop is ended here with 0. A hang is
    // ended by the watchdog with another status.
    bool handlerReturned = false;
    bool formThereWhenDue = false;
    bool slidingWhenDue = false;
    QTimer::singleShot(0, qApp, [this, &handlerReturned] {
        entry(*m_form, 3)->click();
        handlerReturned = true;
        if (!m_form)
            QCoreApplication::exit(0);
    });
    atSlidePoint(tabs, when, this, [this, destroy, byWindowSystem, &formThereWhenDue, &slidingWhenDue, &handlerReturned] {
        formThereWhenDue = bool(m_form);
        if (!m_form)
            return;
        slidingWhenDue = m_form->TabControl1->IsSliding();
        if (byWindowSystem) {
            // The window system's close request (X11's WM_DELETE_WINDOW,
            // Wayland's xdg_toplevel close) reaches Qt as a close event on
            // the window, delivered as QWindow::close() delivers it.
            m_form->windowHandle()->close();
            return;
        }
        if (!destroy) {
            m_form->close();
            return;
        }
        m_form.reset();
        if (handlerReturned)
            QCoreApplication::exit(0);
    });
    const Watchdog watchdog(Reader::EngineTimeout);
    const int status = QApplication::exec();
    QCOMPARE(status, 0);
    QVERIFY(formThereWhenDue);
    // The window went at the point of the slide the row names.
    QCOMPARE(slidingWhenDue, when != SlidePoint::Over);
    QVERIFY(handlerReturned);
    if (destroy) {
        QVERIFY(!tabs);
    } else {
        QVERIFY(tabs);
        QVERIFY(!m_form->isVisible());
        // The handler ran to its end.
        QVERIFY(!tabs->IsSliding());
        QVERIFY(entry(*m_form, 3)->isHidden());
    }
}

TALMENO_TEST_MAIN(tst_Slide)
#include "tst_slide.moc"
