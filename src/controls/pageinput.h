#pragma once

#include <QObject>

#include <functional>

class QEvent;
class QKeyEvent;
class QWebEngineView;
class QWidget;

namespace Controls {

// The input a view's page widget gets, taken before the page sees it:
// Ctrl+wheel in zoom steps, the mouse's back and forward buttons, and keys
// that a handler takes first (reading aloud's, Escape above all). Each
// press, release or touch is told, after which a page may ask to print.
// The page widget learns its screen place only from its own move events: it
// is told whenever what holds pane moves.
class PageInput final : public QObject
{
    Q_OBJECT

public:
    using KeyHandler = std::function<bool(const QKeyEvent *)>;

    PageInput(QWebEngineView *view, QWidget *pane);

    // Keys offered to handler before the page; true: taken.
    void setKeyHandler(KeyHandler handler) { m_keys = std::move(handler); }

Q_SIGNALS:
    void zoomStepped(int steps);
    void backPressed();
    void forwardPressed();
    void input();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool pageWidgetEvent(QEvent *event);

    QWebEngineView *m_view = nullptr;
    QWidget *m_pane = nullptr;
    KeyHandler m_keys;
    int m_wheel = 0; // Ctrl+wheel turned, in eighths of a degree, not yet a step
};

} // namespace Controls
