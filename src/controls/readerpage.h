#pragma once

#include <QElapsedTimer>
#include <QUrl>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

#include <functional>

class QAction;
class QPoint;
class QWebEngineProfile;
class QWebEngineView;

namespace Controls {

class AheadMark;

// The profile every page of the chapter view is made with: off the record
// (nothing on disk), downloads refused, and what pages may do narrowed once
// for all of them (see readerpage.cpp).
// The one made ahead by startReaderProfile(), if there is one, is handed over.
QWebEngineProfile *makeReaderProfile(QObject *parent);
// Makes that profile ahead, held by owner until makeReaderProfile() takes it.
// The first profile starts the engine's Chromium (its longest stall of the
// event loop), which then comes in a turn of its own.
void startReaderProfile(QObject *owner);

// The engine's context menu for view, without what a one-view reader that
// keeps nothing cannot do; its Back and Forward follow canGoBack and
// canGoForward (the chapter view's history spans several pages); readAloud's
// item "Читать вслух" and print are added at its end (but in a text field).
void showContextMenu(QWebEngineView *view, const QPoint &position, bool canGoBack, bool canGoForward, QAction *print,
                     const std::function<void()> &readAloud = {});

// A page of the chapter view. It stays inside the view and out of the
// desktop's reach (see readerpage.cpp), and is loaded again once when its
// renderer process dies.
class ReaderPage final : public QWebEnginePage
{
    Q_OBJECT

public:
    ReaderPage(QWebEngineProfile *profile, QObject *parent);
    ~ReaderPage() override;

    // Starts a navigation to url. The address already in sight (a double
    // click, a failed load) is reloaded, so the history does not hold it twice.
    void navigate(const QUrl &url);

    // While true, the page's own document request tells the site it is
    // loaded ahead of being chosen (Sec-Purpose, as browsers send it); its
    // reloads and history steps once chosen do not.
    void setAhead(bool ahead);
    bool isAhead() const { return m_ahead; }

    // Back and Forward, from the engine's own menu and actions, go to route
    // (-1 or +1) when one is set; stepOwnHistory() takes the step in this page.
    void setHistoryRoute(std::function<void(int)> route) { m_route = std::move(route); }
    void stepOwnHistory(int offset);

    // An active page out of sight: hidden and frozen (no scripts, no timers,
    // no requests), still drawn where it was.
    void freeze();
    // A page out of sight gives up its renderer: hidden and discarded, its
    // history kept; loaded again when it is made active.
    void discard();

    // Finds text in the loaded page as the find bar does (its first match
    // highlighted and scrolled into view), then calls then. What was found
    // stays known until the page's next load.
    void findAhead(const QString &text, std::function<void()> then);
    bool isFindingAhead() const { return m_finding; }
    QString foundText() const { return m_foundText; }
    QWebEngineFindTextResult found() const { return m_found; }

    // The address last given to navigate(), or null.
    QUrl given() const { return m_given; }
    // Given nothing and showing nothing yet.
    bool isUnused() const;
    // Holds no document of its own yet: no entry in its history.
    bool hasCommittedNothing() const;
    bool hasFailed() const { return m_failed; }
    // Loading, or given an address the engine has not begun to load yet (it
    // says it is loading a moment after load() returns), or ended with
    // loadFinished still to come.
    bool isOnItsWay() const { return m_unstarted || isLoading() || !m_starting.isEmpty(); }
    // Milliseconds since its last load succeeded; -1 while loading, after a
    // failure, or before any load.
    qint64 loadedFor() const;

    void triggerAction(WebAction action, bool checked = false) override;

Q_SIGNALS:
    // The page began a navigation that makes a new entry in its history (a
    // link, a form, a script's assignment), not a history step or a reload.
    void newEntryStarted();

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType) override { return this; }
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override { return {}; }
    // The page's console is the page's business.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    void dropRepeats();
    void recover();

    AheadMark *m_mark = nullptr;  // set on the page while it is ahead
    bool m_ahead = false;
    std::function<void(int)> m_route;
    bool m_reloaded = false;      // loaded again after its renderer died, not done yet
    QUrl m_starting;              // the address of a load started and not ended yet
    QUrl m_given;                 // the address last given to navigate()
    bool m_unstarted = false;     // given it while idle, and no load has started since
    QElapsedTimer m_loaded;       // since the last load succeeded (invalid otherwise)
    bool m_failed = false;        // its last load failed (the engine's error page shows)
    bool m_again = false;         // given the same address again while it loaded
    bool m_finding = false;       // findAhead() waits for the engine's answer
    unsigned m_findRequest = 0;   // the latest findAhead(); older answers are dropped
    QString m_foundText;          // what findAhead() found in this document, and its answer
    QWebEngineFindTextResult m_found;
};

} // namespace Controls
