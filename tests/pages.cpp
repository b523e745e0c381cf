/*
 * Lets a test look into the chapter view's engine pages, which answer scripts asynchronously. The
 * first three functions read the present state and return at once; waitUntilPainted() and
 * evaluate() start a script and keep the event loop turning through QTest::qWaitFor until its
 * callback has run or the time is up.
 */
#include "pages.h"

#include "reader.h"

#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace Reader {

bool shows(const TForm2 &form, const QUrl &url)
{
    const QWebEngineView *view = form.WebBrowser1->View();
    return view && view->url() == url && !view->page()->isLoading();
}

QUrl shownUrl(const TForm2 &form)
{
    const QWebEngineView *view = form.WebBrowser1->View();
    return view ? view->url() : QUrl();
}

QWebEnginePage *pageOutOfSight(const TForm2 &form, const QString &title)
{
    const QWebEngineView *view = form.WebBrowser1->View();
    const auto pages = form.WebBrowser1->findChildren<QWebEnginePage *>();
    for (QWebEnginePage *page : pages) {
        // Without a view no page is in sight, so the only tests left are a running renderer and
        // the title.
        if ((!view || page != view->page()) && page->renderProcessPid() > 0 && (title.isNull() || page->title() == title))
            return page;
    }
    return nullptr;
}

bool waitUntilPainted(QWebEngineView *view)
{
    // Asked again and again, one question at a time; an answer may come
    // after this function has returned.
    struct Answer
    {
        bool painted = false;
        bool asking = false;
    };
    // Shared with the callbacks, since a plain local would be gone when a late answer writes to
    // it.
    const auto answer = std::make_shared<Answer>();
    const auto painted = [page = QPointer<QWebEnginePage>(view->page()), answer] {
        // A page destroyed during the wait clears the QPointer, and no further question is put.
        if (!answer->asking && page) {
            answer->asking = true;
            page->runJavaScript(QStringLiteral("window.painted === true"), [answer](const QVariant &result) {
                answer->painted = result.toBool();
                answer->asking = false;
            });
        }
        return answer->painted;
    };
    // Drawn is not enough for a click: the view also needs its focus proxy, the engine's widget
    // that takes the input.
    return QTest::qWaitFor(painted, EngineTimeout) && QTest::qWaitFor([view] { return view->focusProxy(); }, EngineTimeout);
}

QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    // The answer may come after this function has given up on it.
    struct Answer
    {
        QVariant value;
        bool given = false;
    };
    const auto answer = std::make_shared<Answer>();
    page->runJavaScript(script, [answer](const QVariant &value) {
        answer->value = value;
        answer->given = true;
    });
    if (!QTest::qWaitFor([answer] { return answer->given; }, EngineTimeout))
        qWarning("no answer from the page to %s", qPrintable(script));
    return answer->value;
}

} // namespace Reader
