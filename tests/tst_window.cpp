// The reader's window and its table of contents: what it looks like at start,
// how the column of entries lays itself out, and how the window ends.

#include "Unit2.h"
#include "guards.h"
#include "reader.h"
#include "testmain.h"
#include "testsite.h"

#include <QApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

using Reader::entry;
using Reader::textLines;

// Indexed by chapter number minus one, so Captions[0] belongs to chapter 1. Qt Test rows run up to
// Catalogue::ChapterCount, so a new chapter needs its caption here, in the same place in the
// order, or the lookup reads past the end.
const char *const Captions[] = {
    "Об авторе",
    "Краткая история",
    "Классификация съемки рельефа дна",
    "Способы выполнения съемки рельефа дна",
    "Масштабы съемки рельефа дна",
    "Подготовка к съемке рельефа дна",
    "Создание плановой и высотной основ съемки рельефа дна",
    "Выполнение съемки рельефа дна",
    "Измерение глубин",
    "Документирование во время выполнения съемки рельефа дна",
    "Обработка материалов съемки рельефа дна",
};

} // namespace

// Every test function, and every data row of one, gets its own freshly built and shown window:
// init() makes it and cleanup() destroys it. Tests can therefore hide entries, delete tabs or
// close the window without affecting the next one. The site is the one thing shared by the whole
// run.
class tst_Window final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name: initTestCase() runs once, init() and cleanup() run around
    // each row, and a slot ending in _data supplies the rows for the slot it is named after.
    // Renaming one of a pair breaks the link.
    void initTestCase();
    void init();
    void cleanup();

    void startsOnTableOfContents();
    void windowAttributes();
    void entriesInChapterOrder_data();
    void entriesInChapterOrder();
    void longCaptionsWrapInsideTheButton_data();
    void longCaptionsWrapInsideTheButton();
    void hiddenEntriesTakeNoRoom_data();
    void hiddenEntriesTakeNoRoom();
    void resizingFollowsTheWindow_data();
    void resizingFollowsTheWindow();
    void keyboardOrderFollowsChapters();
    void keysClickTheFocusedEntry_data();
    void keysClickTheFocusedEntry();
    void headerPressSwitchesTabs();
    void showingAgainSelectsTableOfContents();
    void aTabDestroyedAloneLeavesTheControl_data();
    void aTabDestroyedAloneLeavesTheControl();
    void closingEndsTheEventLoop_data();
    void closingEndsTheEventLoop();

private:
    // Declared before m_form so that it is destroyed after it: members go in reverse order, and
    // the window was built with this site's address.
    TestSite m_site;
    std::unique_ptr<TForm2> m_form;
};

void tst_Window::initTestCase()
{
    // A failure here makes Qt Test skip all the test functions, so none runs without a site.
    QVERIFY(m_site.start());
}

void tst_Window::init()
{
    // Cleared before the window is built, not after, so that a request made during construction or
    // showing would still be in the list that startsOnTableOfContents() expects to be empty.
    m_site.clearRequests();
    m_form = std::make_unique<TForm2>(m_site.baseUrl());
    QVERIFY(Reader::showActive(m_form.get()));
}

void tst_Window::cleanup()
{
    // Runs after a failed test too, so the old window is gone before the next init() builds
    // another.
    m_form.reset();
}

void tst_Window::startsOnTableOfContents()
{
    QCOMPARE(m_form->TabControl1->TabIndex(), 0);
    QCOMPARE(m_form->TabControl1->ActiveTab(), m_form->TabItem1);
    QVERIFY(m_form->TabItem1->isVisible());
    QVERIFY(!m_form->TabItem2->isVisible());
    for (int n = 1; n <= Catalogue::ChapterCount; ++n)
        QVERIFY2(entry(*m_form, n)->isVisible(), qPrintable(QString::number(n)));
    // The view stays empty until a chapter is opened: nothing was fetched.
    QVERIFY(m_form->WebBrowser1->URL().isEmpty());
    QVERIFY(m_site.requests().isEmpty());
}

void tst_Window::windowAttributes()
{
    const TForm2 &form = *m_form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Talmeno"));
    QCOMPARE(form.size(), QSize(320, 480));
    QVERIFY(form.isWindow());
    QCOMPARE(form.windowState(), Qt::WindowNoState);
    QVERIFY(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    // These are Qt's values for no limit at all, which resizingFollowsTheWindow() relies on when
    // it shrinks the window to 40 by 30.
    QCOMPARE(form.minimumSize(), QSize(0, 0));
    QCOMPARE(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    QCOMPARE(form.TabControl1->geometry(), QRect(0, 0, 320, 480));
    QCOMPARE(form.TabControl1->TabCount(), 2);
    QCOMPARE(form.TabItem1->Text(), QStringLiteral("Оглавление"));
    QCOMPARE(form.TabItem2->Text(), QStringLiteral("Содержание"));

    // Headers of their declared sizes, in a row along the top.
    const auto *headers = Reader::headers(form);
    QVERIFY(headers);
    QCOMPARE(headers->tabText(0), QStringLiteral("Оглавление"));
    QCOMPARE(headers->tabText(1), QStringLiteral("Содержание"));
    QCOMPARE(headers->tabRect(0), QRect(0, 0, 92, 28));
    // The second header starts at x = 92, exactly where the first one ends, so there is no gap or
    // overlap.
    QCOMPARE(headers->tabRect(1), QRect(92, 0, 96, 28));
    QCOMPARE(headers->geometry().top(), 0);

    // The 28 px header row comes off the window height: 480 - 28 = 452. Both tabs have the same
    // rectangle, whichever is showing.
    QCOMPARE(form.TabItem1->geometry(), QRect(0, 28, 320, 452));
    QCOMPARE(form.TabItem2->geometry(), QRect(0, 28, 320, 452));
    QCOMPARE(form.WebBrowser1->parentWidget(), form.TabItem2);
    // Relative to TabItem2, its parent, hence a top of 0 rather than 28.
    QCOMPARE(form.WebBrowser1->geometry(), QRect(0, 0, 320, 452));
}

void tst_Window::entriesInChapterOrder_data()
{
    QTest::addColumn<int>("chapter");
    for (int n = 1; n <= Catalogue::ChapterCount; ++n)
        QTest::addRow("%d", n) << n;
}

void tst_Window::entriesInChapterOrder()
{
    QFETCH(int, chapter);
    const TButton *button = entry(*m_form, chapter);
    // QVERIFY returns from the test on failure, which keeps the lines below from using a null
    // pointer.
    QVERIFY(button);
    QCOMPARE(button->text(), QString::fromUtf8(Captions[chapter - 1]));
    // Entries are stacked without gaps, 40 px each: chapter 3 starts at y = 80, chapter 11 at y =
    // 400.
    QCOMPARE(button->geometry(), QRect(0, 40 * (chapter - 1), 320, 40));
    QVERIFY(button->WordWrap());
    // QRect::bottom() is top + height - 1, hence the extra 1: the last entry's bottom is 400 + 40
    // - 1 = 439, and 452 - 439 - 1 = 12.
    if (chapter == Catalogue::ChapterCount) // 12 px of the 452 px tab area stay free under the column
        QCOMPARE(m_form->TabItem1->height() - button->geometry().bottom() - 1, 12);
}

void tst_Window::longCaptionsWrapInsideTheButton_data()
{
    Reader::addCaptionLineRows();
}

void tst_Window::longCaptionsWrapInsideTheButton()
{
    QFETCH(int, chapter);
    QFETCH(int, lines);
    TButton *button = entry(*m_form, chapter);
    // Text counts as too wide once it exceeds the button width less 8 px, which is 312 px in the
    // 320 px window. Checking this against the row's line count first shows whether the font in
    // use really forces the wrap that the row expects.
    const bool tooWide = button->fontMetrics().horizontalAdvance(button->text()) > button->width() - 8;
    QCOMPARE(tooWide, lines > 1);

    // Filled in by textLines() and measured in image pixels, so it is compared with image.width()
    // and not button->width(); the two differ on a scaled display.
    QRect inked;
    const QImage image = button->grab().toImage();
    QCOMPARE(textLines(image, &inked), lines);
    // Nothing runs into the edges (an elided or cut caption would).
    QVERIFY2(inked.left() > 1 && inked.right() < image.width() - 2, qPrintable(QString::number(inked.width())));
    QCOMPARE(button->height(), 40);
}

void tst_Window::hiddenEntriesTakeNoRoom_data()
{
    QTest::addColumn<QList<int>>("hidden");
    QTest::addRow("none") << QList<int>{};
    QTest::addRow("3") << QList<int>{3};
    QTest::addRow("first") << QList<int>{1};
    QTest::addRow("last") << QList<int>{11};
    QTest::addRow("5 and 6") << QList<int>{5, 6};
    QTest::addRow("every other") << QList<int>{2, 4, 6, 8, 10};
}

void tst_Window::hiddenEntriesTakeNoRoom()
{
    QFETCH(QList<int>, hidden);
    for (int n : hidden)
        entry(*m_form, n)->hide();
    // Counts visible entries only, so it gives the slot the next one should take. With 5 and 6
    // hidden, chapter 4 is in slot 3 and chapter 7 in slot 4, at y = 160 instead of 240.
    int place = 0;
    for (int n = 1; n <= Catalogue::ChapterCount; ++n) {
        const TButton *button = entry(*m_form, n);
        if (hidden.contains(n)) {
            QVERIFY(!button->isVisible());
            continue;
        }
        // Retried because a layout may be redone only once events are processed after hide().
        QTRY_COMPARE(button->geometry(), QRect(0, 40 * place, 320, 40));
        ++place;
    }
}

void tst_Window::resizingFollowsTheWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addRow("wider and taller") << QSize(500, 700);
    QTest::addRow("narrow") << QSize(150, 480);
    QTest::addRow("shorter than the column") << QSize(320, 200);
    QTest::addRow("tiny") << QSize(40, 30);
}

void tst_Window::resizingFollowsTheWindow()
{
    QFETCH(QSize, size);
    m_form->resize(size);
    // The window system may apply a new size later, so the test waits for it before taking exact
    // measurements.
    QTRY_COMPARE(m_form->size(), size);
    QTRY_COMPARE(m_form->TabControl1->geometry(), QRect(QPoint(0, 0), size));
    const auto *headers = Reader::headers(*m_form);
    QCOMPARE(headers->tabRect(0), QRect(0, 0, 92, 28));
    QCOMPARE(headers->geometry().top(), 0);
    // Height left under the headers: 172 for the 200 px window, 2 for the 30 px one. qMax keeps
    // the expected height from going negative if a row is shorter than the header row.
    QCOMPARE(m_form->TabItem1->geometry(), QRect(0, 28, size.width(), qMax(0, size.height() - 28)));
    // The column never squeezes: entries keep their height and places; those
    // below the bottom edge are simply out of sight.
    for (int n = 1; n <= Catalogue::ChapterCount; ++n)
        QCOMPARE(entry(*m_form, n)->geometry(), QRect(0, 40 * (n - 1), size.width(), 40));
    // Qt holds back resize events from hidden widgets until they are shown, so the browser is
    // measured with its tab active.
    m_form->TabControl1->setTabIndex(1);
    QCOMPARE(m_form->WebBrowser1->geometry(), QRect(0, 0, size.width(), qMax(0, size.height() - 28)));
}

void tst_Window::keyboardOrderFollowsChapters()
{
    if (const char *reason = Reader::keyboardSkipReason(m_form.get()))
        QSKIP(reason);
    entry(*m_form, 1)->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(entry(*m_form, 1)->hasFocus());
    for (int n = 2; n <= Catalogue::ChapterCount; ++n) {
        // The key goes to whichever widget has focus now, so each step depends on the previous one
        // having been waited for.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY2(entry(*m_form, n)->hasFocus(), qPrintable(QString::number(n)));
    }
    // Focus is on chapter 11 after the loop above, so the first step back lands on 10. Qt reports
    // Shift+Tab as Key_Backtab with Shift held.
    for (int n = 10; n >= 1; --n) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY2(entry(*m_form, n)->hasFocus(), qPrintable(QString::number(n)));
    }
}

void tst_Window::keysClickTheFocusedEntry_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("clicks");
    QTest::addRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << 1;
    // The keypad and layout-group modifiers only say where a key came from or which layout is
    // active, so they must not stop a click. Ctrl, Shift and Alt make a different shortcut and
    // must.
    QTest::addRow("Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << 1;
    QTest::addRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << 1;
    QTest::addRow("Return, second layout") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::GroupSwitchModifier) << 1;
    QTest::addRow("Ctrl+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << 0;
    QTest::addRow("Shift+Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0;
    QTest::addRow("Alt+Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::AltModifier) << 0;
    QTest::addRow("A") << int(Qt::Key_A) << Qt::KeyboardModifiers() << 0;
}

void tst_Window::keysClickTheFocusedEntry()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, clicks);
    // A button on its own, so that a click opens no chapter.
    QWidget host;
    host.resize(100, 100);
    // Declared after host so that it is destroyed first and leaves its parent's child list;
    // otherwise host would try to delete an object on the stack.
    TButton button(&host);
    button.setText(QStringLiteral("x"));
    button.setGeometry(0, 0, 100, 40);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    button.setFocus();
    QSignalSpy clicked(&button, &TButton::clicked);
    // Sends both press and release, so a button that reacted to each of them would give a count of
    // 2 and fail.
    QTest::keyClick(&button, Qt::Key(key), modifiers);
    QCOMPARE(clicked.count(), clicks);
}

void tst_Window::headerPressSwitchesTabs()
{
    auto *headers = Reader::headers(*m_form);
    QSignalSpy changed(m_form->TabControl1, &TTabControl::TabIndexChanged);
    // Press and release are sent separately so that the index can be checked between them.
    QTest::mousePress(headers, Qt::LeftButton, {}, headers->tabRect(1).center());
    QCOMPARE(m_form->TabControl1->TabIndex(), 1); // at once, on the press
    QVERIFY(m_form->TabItem2->isVisible());
    QVERIFY(!m_form->TabItem1->isVisible());
    QTest::mouseRelease(headers, Qt::LeftButton, {}, headers->tabRect(1).center());
    // Other buttons do not switch.
    QTest::mouseClick(headers, Qt::RightButton, {}, headers->tabRect(0).center());
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    QTest::mousePress(headers, Qt::LeftButton, {}, headers->tabRect(0).center());
    QCOMPARE(m_form->TabControl1->TabIndex(), 0);
    // One change for each left press; the release and the right click added none.
    QCOMPARE(changed.count(), 2);
    QTest::mouseRelease(headers, Qt::LeftButton, {}, headers->tabRect(0).center());
}

void tst_Window::showingAgainSelectsTableOfContents()
{
    m_form->TabControl1->setTabIndex(1);
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    m_form->hide();
    m_form->show();
    // Checked straight after show(), before any events are processed, so the tab must be reset
    // during the call itself.
    QCOMPARE(m_form->TabControl1->TabIndex(), 0);
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QVERIFY(m_form->TabItem1->isVisible());
}

void tst_Window::aTabDestroyedAloneLeavesTheControl_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("destroyed");
    QTest::addRow("the other tab") << 0 << 1;
    QTest::addRow("the active tab") << 1 << 1;
    // The active tab stays the same here, but its index has to drop from 1 to 0.
    QTest::addRow("a tab before the active one") << 1 << 0;
}

void tst_Window::aTabDestroyedAloneLeavesTheControl()
{
    QFETCH(int, active);
    QFETCH(int, destroyed);
    TTabControl *tabs = m_form->TabControl1;
    tabs->setTabIndex(active);
    // With two tabs, 1 - destroyed is the index of the other one. It is fetched before the delete,
    // which shifts the indexes.
    TTabItem *survivor = tabs->Tabs(1 - destroyed);
    // Deleted directly, not through the control, which must notice by itself and drop both the tab
    // and its header.
    delete tabs->Tabs(destroyed);

    QCOMPARE(tabs->TabCount(), 1);
    QCOMPARE(tabs->Tabs(0), survivor);
    QCOMPARE(tabs->TabIndex(), 0);
    QCOMPARE(tabs->ActiveTab(), survivor);
    QVERIFY(survivor->isVisible());
    QCOMPARE(survivor->geometry(), QRect(0, 28, 320, 452));
    QTabBar *bar = Reader::headers(*m_form);
    QCOMPARE(bar->count(), 1);
    QCOMPARE(bar->tabText(0), survivor->Text());
    // Nothing follows the one tab left; header presses and keys find no
    // dangling tab.
    tabs->Next(Controls::TTabTransition::Slide, Controls::TTabTransitionDirection::Normal);
    QVERIFY(!tabs->IsSliding());
    Reader::pressHeader(*m_form, 0);
    QTest::keyClick(survivor, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(tabs->ActiveTab(), survivor);
}

void tst_Window::closingEndsTheEventLoop_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("byWindowSystem");
    QTest::addRow("from the table of contents") << 0 << false;
    QTest::addRow("from the chapter view") << 1 << false;
    // The window system's close request (X11's WM_DELETE_WINDOW, Wayland's
    // xdg_toplevel close) reaches Qt as a close event on the window, which
    // QWindow::close() delivers the same way.
    QTest::addRow("by the window system, from the table of contents") << 0 << true;
    QTest::addRow("by the window system, from the chapter view") << 1 << true;
}

void tst_Window::closingEndsTheEventLoop()
{
    QFETCH(int, tab);
    QFETCH(bool, byWindowSystem);
    m_form->TabControl1->setTabIndex(tab);
    // Queued before exec() starts and fired from inside it, so the close happens while the loop is
    // running. With the form as context, the timer is dropped if the form goes first.
    QTimer::singleShot(50, m_form.get(), [this, byWindowSystem] {
        if (byWindowSystem)
            m_form->windowHandle()->close();
        else
            m_form->close();
    });
    // A close that failed to end the loop would leave exec() blocked for good; the watchdog stays
    // in scope for the whole call.
    const Watchdog watchdog(Reader::EngineTimeout);
    QCOMPARE(QApplication::exec(), 0);
}

// The moc output is included after this because the Q_OBJECT class is defined in a source file,
// not in a header.
TALMENO_TEST_MAIN(tst_Window)
#include "tst_window.moc"
