#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWebEngineView;

namespace Controls {

// Tells assistive technology where the focus is when it comes into view, or
// when a page finishes loading while view has it: on the page, or on what
// inside the page holds it. A screen reader then names the page and reads
// it. Qt tells only of the unnamed widget the page is drawn in, and the
// engine only of focus moves inside the page.
class PageFocusAnnouncer final : public QObject
{
public:
    PageFocusAnnouncer(QWebEngineView *view, QObject *parent);
    ~PageFocusAnnouncer() override;

private:
    void start();
    void announce();

    struct Announced
    {
        unsigned id = 0;
        QString name;
        bool hasContent = false;
        bool operator!=(const Announced &o) const { return id != o.id || name != o.name || hasContent != o.hasContent; }
    };

    const QPointer<QWebEngineView> m_view;
    Announced m_announced; // what was last told (nothing once the focus has left the view)
    QTimer m_poll;         // waits for a page's content after it has loaded
    int m_ticks = 0;
};

} // namespace Controls
