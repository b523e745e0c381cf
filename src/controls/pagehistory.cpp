/*
 * Joins the own histories of several pages into one line of stops, with m_at the one in sight.
 * Back and Forward move inside the current page first, and cross to a neighbour only when it has
 * nothing further back, or stands at its exit entry or past it. Crossing changes m_at alone;
 * freezeOrDiscard() then works out from m_at which pages out of sight to freeze, wake or discard.
 */
#include "pagehistory.h"

#include "readerpage.h"

#include <QWebEngineHistory>

#include <utility>

namespace Controls {

PageHistory::PageHistory(PutAway putAway, Wake wake)
    : m_putAway(std::move(putAway))
    , m_wake(std::move(wake))
{
}

void PageHistory::goOnWith(ReaderPage *page)
{
    if (m_at >= 0) {
        // Must come before the exit is recorded, as it resets it to -1. With stops A, B, C and A
        // in sight, going on with D puts away C, then B, and leaves A, D with m_at 1.
        dropForward();
        m_stops[m_at].exit = m_stops.at(m_at).page->history()->currentItemIndex();
    }
    m_stops.append({page, -1});
    m_at = int(m_stops.size()) - 1;
}

bool PageHistory::canGoBack() const
{
    return m_at >= 0 && (current()->history()->canGoBack() || m_at > 0);
}

bool PageHistory::canGoForward() const
{
    return m_at >= 0 && (m_stops.at(m_at).exit >= 0 || current()->history()->canGoForward());
}

ReaderPage *PageHistory::back()
{
    if (m_at < 0)
        return nullptr;
    if (current()->history()->canGoBack()) {
        current()->stepOwnHistory(-1);
        return nullptr;
    }
    if (m_at == 0)
        return nullptr;
    --m_at;
    return current();
}

ReaderPage *PageHistory::forward()
{
    if (m_at < 0)
        return nullptr;
    QWebEngineHistory *history = current()->history();
    const int exit = m_stops.at(m_at).exit;
    if (exit >= 0 && history->currentItemIndex() >= exit) {
        // A next stop exists here: an exit is set only just before one is appended, and
        // dropForward() clears it along with the stops after it.
        ++m_at;
        return current();
    }
    if (history->canGoForward())
        current()->stepOwnHistory(1);
    return nullptr;
}

void PageHistory::dropForward()
{
    if (m_at < 0)
        return;
    // Each stop is off the list before m_putAway gets its page, the newest first.
    while (m_stops.size() > m_at + 1)
        m_putAway(m_stops.takeLast().page);
    m_stops[m_at].exit = -1;
}

void PageHistory::entryChanged()
{
    // With exit 2, entry 3 lies past the point where the next page took over, so the later pages
    // go; at entries 0 to 2 they stay.
    if (m_at >= 0 && m_stops.at(m_at).exit >= 0 && current()->history()->currentItemIndex() > m_stops.at(m_at).exit)
        dropForward();
    freezeOrDiscard();
}

// Whether one Back or Forward from the entry in sight shows the page of stop.
bool PageHistory::isOneStepAway(int stop) const
{
    const QWebEngineHistory *own = current()->history();
    if (stop == m_at - 1)
        return !own->canGoBack();
    const int exit = m_stops.at(m_at).exit;
    return stop == m_at + 1 && exit >= 0 && own->currentItemIndex() >= exit;
}

void PageHistory::freezeOrDiscard()
{
    using State = QWebEnginePage::LifecycleState;
    for (int i = 0; i < m_stops.size(); ++i) {
        Stop &stop = m_stops[i];
        if (i == m_at)
            continue;
        if (m_wakeNone || !isOneStepAway(i)) {
            // Cleared so that a late end of the load it was woken for is ignored by loadEnded().
            stop.waking = false;
            stop.page->discard();
        } else if (stop.page->lifecycleState() == State::Discarded) {
            // Set before the call, so the next pass sees a load under way and doesn't freeze the
            // page until loadEnded() has cleared the mark.
            stop.waking = true;
            m_wake(stop.page);
        } else if (!stop.waking) {
            stop.page->freeze();
        }
    }
}

void PageHistory::loadEnded(ReaderPage *page)
{
    // The page in sight may have gone to another entry without a new address.
    if (page == current()) {
        freezeOrDiscard();
        return;
    }
    for (int i = 0; i < m_stops.size(); ++i) {
        Stop &stop = m_stops[i];
        // A load cut off may tell its end after the page was woken anew.
        if (stop.page != page || !stop.waking || page->isOnItsWay())
            continue;
        stop.waking = false;
        if (isOneStepAway(i))
            page->freeze();
    }
}

void PageHistory::wakeNone()
{
    // Sends every stop but the current one down the discard branch, even one that is a step away
    // or still waking.
    m_wakeNone = true;
    freezeOrDiscard();
}

void PageHistory::wakeAgain()
{
    m_wakeNone = false;
    freezeOrDiscard();
}

} // namespace Controls
