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

    // Starts a navigation to url (see ReaderPane::load for which page gets it).
    virtual void load(const QUrl &url) = 0;
    // The user is about to ask for url: its page may be loaded ahead, out of
    // sight, and shown at once when load(url) comes.
    virtual void anticipate(const QUrl &url) = 0;
    // The engine's view inside the pane.
    virtual QWebEngineView *view() const = 0;
};

// Set (true) on a widget the pane puts into the window outside itself that
// is no control of the window: assistive technology is not shown it.
inline constexpr char OutOfReachProperty[] = "talmenoOutOfReach";

// The module's entry points: the identity of the build it belongs to (a C
// string, BuildConfig::WebModuleIdentity of that build; the program uses
// only a module that says the same as itself), and the function that makes
// the pane as a child of parent. A change to this file is a change of the
// interface: raise TALMENO_WEB_INTERFACE in CMakeLists.txt.
inline constexpr char WebModuleIdentitySymbol[] = "talmeno_web_module_identity";
using MakeWebPane = TWebPane *(*)(QWidget *parent);
inline constexpr char MakeWebPaneSymbol[] = "talmeno_make_web_pane";

} // namespace Controls
