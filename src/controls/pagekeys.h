#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>

class QKeyEvent;
class QLabel;
class QWebEnginePage;
class QWebEngineView;
class QWidget;

namespace Controls {

class FindBar;

// The chapter view's keys that every reader expects, for the pane that holds
// the web view (part of the web module):
//
// - Find in the page: Ctrl+F (and F3 when nothing is being searched) opens a
//   find bar along the bottom of the pane. It searches as the text is typed,
//   case-insensitively, and shows "3 из 12" or "Не найдено"; Enter and F3 go
//   to the next match, Shift+Enter and Shift+F3 to the previous one, wrapping
//   around; Escape closes it, clears the highlights and gives the focus back
//   to the page. It closes when the view's page starts loading another
//   document and when another page comes into sight. It is made on first use
//   and takes no room while closed.
// - Zoom: Ctrl+plus (Ctrl+=, the keypad's plus), Ctrl+minus, Ctrl+0 and
//   Ctrl+wheel step through Chromium's zoom levels, 25 % to 500 %, or back to
//   100 %; the level holds for every page shown later, and shows for a moment
//   in the view's corner. Nothing of it is kept when the program ends.
// - History: Alt+Left and Alt+Right (and a keyboard's Back and Forward keys)
//   go back and forward in the page's history; the mouse's back and forward
//   buttons the engine handles itself. F5 and Ctrl+R reload, with Shift
//   bypassing the cache.
//
// The keys reach the page first: the engine hands the pane the keys the page
// did not take (QWebEngineView sends them to its parent), and the pane passes
// them on to keyPressed(). Only Ctrl+wheel is taken before the page sees it:
// the engine's own wheel zoom steps by a tenth, from 30 %, and its level is
// dropped whenever the page's renderer changes.
class PageKeys final : public QObject
{
public:
    // For view, shown in pane; layOut is called when the find bar opens or
    // closes, to place the view again (see layOut(const QRect &)).
    PageKeys(QWidget *pane, QWebEngineView *view, std::function<void()> layOut);
    ~PageKeys() override;

    // Chromium's zoom levels, smallest first: the steps of the zoom keys.
    static const QList<qreal> &zoomLevels();

    // A page has come into sight in the view: it gets the zoom in force, and
    // the find bar closes.
    void pageShown(QWebEnginePage *page);

    // Acts on a key that reached the pane (from the page, which did not take
    // it, or from the find bar); returns whether it was one of these keys.
    bool keyPressed(QKeyEvent *event);

    // Places the find bar, if open, along the bottom of pane (the pane's own
    // rectangle) and the zoom label in its corner; returns what is left for
    // the view.
    QRect layOut(const QRect &pane);

    qreal zoom() const { return m_zoom; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void stepZoom(int steps);
    void setZoom(qreal zoom);
    void openFind();
    void closeFind();
    void find(bool backward);
    void showCount(const QString &count);

    QWidget *const m_pane;
    const QPointer<QWebEngineView> m_view;
    const std::function<void()> m_layOut;
    qreal m_zoom = 1.0;
    int m_wheel = 0;                   // Ctrl+wheel turned, in eighths of a degree, not yet a step
    QLabel *m_zoomLabel = nullptr;     // the level, shown for a moment after a change
    QTimer m_zoomShown;
    FindBar *m_bar = nullptr;          // made on first use
    QPointer<QWebEnginePage> m_searched; // the page the bar last searched
    unsigned m_request = 0;            // the latest search; older answers are dropped
};

} // namespace Controls
