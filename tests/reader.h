#pragma once

// What the tests need to find and press in the reader's window.

#include "Unit2.h"

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QString>
#include <QList>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace Reader {

// The one limit for every wait on the web engine (a page loading, a renderer
// starting, a script answering). Generous, as in Qt WebEngine's own tests: on
// a busy machine the engine is slow, and a wait only ends early when the
// awaited state arrives, so a healthy run never waits this long.
constexpr int EngineTimeout = 20000;

// Chapter n's entry in the table of contents.
inline TButton *entry(const TForm2 &form, int chapter)
{
    return form.TabItem1->findChild<TButton *>(QStringLiteral("Button%1").arg(chapter));
}

// Chapter n's page path on the site.
using Catalogue::pagePath;

// Shows the window; false if it did not come on screen.
inline bool showExposed(QWidget *window)
{
    window->show();
    return QTest::qWaitForWindowExposed(window, EngineTimeout);
}

// Shows the window and makes it the active one, the one that gets the keys.
// Qt's Wayland client cannot ask the compositor for that: a window there is
// active only when the compositor makes it so (as it maps it, or when the
// user clicks it). weston's headless backend has no seat (no keyboard), so it
// never does; tests that need the keyboard then skip (keyboardSkipReason).
// Telling Qt the window is active anyway is no way round: Qt 6.4's Wayland
// client then crashes on the missing keyboard as soon as a widget that takes
// text input gets the focus.
inline bool showActive(QWidget *window)
{
    if (!showExposed(window))
        return false;
    if (QGuiApplication::platformName() == u"wayland")
        return true;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Why a test that types into window cannot run here, or null if it can.
inline const char *keyboardSkipReason(const QWidget *window)
{
    return window->isActiveWindow() ? nullptr
                                    : "the window has no keyboard focus: the compositor gave it none "
                                      "(weston's headless backend has no keyboard)";
}

inline QTabBar *headers(const TForm2 &form)
{
    return form.TabControl1->findChild<QTabBar *>();
}

// Presses and releases the header of tab index, as a user would.
inline void pressHeader(const TForm2 &form, int index)
{
    QTabBar *bar = headers(form);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// Moves the pointer to a point of widget and waits until the widget there has
// seen it come. QTest moves the X pointer; two quick moves can reach Qt as one,
// and a move back to where Qt last saw the pointer is then no move at all. A
// move within the widget that is there, or into it from one of its children,
// is not waited for: aim at the deepest widget at the point.
inline bool movePointer(QWidget *widget, const QPoint &at)
{
    QTest::mouseMove(widget, at);
    const QPointer<QWidget> under = QApplication::widgetAt(widget->mapToGlobal(at));
    return under && QTest::qWaitFor([&under] { return under && under->underMouse(); }, EngineTimeout);
}

// Moves the pointer off the entries and the search's places, to the header
// row right of the headers (not to QPoint(0, 0), which QTest takes for the
// widget's centre).
inline bool moveOff(TForm2 &form)
{
    return movePointer(&form, QPoint(form.width() - 4, 4));
}

// Brings the pointer to rest on chapter n's entry, from off the entries first
// (the entry may lie where the pointer already is, and a move there is no move).
inline bool restOn(TForm2 &form, int chapter)
{
    TButton *button = entry(form, chapter);
    return moveOff(form) && movePointer(button, button->rect().center());
}

// Types text into a widget a character at a time (QTest::keyClicks takes Latin-1 only).
inline void typeText(QWidget *to, const QString &text)
{
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, to, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, to, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Turns the mouse wheel over widget (a page's, its focus proxy) by whole
// notches, up when positive, with modifiers held (Ctrl: zoom).
inline void wheel(QWidget *widget, int notches, Qt::KeyboardModifiers modifiers)
{
    const QPoint at = widget->rect().center();
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// The visible entries, top to bottom, by chapter number; {-1} for a gap or
// an overlap in the column.
inline QList<int> column(const TForm2 &form)
{
    QList<std::pair<int, int>> placed;
    for (int n = 1; n <= Catalogue::ChapterCount; ++n) {
        const TButton *b = entry(form, n);
        if (!b->isHidden())
            placed.append({b->y(), n});
    }
    std::sort(placed.begin(), placed.end());
    QList<int> chapters;
    for (int i = 0; i < placed.size(); ++i) {
        if (placed.at(i).first != 40 * i)
            return {-1};
        chapters.append(placed.at(i).second);
    }
    return chapters;
}

// Clicks chapter n's entry in the middle, as a user would; returns once its
// handler has returned, after the slide.
inline void openChapter(const TForm2 &form, int chapter)
{
    TButton *button = entry(form, chapter);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// A visible child of parent's of type T (a dialog, a message box), or null.
template <class T>
T *shownChild(const QWidget &parent)
{
    const auto found = parent.findChildren<T *>();
    for (T *child : found) {
        if (child->isVisible())
            return child;
    }
    return nullptr;
}

// The chapter view's colour while it shows no page: the white of the web
// view before its first page and of an empty page.
inline QColor blankPage()
{
    return Qt::white;
}

// Whether every step-th pixel of the image, across and down, is of the given
// colour: nothing drawn on that blank background (and no other background,
// such as the black of a surface that failed to draw).
inline bool isBlank(const QImage &image, const QColor &blank, int step = 5)
{
    if (image.isNull())
        return false;
    for (int y = 0; y < image.height(); y += step) {
        for (int x = 0; x < image.width(); x += step) {
            if (image.pixelColor(x, y).rgb() != blank.rgb())
                return false;
        }
    }
    return true;
}

inline bool isInk(QRgb pixel)
{
    return qGray(pixel) < 110;
}

// The bands of rows of an image that hold dark (text) pixels: one band per
// line of text. inked, if given, receives the box around all of them.
inline int textLines(const QImage &image, QRect *inked = nullptr)
{
    int lines = 0;
    bool inLine = false;
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        bool dark = false;
        for (int x = 0; x < image.width(); ++x) {
            if (isInk(image.pixel(x, y))) {
                dark = true;
                box |= QRect(x, y, 1, 1);
            }
        }
        if (dark && !inLine)
            ++lines;
        inLine = dark;
    }
    if (inked)
        *inked = box;
    return lines;
}

// Test rows: entries whose captions fit on one line and entries whose
// captions wrap onto a second (columns "chapter" and "lines").
inline void addCaptionLineRows()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<int>("lines");
    QTest::addRow("short: 1") << 1 << 1;
    QTest::addRow("fits: 3") << 3 << 1;
    QTest::addRow("long: 7") << 7 << 2;
    QTest::addRow("long: 10") << 10 << 2;
}

} // namespace Reader
