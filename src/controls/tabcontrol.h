#pragma once

#include "align.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

class QEventLoop;
namespace Controls {
class HeaderBar;
}
class TTabControl;

// One page of a TTabControl: its header (Text, HeaderSize) and the controls on it,
// which align themselves inside it.
class TTabItem final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(QSize HeaderSize READ HeaderSize WRITE setHeaderSize)

public:
    // Created with a TTabControl as parent, the item becomes that control's
    // last tab; destroyed, it leaves it.
    explicit TTabItem(QWidget *parent = nullptr);
    ~TTabItem() override;

    QString Text() const { return m_text; }
    void setText(const QString &text);

    QSize HeaderSize() const { return m_headerSize; }
    void setHeaderSize(const QSize &size);

private:
    friend class TTabControl;

    // The control this item is a tab of, until one of them goes.
    TTabControl *m_control = nullptr;
    QString m_text;
    QSize m_headerSize{80, 28};
    // The control on this tab that last had the keyboard focus, taken when
    // another tab came to the front.
    QPointer<QWidget> m_lastFocus;
};

// Tabs with their headers in a row along the top and the active tab's content
// below. A primary-button press on a header switches at once; Ctrl+Tab and
// Ctrl+Shift+Tab step through the tabs when the focus is inside the control.
// Next() moves to the following tab with a sideways slide.
class TTabControl final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(Controls::TAlignLayout Align READ Align WRITE setAlign)
    Q_PROPERTY(Controls::TTabPosition TabPosition READ TabPosition WRITE setTabPosition)
    Q_PROPERTY(int TabIndex READ TabIndex WRITE setTabIndex NOTIFY TabIndexChanged)
    Q_PROPERTY(bool Sliding READ IsSliding NOTIFY SlidingChanged)

public:
    // How long a slide lasts.
    static constexpr int SlideDuration = 300;
    // How close to its end a slide's last frame is timed by a timer of its own.
    static constexpr int LastFrameWindow = 20;
    // Where on its timeline a slide's first frame is drawn (ms): a frame's
    // step in, as the frame at its start is the one already on the screen.
    static constexpr int FirstFrameAt = 16;

    explicit TTabControl(QWidget *parent = nullptr);
    ~TTabControl() override;

    Controls::TAlignLayout Align() const { return m_align; }
    void setAlign(Controls::TAlignLayout align);

    Controls::TTabPosition TabPosition() const { return m_tabPosition; }
    void setTabPosition(Controls::TTabPosition position) { m_tabPosition = position; }

    int TabIndex() const { return m_index; }
    void setTabIndex(int index);

    TTabItem *ActiveTab() const { return m_items.value(m_index); }
    void setActiveTab(TTabItem *item);

    int TabCount() const { return int(m_items.size()); }
    TTabItem *Tabs(int index) const { return m_items.value(index); }

    // Moves to the next tab, with a Slide for SlideDuration ms, returning when
    // it has ended; events are dispatched meanwhile. Does nothing while a
    // slide runs or on the last tab.
    void Next(Controls::TTabTransition transition = Controls::TTabTransition::Slide,
              Controls::TTabTransitionDirection direction = Controls::TTabTransitionDirection::Normal);

    bool IsSliding() const { return m_slideTo >= 0; }

Q_SIGNALS:
    void TabIndexChanged(int index);
    // A slide has started (true) or ended, after TabIndexChanged (false).
    void SlidingChanged(bool sliding);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class TTabItem;
    void addItem(TTabItem *item);
    void removeItem(TTabItem *item);
    void itemChanged(TTabItem *item);
    int nextIndex() const;
    QRect contentRect() const;
    void placeItems();
    void showSlideFrame(qreal progress);
    void finishSlide();

    Controls::TAlignLayout m_align = Controls::TAlignLayout::None;
    Controls::TTabPosition m_tabPosition = Controls::TTabPosition::PlatformDefault; // the one position: headers on top
    Controls::HeaderBar *m_headers = nullptr;
    QList<TTabItem *> m_items;
    int m_index = 0;

    // A running slide: the tab it goes to (-1 when none), its timeline and the
    // local event loop that Next() waits in.
    int m_slideTo = -1;
    int m_slideSign = 1;
    QVariantAnimation m_slide;
    QElapsedTimer m_slideClock; // since Next() started the slide
    QTimer m_slideEnd;          // brings the last frame when it is due
    QPointer<QEventLoop> m_wait;
};
