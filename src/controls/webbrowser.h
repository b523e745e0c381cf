#pragma once

#include "align.h"

#include <QUrl>
#include <QWidget>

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
// The web engine is expensive to start, so the view behind this control is
// made once its window has first been painted (or on first use, if earlier).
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
    Controls::TAlignLayout m_align = Controls::TAlignLayout::None;
    QUrl m_url;
    QWebEngineProfile *m_profile = nullptr;
    QWebEngineView *m_view = nullptr;
};
