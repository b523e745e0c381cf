#pragma once

#include "layoutwait.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class QUrl;

namespace Controls {

class ReaderPage;

// The page loaded ahead of the reader's choice. It runs while the reader's
// intent stays on it; once its load has ended, the text it is to find has been
// found and the intent has left, it is frozen (laid out first at the size it
// will be seen at) until it is chosen. It is good for its lifetime after its
// load has ended.
class LoadAhead final : public QObject
{
    Q_OBJECT

public:
    // Where the page is drawn until it is chosen: whether that view is on
    // the screen, the size the page will be seen at, and the zoom.
    struct Aside
    {
        std::function<bool()> shown;
        LayoutWait::SeenAt seenAt;
        std::function<qreal()> zoom;
    };

    LoadAhead(Aside aside, QObject *parent);

    // The page loaded ahead, or null.
    ReaderPage *page() const { return m_page; }
    // Whether page is the page loaded ahead for url and still good: loading,
    // or loaded without a fault less than its lifetime ago.
    bool isFor(const ReaderPage *page, const QUrl &url) const;

    // Loads url ahead into page, which then finds find (if not empty).
    void start(ReaderPage *page, const QUrl &url, const QString &find);
    // The intent is back on the page loaded ahead, to find find there: it runs
    // again and finds it. False if it is scrolled to a match and find is
    // empty: it is of no use then.
    bool resume(const QString &find);
    // The intent has left url's page loaded ahead.
    void holdStill(const QUrl &url);
    // The page loaded ahead has ended its load.
    void loaded(bool ok);
    // Frozen before the size or zoom it will be seen at changed, it wakes to
    // be laid out anew and is frozen again after.
    void layOutAgain();
    // There is no page loaded ahead any more (chosen, or put away).
    void drop();

    void setLifetime(int ms);

Q_SIGNALS:
    // The page loaded ahead has outlived its lifetime.
    void expired();

private:
    void wake();
    void findAhead();
    void freezeUnlessHeld();

    Aside m_aside;
    LayoutWait *m_layout = nullptr;
    QPointer<ReaderPage> m_page;
    bool m_held = false; // the reader's intent is still on it
    QString m_find;      // the text to find in it
    QTimer m_expiry;
    int m_lifetime = 0;
};

} // namespace Controls
