/*
 * Lays out a container's children in strips from the top, gives what is left to the Client ones
 * and the whole rectangle to the Contents ones. Controls enter through the static align(), which
 * finds the box as the layout of the control's parent, so the box must be installed there first.
 * The order of m_entries is the stacking order, and a change to it invalidates the layout.
 */
#include "align.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QWidget>

using Controls::TAlignLayout;

void Controls::deliverSize(QWidget *control)
{
    if (control->isVisible())
        return;
    // The flag is cleared first, so that showing the control later does not send the same resize
    // again.
    if (control->testAttribute(Qt::WA_PendingResizeEvent)) {
        control->setAttribute(Qt::WA_PendingResizeEvent, false);
        QResizeEvent resized(control->size(), QSize());
        QCoreApplication::sendEvent(control, &resized);
    }
    if (QLayout *layout = control->layout())
        layout->activate();
}

TAlignBox::TAlignBox(QWidget *container)
    : QLayout(container)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    setSizeConstraint(QLayout::SetNoConstraint);
}

TAlignBox::~TAlignBox()
{
    // Deletes the layout items only; the widgets belong to their parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void TAlignBox::align(QWidget *control, TAlignLayout how)
{
    QWidget *parent = control->parentWidget();
    auto *box = parent ? qobject_cast<TAlignBox *>(parent->layout()) : nullptr;
    if (!box)
        return;
    const int at = box->indexOf(control);
    if (at >= 0) {
        if (how == TAlignLayout::None) {
            delete box->takeAt(at);
        } else {
            // Changed in place, so the control keeps its turn in the stack.
            box->m_entries[at].how = how;
            box->invalidate();
        }
        return;
    }
    if (how == TAlignLayout::None)
        return;
    box->addChildWidget(control);
    box->m_entries.append({new QWidgetItem(control), how});
    box->invalidate();
}

void TAlignBox::addItem(QLayoutItem *item)
{
    // Items added through the generic QLayout interface keep their geometry.
    m_entries.append({item, TAlignLayout::None});
    invalidate();
}

QLayoutItem *TAlignBox::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).item : nullptr;
}

QLayoutItem *TAlignBox::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    QLayoutItem *item = m_entries.takeAt(index).item;
    invalidate();
    return item;
}

int TAlignBox::count() const
{
    return int(m_entries.size());
}

QSize TAlignBox::sizeHint() const
{
    int height = 0;
    for (const Entry &e : m_entries) {
        // Testing the alignment first keeps widget() from being used on generic items, which are
        // None and may have no widget.
        if (e.how == TAlignLayout::Top && !e.item->isEmpty())
            height += e.item->widget()->height();
    }
    return {0, height};
}

QSize TAlignBox::minimumSize() const
{
    return {0, 0};
}

void TAlignBox::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    int top = rect.top();
    for (const Entry &e : m_entries) {
        if (e.how != TAlignLayout::Top || e.item->isEmpty())
            continue;
        QWidget *w = e.item->widget();
        const int h = w->height();
        w->setGeometry(rect.left(), top, rect.width(), h);
        top += h;
    }
    // QRect's bottom() is top + height - 1, hence the + 1: in a rect from 0 of height 100, strips
    // of 30 and 20 leave 99 + 1 - 50 = 50. Strips taller than the rect leave 0.
    const QRect rest(rect.left(), top, rect.width(), qMax(0, rect.bottom() + 1 - top));
    for (const Entry &e : m_entries) {
        if (e.how == TAlignLayout::Client && !e.item->isEmpty())
            e.item->widget()->setGeometry(rest);
        else if (e.how == TAlignLayout::Contents && !e.item->isEmpty())
            e.item->widget()->setGeometry(rect);
    }
    // A pass of its own, so that resize handlers run once all the siblings are in place.
    for (const Entry &e : m_entries) {
        if (e.how != TAlignLayout::None && !e.item->isEmpty())
            Controls::deliverSize(e.item->widget());
    }
}
