#pragma once

#include <QWidget>

class QUrl;
class QWebEngineView;

namespace Controls {

// The web engine's side of TWebBrowser: the view, its pages and their
// profile. It lives in a module of its own (talmeno-web), the one part of the
// program that links the web engine, so that the engine's libraries are
// loaded after the window is on screen rather than before it.
class TWebPane : public QWidget
{
public:
    using QWidget::QWidget;

    // Starts a navigation to url in a fresh page.
    virtual void load(const QUrl &url) = 0;
    // The engine's view inside the pane.
    virtual QWebEngineView *view() const = 0;
};

// The module's entry points: the version of the program it was built with
// (a C string), and the function that makes the pane as a child of parent.
inline constexpr char WebModuleVersionSymbol[] = "talmeno_web_module_version";
using MakeWebPane = TWebPane *(*)(QWidget *parent);
inline constexpr char MakeWebPaneSymbol[] = "talmeno_make_web_pane";

} // namespace Controls
