#pragma once

#include "pagehistory.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <QUrl>

class QRect;
class QWebEngineProfile;
class QWidget;

namespace Controls {

class AsideView;
class LoadAhead;
class ReaderPage;
class TextReader;

// The pages of the chapter view as one browser tab: the page in sight, the
// ready page for the next address (maybe loaded ahead) and the history's
// pages. Each has a renderer process of its own.
class PageSession final : public QObject
{
    Q_OBJECT

public:
    // The ready page is drawn in a view of its own at the bottom of window,
    // under its controls (see placeAside()).
    PageSession(QWidget *window, QObject *parent);
    ~PageSession() override;

    // The page in sight; never null.
    ReaderPage *shown() const { return m_shown; }

    // The address assigned to the view: its page loaded ahead comes into
    // sight as it is, any other address gets a page of its own.
    void open(const QUrl &url);
    // The reader is about to assign url: its page starts loading out of
    // sight, finds find (if given) once loaded, and runs until holdStill(url).
    void anticipate(const QUrl &url, const QString &find);
    // The reader's intent has left url: its page loaded ahead is frozen once
    // its load has ended (and it is laid out), until it is chosen.
    void holdStill(const QUrl &url);
    // Makes the ready page for the next address, if there is none; for when
    // the window has come to rest after an address (no slide runs).
    void prepareNextPage();

    // One history across the pages: a step back from the first entry of the
    // page in sight goes to the page of the address before, at its last entry.
    bool canGoBack() const;
    bool canGoForward() const;
    void back();
    void forward();

    // The zoom of every page, in sight or not.
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);

    // How long a page loaded ahead is good for after its load ended (ms);
    // after that it is released.
    void setAheadLifetime(int ms);

    // Where the ready page is drawn: the place and size of the view in sight,
    // in the window's coordinates.
    void placeAside(const QRect &inWindow);

    // Reads the text of the page at url (textRead() tells it; see TextReader).
    void readText(const QUrl &url);

Q_SIGNALS:
    // From now on the view in sight shows page.
    void shownChanged(Controls::ReaderPage *page);
    // The text of url's page, or ok false if it could not be read.
    void textRead(const QUrl &url, const QString &text, bool ok);

private:
    ReaderPage *makePage();
    ReaderPage *spareOrNewPage();
    void makeReady();
    void replaceReady();
    void renewStaleReady();
    void show(ReaderPage *page);
    void putAway(ReaderPage *page);
    ReaderPage *pageToRead();

    QWebEngineProfile *m_profile = nullptr;
    QPointer<AsideView> m_aside;
    ReaderPage *m_shown = nullptr;
    ReaderPage *m_ready = nullptr;  // the next address's page, drawn aside; maybe loaded ahead
    ReaderPage *m_spare = nullptr;  // never used; to be the next ready page
    PageHistory m_history;
    QSize m_readySize; // the size of the view aside when the ready page was made
    qreal m_readyZoom = 1.0; // and the zoom
    LoadAhead *m_ahead = nullptr;   // the ready page, once given an address ahead
    QElapsedTimer m_shownSince;
    QTimer m_renew;
    qreal m_zoom = 1.0;
    TextReader *m_reader = nullptr;
};

} // namespace Controls
