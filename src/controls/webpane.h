#pragma once

#include <QWidget>

class QObject;
class QString;
class QUrl;
class QWebEngineView;

namespace Controls {

// The reader's two looks.
enum class ColorScheme { Light, Dark };

// The web engine's side of TWebBrowser, in a module of its own (talmeno-web),
// the one part of the program that links the engine, so that the engine's
// libraries are loaded after the window is on screen.
class TWebPane : public QWidget
{
public:
    // What the pane tells the control that holds it.
    class Client
    {
    public:
        // The text of url's page, as readText() asked, or ok false.
        virtual void textRead(const QUrl &url, const QString &text, bool ok) = 0;
        // The zoom of the pages changed.
        virtual void zoomChanged(qreal zoom) = 0;
        // The reader asked to find text in the whole textbook.
        virtual void findInTextbook(const QString &text) = 0;

    protected:
        ~Client() = default;
    };

    using QWidget::QWidget;

    virtual void setClient(Client *client) = 0;

    // Starts a navigation to url.
    virtual void load(const QUrl &url) = 0;
    // The user is about to ask for url: its page may be loaded ahead, with
    // find (if not empty) found in it, as findText() finds it.
    virtual void anticipate(const QUrl &url, const QString &find) = 0;
    // The user's intent has left url: its page loaded ahead holds still once loaded.
    virtual void holdStill(const QUrl &url) = 0;
    // The window has come to rest after load() (no slide runs).
    virtual void settle() = 0;
    // How long a page loaded ahead is good for after its load ended (ms).
    virtual void setAheadLifetime(int ms) = 0;
    // Reads the text of url's page, out of sight; the client is told.
    virtual void readText(const QUrl &url) = 0;
    // Finds text in the page in sight, once it has loaded, with the find bar.
    virtual void findText(const QString &text) = 0;
    // The engine's view inside the pane.
    virtual QWebEngineView *view() const = 0;
    // The look the pages are shown in, and the one the engine was started in.
    virtual void setColorScheme(ColorScheme shown, ColorScheme engine) = 0;
};

// The module's entry points: the identity of the build it belongs to (the
// program uses only a module that says the same as itself), and the function
// that makes the pane. A change to this file is a change of the interface:
// raise TALMENO_WEB_INTERFACE in CMakeLists.txt.
inline constexpr char WebModuleIdentitySymbol[] = "talmeno_web_module_identity";
using MakeWebPane = TWebPane *(*)(QWidget *parent);
inline constexpr char MakeWebPaneSymbol[] = "talmeno_make_web_pane";
// Starts the engine (its Chromium, and the profile of the pages, which owner
// holds until the next pane made takes it), so that the engine's start and
// the pane's making come in separate turns of the event loop.
using StartWebEngine = void (*)(QObject *owner);
inline constexpr char StartWebEngineSymbol[] = "talmeno_start_web_engine";

} // namespace Controls
