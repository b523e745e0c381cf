#include "button.h"

#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

TButton::TButton(QWidget *parent)
    : QPushButton(parent)
{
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
    // The keypad's Enter carries KeypadModifier; that is not a modifier key.
    return (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier;
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    if (isClickKey(event) && hasModifiers(event)) {
        event->ignore();
        return;
    }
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
