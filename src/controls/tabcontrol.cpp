#include "tabcontrol.h"

#include "headerbar.h"

#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTabBar>

using Controls::TTabTransition;
using Controls::TTabTransitionDirection;

namespace {

bool takesFocus(const QWidget *w)
{
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// Brings the keyboard focus to tab `to`: to its last focused control, else
// its first in focus order, else the tab. Called before `from` is hidden,
// which would otherwise pass the focus on as Tab does.
void handFocusOver(TTabItem *from, TTabItem *to, QPointer<QWidget> &fromLast, const QPointer<QWidget> &toLast)
{
    QWidget *focus = QApplication::focusWidget();
    if (from && focus && from->isAncestorOf(focus))
        fromLast = focus;
    if (takesFocus(toLast) && to->isAncestorOf(toLast)) {
        toLast->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget *w = to->nextInFocusChain(); w != to; w = w->nextInFocusChain()) {
        if (to->isAncestorOf(w) && takesFocus(w)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    to->setFocus(Qt::OtherFocusReason);
}

} // namespace

TTabItem::TTabItem(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    new TAlignBox(this);
    if (auto *tabs = qobject_cast<TTabControl *>(parent))
        tabs->addItem(this);
}

TTabItem::~TTabItem()
{
    if (m_control)
        m_control->removeItem(this);
}

void TTabItem::setText(const QString &text)
{
    m_text = text;
    if (m_control)
        m_control->itemChanged(this);
}

void TTabItem::setHeaderSize(const QSize &size)
{
    m_headerSize = size;
    if (m_control)
        m_control->itemChanged(this);
}

TTabControl::TTabControl(QWidget *parent)
    : QWidget(parent)
    , m_headers(new Controls::HeaderBar(this))
    , m_slide(this) // a child, so that it can be found and watched
{
    m_slide.setStartValue(0.0);
    m_slide.setEndValue(1.0);
    m_slide.setDuration(SlideDuration);
    m_slide.setEasingCurve(QEasingCurve::Linear);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        showSlideFrame(value.toReal());
        // The animation's own end comes up to a frame late: the last frame is
        // timed by the clock Next() started.
        const qint64 left = m_slide.duration() - FirstFrameAt - m_slideClock.elapsed();
        if (IsSliding() && left <= LastFrameWindow && !m_slideEnd.isActive())
            m_slideEnd.start(int(qMax<qint64>(0, left)));
    });
    m_slideEnd.setSingleShot(true);
    m_slideEnd.setTimerType(Qt::PreciseTimer);
    connect(&m_slideEnd, &QTimer::timeout, this, [this] {
        if (m_slide.state() == QAbstractAnimation::Running)
            m_slide.setCurrentTime(m_slide.duration());
    });
    connect(&m_slide, &QVariantAnimation::finished, this, &TTabControl::finishSlide);
    connect(m_headers, &QTabBar::currentChanged, this, &TTabControl::setTabIndex);
}

TTabControl::~TTabControl()
{
    // A Next() may be waiting in its local loop further up the stack: stop the
    // timeline without letting it call back into this half-destroyed control,
    // and let the loop return (Next() notices that the control is gone).
    m_slide.disconnect(this);
    m_slide.stop();
    m_slideEnd.stop();
    if (m_wait)
        m_wait->quit();
    // The items, destroyed with this control's children later, no longer
    // have a control to leave.
    for (TTabItem *item : std::as_const(m_items))
        item->m_control = nullptr;
    m_items.clear();
}

void TTabControl::setAlign(Controls::TAlignLayout align)
{
    m_align = align;
    TAlignBox::align(this, align);
}

void TTabControl::addItem(TTabItem *item)
{
    item->m_control = this;
    m_items.append(item);
    const int at = int(m_items.size()) - 1;
    {
        const QSignalBlocker quiet(m_headers);
        m_headers->addTab(item->Text());
        m_headers->setTabData(at, item->HeaderSize());
        m_headers->setCurrentIndex(m_index);
    }
    item->setVisible(at == m_index);
    placeItems();
}

void TTabControl::removeItem(TTabItem *item)
{
    const int at = int(m_items.indexOf(item));
    if (at < 0)
        return;
    // A slide to or from the item ends first, with every item still in place.
    if (IsSliding())
        finishSlide();
    item->m_control = nullptr;
    const int before = m_index;
    m_items.removeAt(at);
    {
        const QSignalBlocker quiet(m_headers);
        m_headers->removeTab(at);
    }
    if (at < m_index) {
        m_index -= 1;
    } else if (at == m_index && !m_items.isEmpty()) {
        // The active tab went: its neighbour takes its place.
        m_index = qMin(at, TabCount() - 1);
        TTabItem *current = m_items.at(m_index);
        current->setGeometry(contentRect());
        current->show();
    }
    {
        const QSignalBlocker quiet(m_headers);
        m_headers->setCurrentIndex(m_index);
    }
    placeItems();
    if (at <= before)
        Q_EMIT TabIndexChanged(m_index);
}

void TTabControl::itemChanged(TTabItem *item)
{
    const int at = int(m_items.indexOf(item));
    if (at < 0)
        return;
    m_headers->setTabText(at, item->Text());
    m_headers->setTabData(at, item->HeaderSize());
    placeItems();
}

void TTabControl::setTabIndex(int index)
{
    // Any change of tab while a slide runs ends the slide first.
    if (IsSliding())
        finishSlide();
    if (index == m_index)
        return;
    if (index < 0 || index >= TabCount()) {
        // Before its tabs exist (while the window is being built) the control
        // remembers which one is to be active.
        if (m_items.isEmpty())
            m_index = index;
        return;
    }
    TTabItem *previous = ActiveTab();
    m_index = index;
    m_headers->select(index);
    TTabItem *current = m_items.at(index);
    current->setGeometry(contentRect());
    current->show();
    if (previous) {
        handFocusOver(previous, current, previous->m_lastFocus, current->m_lastFocus);
        previous->hide();
    }
    Q_EMIT TabIndexChanged(index);
}

void TTabControl::setActiveTab(TTabItem *item)
{
    const int at = int(m_items.indexOf(item));
    if (at >= 0)
        setTabIndex(at);
}

int TTabControl::nextIndex() const
{
    const int next = m_index + 1;
    return next < TabCount() ? next : -1;
}

QRect TTabControl::contentRect() const
{
    const int top = m_headers->height();
    return {0, top, width(), qMax(0, height() - top)};
}

void TTabControl::placeItems()
{
    int headerHeight = 0;
    for (const TTabItem *item : std::as_const(m_items))
        headerHeight = qMax(headerHeight, item->HeaderSize().height());
    m_headers->setGeometry(0, 0, width(), headerHeight);

    if (IsSliding()) {
        showSlideFrame(m_slide.currentValue().toReal());
        return;
    }
    const QRect content = contentRect();
    for (TTabItem *item : std::as_const(m_items)) {
        item->setGeometry(content);
        // What a hidden tab holds is laid out at the size it will be seen at.
        Controls::deliverSize(item);
    }
}

void TTabControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeItems();
}

void TTabControl::keyPressEvent(QKeyEvent *event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier) && TabCount() > 1) {
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        const int count = TabCount();
        setTabIndex((m_index + (back ? count - 1 : 1)) % count);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TTabControl::Next(TTabTransition transition, TTabTransitionDirection direction)
{
    if (IsSliding())
        return;
    const int to = nextIndex();
    if (to < 0)
        return;
    if (transition == TTabTransition::None) {
        setTabIndex(to);
        return;
    }

    m_slideTo = to;
    m_slideSign = direction == TTabTransitionDirection::Normal ? 1 : -1;
    Q_EMIT SlidingChanged(true);
    m_headers->select(to);
    // Both contents are live during the slide; the incoming one is shown just
    // outside the edge it comes in from, and the first frame drawn has it a
    // step in already. The slide's clock starts before that one is shown,
    // which is work of its own.
    showSlideFrame(0.0);
    m_slideClock.start();
    m_slide.start();
    m_items.at(to)->show();
    m_slide.setCurrentTime(FirstFrameAt);

    QEventLoop wait;
    m_wait = &wait;
    const QPointer<TTabControl> self(this);
    // QCoreApplication::exit() ends every running loop; aboutToQuit covers a
    // quit that arrives some other way while this loop waits.
    connect(qApp, &QCoreApplication::aboutToQuit, &wait, &QEventLoop::quit);
    if (IsSliding())
        wait.exec();
    if (!self)
        return; // destroyed while waiting: touch nothing
    m_wait = nullptr;
    // The loop may have been ended early (application quit): the slide still
    // ends before Next() returns.
    if (IsSliding())
        finishSlide();
}

void TTabControl::showSlideFrame(qreal progress)
{
    if (!IsSliding())
        return;
    const QRect content = contentRect();
    const int offset = qRound(progress * content.width()) * m_slideSign;
    if (TTabItem *out = ActiveTab())
        out->setGeometry(content.translated(-offset, 0));
    m_items.at(m_slideTo)->setGeometry(content.translated(m_slideSign * content.width() - offset, 0));
}

void TTabControl::finishSlide()
{
    if (!IsSliding())
        return;
    const int to = m_slideTo;
    m_slideTo = -1;
    m_slide.stop();
    m_slideEnd.stop();
    TTabItem *previous = ActiveTab();
    m_index = to;
    const QRect content = contentRect();
    for (TTabItem *item : std::as_const(m_items))
        item->setGeometry(content);
    TTabItem *current = m_items.at(to);
    if (previous && previous != current) {
        handFocusOver(previous, current, previous->m_lastFocus, current->m_lastFocus);
        previous->hide();
    }
    if (m_wait)
        m_wait->quit();
    Q_EMIT TabIndexChanged(to);
    Q_EMIT SlidingChanged(false);
}
