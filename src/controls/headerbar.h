#pragma once

#include <QTabBar>

class TTabControl;

namespace Controls {

// The row of tab headers. Each header has the size its tab declares, its
// caption centred over the whole header (the style's label margins would cut
// it off in a header of that size), and a primary-button press on a header
// selects it at once, whatever the style's habit (some select on release).
class HeaderBar final : public QTabBar
{
public:
    explicit HeaderBar(TTabControl *owner);

    // Makes header index the selected one without currentChanged (the
    // control switches tabs itself), telling assistive technology of both.
    void select(int index);

protected:
    QSize tabSizeHint(int index) const override { return tabData(index).toSize(); }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    TTabControl *const m_owner;
};

} // namespace Controls
