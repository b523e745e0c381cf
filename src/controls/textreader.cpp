#include "textreader.h"

#include "readerpage.h"

#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <algorithm>
#include <utility>

namespace Controls {

namespace {

// How long a page read for its text may take to load (ms).
constexpr int ReadLimit = 20000;

} // namespace

TextReader::TextReader(Borrow borrow, GiveBack giveBack, QObject *parent)
    : QObject(parent)
    , m_borrow(std::move(borrow))
    , m_giveBack(std::move(giveBack))
{
}

// The text of page's document, to then (invalid if the page went first). In a
// world of its own: the page's scripts cannot stand in for what it says.
void TextReader::readBodyText(ReaderPage *page, std::function<void(const QVariant &)> then)
{
    page->runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                        QWebEngineScript::ApplicationWorld, std::move(then));
}

void TextReader::remember(ReaderPage *page)
{
    const QUrl url = page->url();
    readBodyText(page, [this, url](const QVariant &text) {
        if (m_closing || !text.isValid())
            return;
        m_texts.insert(url, text.toString());
        Q_EMIT textRead(url, text.toString(), true);
    });
}

void TextReader::read(const QUrl &url, ReaderPage *shown)
{
    if (const auto known = m_texts.constFind(url); known != m_texts.constEnd()) {
        const QString text = known.value();
        QTimer::singleShot(0, this, [this, url, text] { Q_EMIT textRead(url, text, true); });
        return;
    }
    if (m_toRead.contains(url)
        || std::any_of(m_reading.cbegin(), m_reading.cend(), [&url](const Reading &r) { return r.page->given() == url; }))
        return; // on its way
    if (shown->url() == url && shown->loadedFor() >= 0) {
        remember(shown);
        return;
    }
    m_toRead.append(url);
    readNext();
}

void TextReader::readNext()
{
    while (m_reading.size() < MaxReading && !m_toRead.isEmpty())
        load(m_borrow(), m_toRead.takeFirst());
}

// Loads url into page for its text, without its pictures; tells it, or that
// it could not be read.
void TextReader::load(ReaderPage *page, const QUrl &url)
{
    // What waits on this one read; gone with it.
    auto *reading = new QObject(page);
    m_reading.append({page, reading});
    page->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    connect(page, &QWebEnginePage::loadFinished, reading, [this, page, reading, url](bool ok) {
        if (!ok) {
            done(reading, url, QString(), false);
            return;
        }
        const QPointer<QObject> still(reading);
        readBodyText(page, [this, still, url](const QVariant &text) {
            if (!m_closing && still)
                done(still, url, text.toString(), text.isValid());
        });
    });
    // A site that never answers does not keep the reader waiting for good.
    QTimer::singleShot(ReadLimit, reading, [this, reading, url] { done(reading, url, QString(), false); });
    page->navigate(url);
}

// One read is over. A page that read its text goes on to the next address
// (its renderer already runs); one that failed makes way for a new one.
void TextReader::done(QObject *reading, const QUrl &url, const QString &text, bool ok)
{
    const auto it = std::find_if(m_reading.begin(), m_reading.end(), [reading](const Reading &r) { return r.what == reading; });
    if (it == m_reading.end())
        return;
    ReaderPage *page = it->page;
    m_reading.erase(it);
    reading->deleteLater();
    if (ok)
        m_texts.insert(url, text);
    Q_EMIT textRead(url, text, ok);
    if (ok && !m_toRead.isEmpty()) {
        load(page, m_toRead.takeFirst());
        return;
    }
    m_giveBack(page);
    // The next page once this one is gone.
    QMetaObject::invokeMethod(this, [this] {
        readNext();
        if (m_reading.isEmpty())
            Q_EMIT idle();
    }, Qt::QueuedConnection);
}

} // namespace Controls
