#pragma once

#include <QObject>
#include <QSize>

#include <functional>

namespace Controls {

class ReaderPage;

// Freezes a page out of sight once an animation frame of it has had the size
// it will be seen at, however long that takes: the zoom and size reach its
// renderer on a way of their own, and the page's own resize handlers run
// only in the frame after.
class LayoutWait final : public QObject
{
public:
    // The size the page will be seen at, in its CSS pixels (invalid: any size
    // will do), and whether page is still to be frozen.
    using SeenAt = std::function<QSize()>;
    using Pending = std::function<bool(const ReaderPage *page)>;

    LayoutWait(SeenAt seenAt, Pending pending, QObject *parent);

    // Freezes page once laid out; a wait started before is dropped.
    void freezeOnceLaidOut(ReaderPage *page);

private:
    void ask(ReaderPage *page, int wait, int retry);

    SeenAt m_seenAt;
    Pending m_pending;
    int m_wait = 0; // counts the waits: only the newest goes on
};

} // namespace Controls
