#pragma once

#include "align.h"

#include <QUrl>
#include <QWidget>

class QLabel;
class QWebEngineView;

namespace Controls {
class TWebPane;
}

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
// The view has the keys every reader expects (see pagekeys.h): Ctrl+F
// (and F3) finds in the page with a find bar along its bottom that exists
// only while used; Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl+wheel zoom through
// Chromium's levels, 25 % to 500 %, and the zoom holds for every later page
// of the run; Alt+Left and Alt+Right (and the mouse's back and forward
// buttons) go back and forward in the page's history; F5 and Ctrl+R reload.
// The page's own key handlers come first: only the keys a page leaves act.
//
// When the keyboard focus comes into the view, or a page finishes loading
// while it has it, assistive technology is told that the focus is on the page
// (or on what inside the page holds it): a screen reader then names the page
// and starts reading it. Qt itself tells only of the unnamed widget the page
// is drawn in, and the engine only of focus moves inside the page.
//
// The web engine is expensive to start and its libraries are large, so the
// engine's side of this control is a module of the program's own
// (talmeno-web, see webpane.h). Its libraries are loaded on a thread of their
// own once the window has first been painted, and the engine is started as
// soon as they are, unless the window is sliding (the start holds up the
// window for a moment): then once the slide is over. An address assigned
// before that is loaded as soon as the engine is up; the assignment returns
// at once all the same. Should the module be missing or broken, the control
// says so in its place and on standard error; the rest of the window works
// on. Starting a page's renderer process is expensive too: a page is kept
// ready, its renderer started, for the next address. So is the first showing
// of the widget a page is drawn in: the ready page waits shown, out of sight
// (see webpane.cpp), and a page loaded ahead (Anticipate) waits there drawn.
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

    // The user is about to have url assigned (the pointer rests on what will
    // assign it, a key that will is going down): its page may start loading
    // now, out of sight, silent and out of reach, so that the assignment only
    // has to bring it into sight. Nothing is loaded before the engine is up.
    void Anticipate(const QUrl &url);

    // Starts the web engine and makes the view, if not done yet, at once.
    // (The control starts the engine by itself once its window has been
    // painted; an address assigned before it is up is loaded once it is.)
    void Prepare();

    // The engine's view, or null before Prepare() or the first URL, or when
    // the engine's module could not be loaded.
    QWebEngineView *View() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void startEngine();
    void makePane();
    void showFault(const QString &fault);

    Controls::TAlignLayout m_align = Controls::TAlignLayout::None;
    QUrl m_url;
    Controls::TWebPane *m_pane = nullptr;  // the engine's side, once made
    QLabel *m_fault = nullptr;             // why there is none, if it could not be made
    bool m_starting = false;               // waiting for the module, or for a slide to end
};
