#pragma once

#include <QLabel>
#include <QList>
#include <QTimer>

namespace Controls {

// Chromium's zoom levels, smallest first: the steps of the zoom keys.
const QList<qreal> &zoomLevels();

// The level `steps` levels above zoom (below it, if negative), stopping at
// either end.
qreal steppedZoom(qreal zoom, int steps);

// Shows a zoom level for a moment in the top right corner of its parent.
class ZoomIndicator final : public QLabel
{
public:
    explicit ZoomIndicator(QWidget *parent);

    void showLevel(qreal zoom);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QTimer m_shownFor;
};

} // namespace Controls
