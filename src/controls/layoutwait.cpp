#include "layoutwait.h"

#include "readerpage.h"

#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWebEngineScript>

#include <utility>

namespace Controls {

namespace {

// A page whose last frame did not have the size it will be seen at is asked
// again, first after LayoutRetry ms, then twice as long each time up to
// LayoutRetryMax ms, for as long as it is pending.
constexpr int LayoutRetry = 50;
constexpr int LayoutRetryMax = 800;

} // namespace

LayoutWait::LayoutWait(SeenAt seenAt, Pending pending, QObject *parent)
    : QObject(parent)
    , m_seenAt(std::move(seenAt))
    , m_pending(std::move(pending))
{
}

void LayoutWait::freezeOnceLaidOut(ReaderPage *page)
{
    ask(page, ++m_wait, LayoutRetry);
}

// Asks page for the size its last animation frame had (null before one), again
// after retry ms while it is not the size it will be seen at, as long as page
// is pending and wait is the newest wait.
void LayoutWait::ask(ReaderPage *page, int wait, int retry)
{
    const QPointer<ReaderPage> waiting(page);
    const auto pending = [this, waiting, wait] { return waiting && wait == m_wait && m_pending(waiting); };
    page->runJavaScript(QStringLiteral("(() => { const seen = window.frameSize || null; window.frameSize = null;"
                                       " requestAnimationFrame(() => { window.frameSize = [innerWidth, innerHeight]; });"
                                       " return seen; })()"),
                        QWebEngineScript::ApplicationWorld,
                        [this, waiting, wait, retry, pending](const QVariant &answer) {
        if (!pending())
            return;
        const QSize seenAt = m_seenAt();
        const QVariantList size = answer.toList();
        if (!seenAt.isValid()
            || (size.size() == 2 && qAbs(size.at(0).toInt() - seenAt.width()) <= 1
                && qAbs(size.at(1).toInt() - seenAt.height()) <= 1)) {
            waiting->freeze();
            return;
        }
        QTimer::singleShot(retry, this, [this, waiting, wait, retry, pending] {
            if (pending())
                ask(waiting, wait, qMin(2 * retry, LayoutRetryMax));
        });
    });
}

} // namespace Controls
