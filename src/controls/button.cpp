#include "button.h"

#include "heldmodifiers.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

TButton::TButton(QWidget *parent)
    : QPushButton(parent)
{
    // Pointer moves without a button held, to see the pointer come to rest.
    setMouseTracking(true);
    // The button is one place; it must not have moved under the pointer.
    m_rest = new Controls::PointerRest(
        [this](int, const QPoint &origin) { return underMouse() && mapTo(window(), QPoint()) == origin; }, this);
    connect(m_rest, &Controls::PointerRest::rested, this, [this] { tellIntent(Held::Pointer); });
    m_focusKept.setSingleShot(true);
    m_focusKept.setInterval(FocusDelay);
    connect(&m_focusKept, &QTimer::timeout, this, [this] {
        if (hasFocus())
            tellIntent(Held::Focus);
    });
}

void TButton::setAlign(Controls::TAlignLayout align)
{
    m_align = align;
    TAlignBox::align(this, align);
}

void TButton::setWordWrap(bool on)
{
    if (m_wordWrap == on)
        return;
    m_wordWrap = on;
    update();
}

void TButton::paintEvent(QPaintEvent *event)
{
    if (!m_wordWrap) {
        QPushButton::paintEvent(event);
        return;
    }
    // The style draws the bevel and focus frame of a captionless button; the
    // caption is then laid out over the button's label area, wrapped at word
    // boundaries and centred.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    option.text = caption;
    const QRect label = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.drawItemText(label, Qt::AlignCenter | Qt::TextWordWrap, option.palette,
                         isEnabled(), caption, QPalette::ButtonText);
}

static bool isClickKey(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

static bool hasModifiers(const QKeyEvent *event)
{
    return Controls::heldModifiers(event) != Qt::NoModifier;
}

bool TButton::canIntend() const
{
    return isVisible() && isEnabled();
}

void TButton::tellIntent(Held by)
{
    if (!canIntend())
        return;
    (by == Held::Pointer ? m_pointerIntent : m_focusIntent) = true;
    Q_EMIT Intent();
}

// The pointer or the focus has left the button; once neither that told an
// Intent is still on it, the intent has left.
void TButton::intentLeft(Held by)
{
    const bool held = m_pointerIntent || m_focusIntent;
    (by == Held::Pointer ? m_pointerIntent : m_focusIntent) = false;
    if (held && !m_pointerIntent && !m_focusIntent)
        Q_EMIT IntentLeft();
}

void TButton::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::NoButton)
        m_rest->moved(event->globalPosition().toPoint(), 1, mapTo(window(), QPoint()));
    QPushButton::mouseMoveEvent(event);
}

void TButton::mousePressEvent(QMouseEvent *event)
{
    m_rest->cancel();
    if (event->button() == Qt::LeftButton)
        tellIntent(Held::Pointer);
    QPushButton::mousePressEvent(event);
}

void TButton::leaveEvent(QEvent *event)
{
    m_rest->left();
    intentLeft(Held::Pointer);
    QPushButton::leaveEvent(event);
}

void TButton::focusInEvent(QFocusEvent *event)
{
    // Only the user's own moves of the focus: not the focus a window gives
    // back as it is activated, nor the focus coming back with its tab.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        m_focusKept.start();
    QPushButton::focusInEvent(event);
}

void TButton::focusOutEvent(QFocusEvent *event)
{
    m_focusKept.stop();
    intentLeft(Held::Focus);
    QPushButton::focusOutEvent(event);
}

void TButton::hideEvent(QHideEvent *event)
{
    m_rest->cancel();
    m_focusKept.stop();
    intentLeft(Held::Pointer);
    intentLeft(Held::Focus);
    QPushButton::hideEvent(event);
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    if (isClickKey(event) && hasModifiers(event)) {
        event->ignore();
        return;
    }
    // Space clicks as it comes up again: going down, it tells what is coming.
    // (Enter and Return click at once.)
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        tellIntent(Held::Focus);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TButton::keyReleaseEvent(QKeyEvent *event)
{
    if (isClickKey(event) && hasModifiers(event) && !isDown()) {
        event->ignore();
        return;
    }
    QPushButton::keyReleaseEvent(event);
}
