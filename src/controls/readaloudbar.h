#pragma once

#include <QWidget>

class QKeyEvent;
class QLabel;
class QToolButton;

namespace Controls {

// The bar along the bottom of the chapter view while the page is read aloud:
// what is read (or why nothing can be), and buttons for the previous and
// next sentence, pause and resume, slower and faster, and stop. Every button
// has a key (keyFor()), is reached by Tab and named for screen readers.
class ReadAloudBar final : public QWidget
{
    Q_OBJECT

public:
    enum class Action { None, PauseOrResume, Previous, Next, Slower, Faster, Stop };
    Q_ENUM(Action)

    explicit ReadAloudBar(QWidget *parent);

    // The reading's key for a key press while the bar is shown, or None.
    static Action keyFor(const QKeyEvent *event);

    // Reading sentence `at` (from 1) of `count`, at rate (-1 … 1), or paused there.
    void showReading(int at, int count, double rate, bool paused);
    // Something in one line instead (the buttons but Stop are off).
    void showLine(const QString &line);
    QString line() const;

    // Gives the keyboard focus to the bar's first button that takes it.
    void takeFocus();

Q_SIGNALS:
    void triggered(Controls::ReadAloudBar::Action action);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setStatus(const QString &status);

    QLabel *m_status = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_pause = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_slower = nullptr;
    QToolButton *m_faster = nullptr;
    QToolButton *m_stop = nullptr;
};

} // namespace Controls
