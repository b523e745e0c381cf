#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QVariant;

namespace Controls {

class ReaderPage;

// Reads the text of pages for the textbook's search, on pages the session
// lends: from a page that has it already, or by loading the address out of
// sight, at most MaxReading at once. Each text is kept for the session.
class TextReader final : public QObject
{
    Q_OBJECT

public:
    using Borrow = std::function<ReaderPage *()>;
    using GiveBack = std::function<void(ReaderPage *)>;

    TextReader(Borrow borrow, GiveBack giveBack, QObject *parent);

    // Reads url's text (textRead() tells it); shown is the page in sight.
    void read(const QUrl &url, ReaderPage *shown);
    // Keeps the text of page, which has loaded, and tells it.
    void remember(ReaderPage *page);
    // The session is going: nothing more is told.
    void close() { m_closing = true; }

    static constexpr int MaxReading = 2;

Q_SIGNALS:
    // The text of url's page, or ok false if it could not be read.
    void textRead(const QUrl &url, const QString &text, bool ok);
    // No page is reading any more.
    void idle();

private:
    void readNext();
    void load(ReaderPage *page, const QUrl &url);
    void done(QObject *reading, const QUrl &url, const QString &text, bool ok);
    static void readBodyText(ReaderPage *page, std::function<void(const QVariant &)> then);

    // A page loaded for its text alone, with what waits on its read.
    struct Reading
    {
        ReaderPage *page;
        QObject *what;
    };

    Borrow m_borrow;
    GiveBack m_giveBack;
    QHash<QUrl, QString> m_texts; // the text of each page read, by its address
    QList<QUrl> m_toRead;
    QList<Reading> m_reading;
    bool m_closing = false;
};

} // namespace Controls
