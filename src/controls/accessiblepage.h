#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWebEngineView;

namespace Controls {

// Tells assistive technology where the focus is, on the page or inside it,
// when view comes into sight or its page loads while it has the focus (Qt
// tells only of the unnamed widget the page is drawn in).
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
