#pragma once

#include <QList>

#include <functional>

namespace Controls {

class ReaderPage;

// The chapter view's history across its pages, as one browser tab's: each
// page's own history, and the entry of it at which the history goes on in
// the next page. The pages out of sight stay in it frozen or discarded, and
// the one a step away is woken again.
class PageHistory final
{
public:
    using PutAway = std::function<void(ReaderPage *)>;
    using Wake = std::function<void(ReaderPage *)>;

    // putAway takes a page out of the history for good; wake makes a
    // discarded page active again, out of sight (it loads again).
    PageHistory(PutAway putAway, Wake wake);

    // The page of the entry in sight; null before the first page.
    ReaderPage *current() const { return m_at < 0 ? nullptr : m_stops.at(m_at).page; }
    bool isEmpty() const { return m_at < 0; }

    // The history goes on from the entry in sight with page, which becomes
    // the current page; the pages after the current one leave it.
    void goOnWith(ReaderPage *page);

    bool canGoBack() const;
    bool canGoForward() const;
    // A step back or forward: inside the current page, or to the page
    // before or after it, which becomes the current page and is returned
    // (null when the step stays inside the page or there is none).
    ReaderPage *back();
    ReaderPage *forward();

    // The pages after the current one leave the history.
    void dropForward();
    // The current page has gone to another entry of its own: past the one
    // at which the history went on, the pages after it leave the history.
    void entryChanged();

    // The pages out of sight: a page one step (Back or Forward) from the
    // entry in sight is frozen, the others discarded (no renderer; loaded
    // again, scrolled as they were, when shown). A discarded page that has
    // come within a step is woken, out of sight, and frozen once that load
    // has ended (loadEnded()), unless wakeNone() holds.
    void freezeOrDiscard();
    // page has ended a load.
    void loadEnded(ReaderPage *page);
    // Discards every page out of sight and wakes none until wakeAgain(), so
    // that their renderers make room for other work.
    void wakeNone();
    void wakeAgain();

private:
    bool isOneStepAway(int stop) const;

    // One page of the history and the entry of its own at which the history
    // goes on in the next page (-1: its own history goes on).
    struct Stop
    {
        ReaderPage *page;
        int exit = -1;
        bool waking = false; // loaded again out of sight, its load not ended yet
    };

    PutAway m_putAway;
    Wake m_wake;
    bool m_wakeNone = false;
    QList<Stop> m_stops; // oldest first
    int m_at = -1;       // the current page in m_stops (-1: none yet)
};

} // namespace Controls
