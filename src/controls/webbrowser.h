#pragma once

#include "align.h"

#include <QList>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

// An embedded web view. Assigning URL stores the address and starts a navigation
// to it, every time, even when the view already shows that address. Links are
// followed inside the view, those that ask for a new window too; pop-ups that
// no click asked for are blocked, and the page never opens a window of its own
// (no JavaScript dialogs, no file choosers, no password prompts). Downloads
// are refused. Addresses that are no web page (mailto:, tel:, custom schemes)
// start no program, but for a mail link that the user clicked, which goes to
// the desktop's mail program. The page's requests for permissions (location,
// notifications, camera, microphone, the screen, the mouse pointer, the
// clipboard, full screen) are refused at once. The context menu offers
// nothing that would save a file or open a second window. Nothing is kept on
// disk: the view browses off the record. Each address assigned gets a page
// (and renderer process) of its own, so that a page that hangs never holds up
// the next; a page whose renderer process dies is loaded again.
//
// When the keyboard focus comes into the view, or a page finishes loading
// while it has it, assistive technology is told that the focus is on the page
// (or on what inside the page holds it): a screen reader then names the page
// and starts reading it. Qt itself tells only of the unnamed widget the page
// is drawn in, and the engine only of focus moves inside the page.
//
// The web engine is expensive to start, so the view behind this control is
// made once its window has first been painted (or on first use, if earlier).
// Starting a page's renderer process is expensive too: a page is kept ready,
// its renderer started, for the next address, made once the view has had time
// to show the last one.
class TWebBrowser final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(Controls::TAlignLayout Align READ Align WRITE setAlign)
    Q_PROPERTY(QUrl URL READ URL WRITE setURL)

public:
    explicit TWebBrowser(QWidget *parent = nullptr);
    ~TWebBrowser() override;

    Controls::TAlignLayout Align() const { return m_align; }
    void setAlign(Controls::TAlignLayout align);

    QUrl URL() const { return m_url; }
    void setURL(const QUrl &url);

    // Starts the web engine and makes the view, if not done yet.
    void Prepare();

    // The engine's view, or null before Prepare() or the first URL.
    QWebEngineView *View() const { return m_view; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWebEnginePage *takeReadyPage();
    void tidy();
    void startAnnouncing();
    void announceFocus();

    Controls::TAlignLayout m_align = Controls::TAlignLayout::None;
    QUrl m_url;
    // The pages are this control's children, never the view's: the view only
    // shows them (setPage() leaves a page that is not its child alone), and
    // this control deletes them, always before the profile they were made with.
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
    QWebEnginePage *m_ready = nullptr;    // the next address's page, renderer started
    QList<QWebEnginePage *> m_replaced;   // shown before, waiting to be deleted
    QTimer m_tidy;                        // deletes those and makes the ready page
    // Telling assistive technology where the focus is in the view: what it
    // was last told (nothing once the focus has left the view), and the poll
    // that waits for a page's content after the page has loaded.
    struct Announced
    {
        unsigned id = 0;
        QString name;
        bool hasContent = false;
        bool operator!=(const Announced &o) const { return id != o.id || name != o.name || hasContent != o.hasContent; }
    };
    static constexpr int AnnouncePoll = 50;
    static constexpr int AnnounceTicks = 100;
    Announced m_announced;
    QTimer m_announce;
    int m_announceTicks = 0;
};
