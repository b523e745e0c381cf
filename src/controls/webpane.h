#pragma once

#include <QWidget>

class QUrl;
class QWebEngineView;

namespace Controls {

// The web engine's side of TWebBrowser, in a module of its own (talmeno-web),
// the one part of the program that links the engine, so that the engine's
// libraries are loaded after the window is on screen.
class TWebPane : public QWidget
{
public:
    using QWidget::QWidget;

    // Starts a navigation to url.
    virtual void load(const QUrl &url) = 0;
    // The user is about to ask for url: its page may be loaded ahead.
    virtual void anticipate(const QUrl &url) = 0;
    // The window has come to rest after load() (no slide runs).
    virtual void settle() = 0;
    // How long a page loaded ahead is good for after its load ended (ms).
    virtual void setAheadLifetime(int ms) = 0;
    // The engine's view inside the pane.
    virtual QWebEngineView *view() const = 0;
};

// The module's entry points: the identity of the build it belongs to (the
// program uses only a module that says the same as itself), and the function
// that makes the pane. A change to this file is a change of the interface:
// raise TALMENO_WEB_INTERFACE in CMakeLists.txt.
inline constexpr char WebModuleIdentitySymbol[] = "talmeno_web_module_identity";
using MakeWebPane = TWebPane *(*)(QWidget *parent);
inline constexpr char MakeWebPaneSymbol[] = "talmeno_make_web_pane";

} // namespace Controls
