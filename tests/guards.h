#pragma once

// Small watchers for the tests that run the reader against misbehaving sites:
// a loop that must end, the event loop that must keep turning, and windows
// that must not appear.

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>

// Ends a loop that does not end by itself (status 99), so that a hang fails
// instead of blocking the run.
class Watchdog final
{
public:
    explicit Watchdog(int ms)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        m_timer.start(ms);
    }

private:
    QTimer m_timer;
};

// Measures the longest time between two turns of the event loop (any loop,
// nested ones too) while it is running: a precise 1 ms timer fires at the
// first turn after each millisecond (without spinning the loop as a zero
// timer would).
class LoopGapMeter final
{
public:
    LoopGapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_longest = qMax(m_longest, m_clock.restart());
            ++m_turns;
        });
    }

    void start()
    {
        m_longest = 0;
        m_turns = 0;
        m_clock.start();
        m_timer.start(1);
    }
    void stop()
    {
        if (!m_timer.isActive())
            return;
        m_longest = qMax(m_longest, m_clock.elapsed());
        m_timer.stop();
    }
    qint64 longest() const { return m_timer.isActive() ? qMax(m_longest, m_clock.elapsed()) : m_longest; }
    qint64 turns() const { return m_turns; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    qint64 m_turns = 0;
};

// Every visible top-level widget or window but the given one (and its own
// native window): a dialog, a pop-up, a page opened in a window of its own.
inline QStringList strayWindows(const QWidget *window)
{
    QStringList stray;
    const auto widgets = QApplication::topLevelWidgets();
    for (const QWidget *w : widgets) {
        if (w != window && w->isVisible())
            stray.append(QString::fromLatin1(w->metaObject()->className()) + u' ' + w->windowTitle());
    }
    const auto windows = QGuiApplication::topLevelWindows();
    for (const QWindow *w : windows) {
        if (w->isVisible() && !(window && w == window->windowHandle()))
            stray.append(QString::fromLatin1(w->metaObject()->className()) + u' ' + w->title());
    }
    return stray;
}

// Looks for stray windows at every turn of the event loop while it lives,
// remembers them and closes them: a modal dialog would otherwise hold the
// test in its own loop until someone answers it.
class StrayWindowWatch final
{
public:
    explicit StrayWindowWatch(const QWidget *window)
        : m_window(window)
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { look(); });
        m_timer.start(10);
    }

    void look()
    {
        const auto found = strayWindows(m_window);
        for (const QString &name : found) {
            if (!m_seen.contains(name))
                m_seen.append(name);
        }
        if (found.isEmpty())
            return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w != m_window && w->isVisible())
                w->close();
        }
    }
    QStringList seen()
    {
        look();
        return m_seen;
    }

private:
    QPointer<const QWidget> m_window;
    QTimer m_timer;
    QStringList m_seen;
};
