#pragma once

// What the test classes of the reader's window start each test from: the
// window on a site, shown and active, the web engine up, and a watch for
// windows of a page's own; and the steps most tests take in the chapter view.
// Linked with the engine (talmeno_testpages).

#include "Unit2.h"
#include "guards.h"
#include "testsite.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class QWebEnginePage;
class QWebEngineView;

class ReaderFixture : public QObject
{
    Q_OBJECT

public:
    // What openWindow() waits for once the window is shown and active.
    enum class Wait {
        EngineUp,    // the chapter view's web view made (the engine starts once the window is on screen)
        WindowShown, // nothing more
    };
    // Whether a window besides the reader's (a dialog, a pop-up, a page's
    // own) fails the test; watched, such a window is closed at once.
    enum class Strays { Fail, Allowed };

protected:
    // A site of the test's own serving the chapters (TestSite::addChapters),
    // listening; null if it could not listen.
    static std::unique_ptr<TestSite> chapterSite();

    // For init(): the reader's window on site, shown and made active. A
    // failure fails the test before it starts.
    void openWindow(const QUrl &site, Wait wait = Wait::EngineUp, Strays strays = Strays::Fail);
    // For cleanup(): fails the test if a stray window was seen; the window goes.
    void closeWindow();
    // Fails the test if the watch has seen a stray window.
    void expectNoStrayWindows();

    // The chapter view's web view, null before the engine is up.
    QWebEngineView *view() const;
    QUrl chapterUrl(int chapter) const;
    // Clicks chapter n's entry, going back to the table of contents first if
    // need be; returns once the slide is over.
    void choose(int chapter);
    // Whether the chapter view shows chapter n's page, loaded, and (where the
    // window has the keyboard) the page holds the keyboard focus. A page may
    // be drawn in a new widget after a navigation, which takes the focus a
    // moment later: keys sent before that go to the widget left behind.
    bool showing(int chapter) const;
    // Chooses chapter n and waits until it is showing.
    void showChapter(int chapter);
    // The page in sight or out of sight that was given chapter n's address,
    // or null.
    QWebEnginePage *pageGiven(int chapter) const;
    // That page once it has loaded that address (or the engine's error page
    // for it), or null. A page says it is loading only a moment after it was
    // given the address: not loading is not enough.
    QWebEnginePage *loadedAhead(int chapter) const;
    // The chapter view's pages as they are (the address each was given, its
    // address, whether it is loading), for a failure's message.
    QString pagesNow() const;

    // Whether the window gets the keys here (it does not on weston's headless
    // backend); skips the test if not, and the test then returns.
    bool needsKeyboard();
    // Presses and releases key where the keyboard focus is.
    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The value of script run in the page in sight, waited for.
    QVariant js(const QString &script) const;
    // Clicks the page's link "next", as a user does, at its middle. (A link
    // followed by a script alone leaves the page before it with no user's
    // action to show for it, and the engine's Back passes such a page by.)
    void followLink();

    std::unique_ptr<TForm2> m_form;
    std::unique_ptr<StrayWindowWatch> m_strays;
};
