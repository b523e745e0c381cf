/*
 * Draws a row of tab headers and turns presses on them into tab changes. A left press goes to the
 * owning control's setTabIndex() and not to QTabBar, while select() moves only the bar's own
 * selection, without signals.
 */
#include "headerbar.h"

#include "tabcontrol.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>

namespace Controls {

HeaderBar::HeaderBar(TTabControl *owner)
    : QTabBar(owner)
    , m_owner(owner)
{
    setFocusPolicy(Qt::NoFocus);
    // Stretching headers to fill the bar would override the sizes their tabs declare.
    setExpanding(false);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
}

void HeaderBar::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    const auto paintTab = [this, &painter](int index) {
        QStyleOptionTab option;
        initStyleOption(&option, index);
        const QString caption = option.text;
        option.text.clear();
        painter.drawControl(QStyle::CE_TabBarTabShape, option);
        painter.drawItemText(option.rect, Qt::AlignCenter, option.palette, isTabEnabled(index),
                             caption, QPalette::WindowText);
    };
    // With three headers and the second selected, the order is 0, 2, 1.
    for (int i = 0; i < count(); ++i) {
        if (i != currentIndex())
            paintTab(i);
    }
    // The selected header overlaps its neighbours, so it is drawn last.
    if (currentIndex() >= 0)
        paintTab(currentIndex());
}

void HeaderBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // tabAt() gives -1 beside the headers; such a press is left to QTabBar.
        const int index = tabAt(event->position().toPoint());
        if (index >= 0) {
            // Even on the current header: a press there ends a slide
            // towards it at once.
            m_owner->setTabIndex(index);
            event->accept();
            return;
        }
    }
    QTabBar::mousePressEvent(event);
}

void HeaderBar::select(int index)
{
    const int previous = currentIndex();
    {
        const QSignalBlocker quiet(this);
        setCurrentIndex(index);
    }
    // Going from 0 to 2 reports 0; selecting 2 again leaves the index unchanged and reports
    // nothing.
    if (QAccessible::isActive() && previous >= 0 && previous != currentIndex()) {
        QAccessibleEvent deselected(this, QAccessible::Selection);
        deselected.setChild(previous);
        QAccessible::updateAccessibility(&deselected);
    }
}

} // namespace Controls
