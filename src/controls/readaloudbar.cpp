/*
 * Shows the state of a reading and turns clicks and keys into actions, without changing the
 * reading itself. The buttons and keyPressEvent() both emit triggered(), ReadAloud::act() carries
 * the action out, and the new state comes back through showReading() or showLine(), which set the
 * text, switch buttons on or off and show the bar. The bar keeps no sentence number or rate of its
 * own: it shows what the last of those calls passed in.
 */
#include "readaloudbar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include <cmath>

namespace Controls {

namespace {

const QString PauseName = QStringLiteral("Пауза (Ctrl+Shift+U)");
const QString ResumeName = QStringLiteral("Продолжить (Ctrl+Shift+U)");

} // namespace

ReadAloudBar::ReadAloudBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("readAloudBar"));
    setAccessibleName(QStringLiteral("Чтение вслух"));
    setAutoFillBackground(true);
    auto *row = new QHBoxLayout(this);
    // The top margin is a pixel larger than the bottom one: paintEvent() draws its line in the
    // topmost row.
    row->setContentsMargins(6, 4, 4, 3);
    row->setSpacing(2);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("readAloudStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    row->addWidget(m_status, 1);

    const auto button = [this, row](QStyle::StandardPixmap icon, const QString &name, const char *objectName,
                                     Action action) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(objectName));
        b->setIcon(style()->standardIcon(icon, nullptr, this));
        b->setAutoRaise(true);
        // Tab focus alone: a click on a button leaves the keyboard focus where it was, for
        // instance in the page.
        b->setFocusPolicy(Qt::TabFocus);
        b->setToolTip(name);
        b->setAccessibleName(name);
        row->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, action] { Q_EMIT triggered(action); });
        return b;
    };
    m_previous = button(QStyle::SP_MediaSkipBackward, QStringLiteral("Предыдущее предложение (Alt+Shift+Влево)"),
                        "readAloudPrevious", Action::Previous);
    m_pause = button(QStyle::SP_MediaPause, PauseName, "readAloudPause", Action::PauseOrResume);
    m_next = button(QStyle::SP_MediaSkipForward, QStringLiteral("Следующее предложение (Alt+Shift+Вправо)"),
                    "readAloudNext", Action::Next);
    m_slower = button(QStyle::SP_MediaSeekBackward, QStringLiteral("Медленнее (Alt+Shift+Вниз)"), "readAloudSlower",
                      Action::Slower);
    m_faster = button(QStyle::SP_MediaSeekForward, QStringLiteral("Быстрее (Alt+Shift+Вверх)"), "readAloudFaster",
                      Action::Faster);
    m_stop = button(QStyle::SP_TitleBarCloseButton, QStringLiteral("Остановить чтение (Esc)"), "readAloudStop",
                    Action::Stop);
    hide();
}

ReadAloudBar::Action ReadAloudBar::keyFor(const QKeyEvent *event)
{
    // Arrows of the number pad carry KeypadModifier, which would spoil the exact comparisons
    // below. Other extra modifiers still count: Ctrl+Alt+Shift+U gives None.
    const Qt::KeyboardModifiers held = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const bool altShift = held == (Qt::AltModifier | Qt::ShiftModifier);
    switch (event->key()) {
    case Qt::Key_U:
        return held == (Qt::ControlModifier | Qt::ShiftModifier) ? Action::PauseOrResume : Action::None;
    case Qt::Key_Escape:
        return held == Qt::NoModifier ? Action::Stop : Action::None;
    case Qt::Key_Left:
        return altShift ? Action::Previous : Action::None;
    case Qt::Key_Right:
        return altShift ? Action::Next : Action::None;
    case Qt::Key_Down:
        return altShift ? Action::Slower : Action::None;
    case Qt::Key_Up:
        return altShift ? Action::Faster : Action::None;
    default:
        return Action::None;
    }
}

void ReadAloudBar::showReading(int at, int count, double rate, bool paused)
{
    QString status = paused ? QStringLiteral("Пауза: предложение %1 из %2") : QStringLiteral("Читается предложение %1 из %2");
    status = status.arg(at).arg(count);
    // Rounded, since rates are multiples of a fraction: 0.6000000000000001 becomes 60 and is shown
    // with a plus. A negative number brings its own sign, and the normal rate, 0, adds nothing to
    // the status.
    const int percent = int(std::lround(rate * 100));
    if (percent != 0)
        status += QStringLiteral(", скорость %1%2\u00A0%").arg(percent > 0 ? QStringLiteral("+") : QString()).arg(percent);
    setStatus(status);
    m_pause->setIcon(style()->standardIcon(paused ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause, nullptr, this));
    m_pause->setToolTip(paused ? ResumeName : PauseName);
    m_pause->setAccessibleName(paused ? ResumeName : PauseName);
    // showLine() may have switched these off, so they come on first and are then limited by
    // position and rate: at sentence 1 of 1 neither previous nor next stays on.
    for (QToolButton *b : {m_previous, m_pause, m_next, m_slower, m_faster})
        b->setEnabled(true);
    m_previous->setEnabled(at > 1);
    m_next->setEnabled(at < count);
    m_slower->setEnabled(rate > -1.0 + 1e-9);
    m_faster->setEnabled(rate < 1.0 - 1e-9);
    show();
}

void ReadAloudBar::showLine(const QString &line)
{
    // Stop stays on so that the line can be dismissed. Keys are not held back by this:
    // ReadAloud::act() takes pause or resume after a line as a request to try again.
    for (QToolButton *b : {m_previous, m_pause, m_next, m_slower, m_faster})
        b->setEnabled(false);
    setStatus(line);
    show();
}

QString ReadAloudBar::line() const
{
    return m_status->text();
}

void ReadAloudBar::takeFocus()
{
    // With a line shown, Stop is the enabled one and gets the focus; at the first sentence it is
    // the pause button.
    for (QToolButton *b : {m_previous, m_pause, m_next, m_slower, m_faster, m_stop}) {
        if (b->isEnabled()) {
            b->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
}

// The status, also as the bar's description, which a screen reader reads out
// when it changes on what has the focus (as the find bar's count).
void ReadAloudBar::setStatus(const QString &status)
{
    m_status->setText(status);
    m_status->setAccessibleName(status);
    for (QToolButton *b : {m_previous, m_pause, m_next, m_slower, m_faster, m_stop})
        b->setAccessibleDescription(status);
}

void ReadAloudBar::keyPressEvent(QKeyEvent *event)
{
    const Action action = keyFor(event);
    if (action == Action::None) {
        // The base class ignores the event, which passes it on to the parent widget; a key taken
        // below stays accepted and goes no further.
        QWidget::keyPressEvent(event);
        return;
    }
    Q_EMIT triggered(action);
}

// A thin line parts the bar from the page.
void ReadAloudBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width() - 1, 0);
}

} // namespace Controls
