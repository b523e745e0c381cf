#pragma once

#include "types.h"

#include <QLayout>
#include <QList>

namespace Controls {
// Tells a hidden control the size it has been given, and lays out what it
// holds: Qt holds a hidden widget's resize event, and its layout, until it is
// shown, and a control on a hidden tab would not know the size it is to be
// seen at. Does nothing for a control in sight.
void deliverSize(QWidget *control);
} // namespace Controls

// The layout of a container whose children place themselves by their Align.
// It imposes no minimum size on the container: a container smaller than its
// content simply shows less of it.
class TAlignBox final : public QLayout
{
    Q_OBJECT

public:
    explicit TAlignBox(QWidget *container);
    ~TAlignBox() override;

    // Puts a child of the container under this layout with the given alignment,
    // or takes it out again for TAlignLayout::None. Children are stacked in the
    // order in which they were first aligned.
    static void align(QWidget *control, Controls::TAlignLayout how);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Entry
    {
        QLayoutItem *item;
        Controls::TAlignLayout how;
    };
    QList<Entry> m_entries;
};
