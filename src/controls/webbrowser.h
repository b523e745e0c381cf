#pragma once

#include "align.h"
#include "webpane.h"

#include <QStringList>
#include <QUrl>
#include <QWidget>

class QLabel;
class QWebEngineView;

// An embedded web view. Assigning URL shows its page, loaded anew unless it
// was loaded ahead (Anticipate). The engine (webpane.h) starts once the window
// is first painted, never during a slide; without it the control says why.
class TWebBrowser final : public QWidget, private Controls::TWebPane::Client
{
    Q_OBJECT
    Q_PROPERTY(Controls::TAlignLayout Align READ Align WRITE setAlign)
    Q_PROPERTY(QUrl URL READ URL WRITE setURL)
    Q_PROPERTY(int AheadLifetime READ AheadLifetime WRITE setAheadLifetime)

public:
    explicit TWebBrowser(QWidget *parent = nullptr);
    ~TWebBrowser() override;

    Controls::TAlignLayout Align() const { return m_align; }
    void setAlign(Controls::TAlignLayout align);

    QUrl URL() const { return m_url; }
    void setURL(const QUrl &url);

    // The user is about to have url assigned: its page may start loading now,
    // out of sight, so that the assignment only brings it into sight, with
    // find (if given) found in it as FindText() would. It runs as a page in
    // sight would until HoldStill(url). Nothing is loaded before the engine is up.
    void Anticipate(const QUrl &url, const QString &find = QString());
    // The user's intent has left url: its page loaded ahead holds still
    // (frozen) from the end of its load until url is assigned.
    void HoldStill(const QUrl &url);

    // How long a page loaded ahead stays good for its assignment after its
    // load ended (ms): a reader resting on an entry and reading on in the
    // table of contents for a while still gets it at once.
    static constexpr int DefaultAheadLifetime = 60000;
    int AheadLifetime() const { return m_aheadLifetime; }
    void setAheadLifetime(int ms);

    // Starts the web engine and makes the view, if not done yet, at once.
    // (The control starts the engine by itself once its window has been
    // painted; an address assigned before it is up is loaded once it is.)
    void Prepare();

    // The engine's view, or null until the engine is up (see Prepare()), or
    // when the engine's module could not be loaded.
    QWebEngineView *View() const;

    // Finds text in the page in sight once it has loaded, with the find bar.
    void FindText(const QString &text);

public Q_SLOTS:
    // Reads the text of url's page out of sight: TextRead tells it.
    void ReadText(const QUrl &url);
    // The control is moving (its tab slides): the engine's start and the work
    // after an address wait until it stops.
    void setMoving(bool moving);

Q_SIGNALS:
    // The text of url's page, or ok false if it could not be read.
    void TextRead(const QUrl &url, const QString &text, bool ok);
    // The zoom of the pages changed (1.0: none).
    void ZoomChanged(double zoom);
    // The reader asked to find text in the whole textbook.
    void FindInTextbook(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void textRead(const QUrl &url, const QString &text, bool ok) override { Q_EMIT TextRead(url, text, ok); }
    void zoomChanged(qreal zoom) override { Q_EMIT ZoomChanged(zoom); }
    void findInTextbook(const QString &text) override { Q_EMIT FindInTextbook(text); }
    void resizeEvent(QResizeEvent *event) override;

private:
    void startEngine();
    void makePane();
    void showFault(const QString &fault);
    void showLook();
    void settleSoon();
    void settle();

    Controls::TAlignLayout m_align = Controls::TAlignLayout::None;
    QUrl m_url;
    Controls::TWebPane *m_pane = nullptr;  // the engine's side, once made
    QLabel *m_fault = nullptr;             // why there is none, if it could not be made
    bool m_starting = false;               // waiting for the module to load
    bool m_engineStarted = false;          // the module's engine started, the pane still to be made
    bool m_settling = false;               // waiting for the window to come to rest
    bool m_moving = false;                 // see setMoving()
    bool m_startWhenStill = false;         // startEngine() once it stops moving
    bool m_settleWhenStill = false;        // settle() likewise
    int m_aheadLifetime = DefaultAheadLifetime;
    QList<QUrl> m_pendingReads;           // texts asked for before the engine was up
    QString m_pendingFind;                // text to find, likewise
};
