#include "pagehistory.h"

#include "readerpage.h"

#include <QWebEngineHistory>

#include <utility>

namespace Controls {

namespace {

// How many pages on each side of the page in sight keep their renderer
// (frozen, still drawn); pages further away are discarded and loaded again
// when the reader steps back to them.
constexpr int KeptAwake = 1;

} // namespace

PageHistory::PageHistory(PutAway putAway)
    : m_putAway(std::move(putAway))
{
}

void PageHistory::goOnWith(ReaderPage *page)
{
    if (m_at >= 0) {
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
    while (m_stops.size() > m_at + 1)
        m_putAway(m_stops.takeLast().page);
    m_stops[m_at].exit = -1;
}

void PageHistory::entryChanged()
{
    if (m_at >= 0 && m_stops.at(m_at).exit >= 0 && current()->history()->currentItemIndex() > m_stops.at(m_at).exit)
        dropForward();
}

void PageHistory::freezeOrDiscard()
{
    for (int i = 0; i < m_stops.size(); ++i) {
        if (i != m_at && qAbs(i - m_at) <= KeptAwake)
            m_stops.at(i).page->freeze();
    }
    discardFurtherThan(KeptAwake);
}

void PageHistory::discardFurtherThan(int distance)
{
    for (int i = 0; i < m_stops.size(); ++i) {
        ReaderPage *page = m_stops.at(i).page;
        if (i != m_at && qAbs(i - m_at) > distance
            && page->lifecycleState() != QWebEnginePage::LifecycleState::Discarded)
            page->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
    }
}

} // namespace Controls
