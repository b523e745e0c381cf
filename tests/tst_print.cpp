// Printing a chapter: Qt's print dialog with its preview, opened by the
// reader (Ctrl+P, the context menu) or by the page's own window.print()
// right after the reader's click, never by a page on its own nor by one out
// of sight; one dialog at a time; a page still loading printed once loaded,
// or a message why not. (What is printed: tst_printpdf.)
//
// The test runs in a fresh, empty home directory (see main() below).

#include "Unit2.h"
#include "freshhome.h"
#include "pages.h"
#include "printedchapter.h"
#include "reader.h"
#include "readerfixture.h"
#include "testsite.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

using Reader::entry;
using Reader::pagePath;

// A page that asks to be printed as it loads.
const QByteArray PrintsOnLoad = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>On load</title></head><body>"
                                "<h1>On load</h1><script>window.print();"
                                "addEventListener('load', () => window.print());</script></body></html>";

// A page whose button asks for print from a timer, well after the click.
QByteArray printsLater()
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Later</title></head><body style=\"margin:0\">"
           "<button id=\"later\" onclick=\"setTimeout(() => window.print(), 2500)\" style=\""
           + TestSite::cssBox(TestSite::buttonArea()) + "\">Later</button>" + QByteArray(TestSite::PaintedScript)
           + "</body></html>";
}

// How the dialog is asked for.
enum class Asked {
    CtrlP,           // Ctrl+P in the page
    MenuItem,        // the context menu's item
    ButtonClicked,   // the page's print button, clicked
    PageOnLoad,      // the page's own window.print() as it loads, right after the click on the link to it
    TimerAfterClick, // the page's window.print() from a timer, long after a click
    PageAhead,       // a page loaded ahead calls window.print() as it loads
};

// What a page still loading comes to.
enum class Load { Loads, FailsMeanwhile, FailedBefore };

} // namespace

Q_DECLARE_METATYPE(Asked)
Q_DECLARE_METATYPE(Load)

class tst_Print final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void dialogOpensOnlyForTheReader_data();
    void dialogOpensOnlyForTheReader();
    void oneDialogAtATime();
    void pageStillLoading_data();
    void pageStillLoading();

private:
    void openChapter(int chapter);
    int dialogs() const;
    void watchRequests();
    void click(const QRect &area);

    std::unique_ptr<TestSite> m_site;
    // The print requests of every page of the chapter view, by page.
    QHash<QWebEnginePage *, int> m_requests;
    QObject m_watching;
};

void tst_Print::init()
{
    // A site of its own for each test, whose pages the tests change.
    QVERIFY((m_site = chapterSite()));
    PrintedChapter::serve(*m_site, pagePath(1));
    m_site->setPage(QStringLiteral("/on-load.html"), PrintsOnLoad);
    m_site->setPage(pagePath(3), printsLater());
    m_site->setPage(pagePath(4), PrintsOnLoad);
    // The dialogs are the tests' own windows.
    openWindow(m_site->baseUrl(), Wait::EngineUp, Strays::Allowed);
    m_requests.clear();
}

void tst_Print::cleanup()
{
    disconnect(nullptr, nullptr, &m_watching, nullptr);
    closeWindow();
}

// Opens chapter n from the table of contents, its pages' print requests
// counted; returns once it is showing.
void tst_Print::openChapter(int chapter)
{
    choose(chapter);
    watchRequests();
    QTRY_VERIFY_WITH_TIMEOUT(showing(chapter), Reader::EngineTimeout);
}

// The dialogs and messages open.
int tst_Print::dialogs() const
{
    int open = 0;
    const auto found = m_form->findChildren<QDialog *>();
    for (const QDialog *dialog : found)
        open += dialog->isVisible() ? 1 : 0;
    return open;
}

// Counts the print requests of the chapter view's pages made so far.
void tst_Print::watchRequests()
{
    const auto pages = m_form->WebBrowser1->findChildren<QWebEnginePage *>();
    for (QWebEnginePage *page : pages) {
        if (m_requests.contains(page))
            continue;
        m_requests.insert(page, 0);
        connect(page, &QWebEnginePage::printRequested, &m_watching, [this, page] { ++m_requests[page]; });
    }
}

// Clicks the page in sight in the middle of area, as the reader does.
void tst_Print::click(const QRect &area)
{
    QVERIFY(Reader::waitUntilPainted(view()));
    QTest::mouseClick(view()->focusProxy(), Qt::LeftButton, {}, area.center());
}

void tst_Print::dialogOpensOnlyForTheReader_data()
{
    QTest::addColumn<Asked>("asked");
    QTest::addColumn<bool>("opens");
    QTest::addRow("Ctrl+P") << Asked::CtrlP << true;
    QTest::addRow("the context menu's item") << Asked::MenuItem << true;
    QTest::addRow("the page's button, clicked") << Asked::ButtonClicked << true;
    QTest::addRow("the page on its own, as it loads after a link") << Asked::PageOnLoad << false;
    QTest::addRow("the page from a timer, after a click") << Asked::TimerAfterClick << false;
    QTest::addRow("a page loaded ahead, as it loads") << Asked::PageAhead << false;
}

void tst_Print::dialogOpensOnlyForTheReader()
{
    QFETCH(Asked, asked);
    QFETCH(bool, opens);
    if (asked == Asked::CtrlP) {
        if (const char *reason = Reader::keyboardSkipReason(m_form.get()))
            QSKIP(reason);
    }
    QWebEnginePage *asking = nullptr;
    switch (asked) {
    case Asked::CtrlP:
        openChapter(1);
        QVERIFY(Reader::waitUntilPainted(view()));
        QTRY_VERIFY_WITH_TIMEOUT(view()->focusProxy()->hasFocus(), Reader::EngineTimeout);
        QTest::keyClick(view()->focusProxy(), Qt::Key_P, Qt::ControlModifier);
        break;
    case Asked::MenuItem: {
        openChapter(1);
        QVERIFY(Reader::waitUntilPainted(view()));
        QTest::mouseClick(view()->focusProxy(), Qt::RightButton, {}, QPoint(300, 300));
        QMenu *menu = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())), Reader::EngineTimeout);
        QAction *print = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("Печать…"))
                print = action;
        }
        QVERIFY(print);
        QVERIFY(print->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(print).center());
        break;
    }
    case Asked::ButtonClicked:
        openChapter(1);
        click(TestSite::buttonArea());
        asking = view()->page();
        break;
    case Asked::PageOnLoad:
        openChapter(1);
        click(TestSite::linkArea());
        asking = view()->page();
        QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("On load"), Reader::EngineTimeout);
        break;
    case Asked::TimerAfterClick:
        openChapter(3);
        click(TestSite::buttonArea());
        asking = view()->page();
        break;
    case Asked::PageAhead:
        m_form->WebBrowser1->Anticipate(m_site->url(pagePath(4)));
        watchRequests();
        for (QWebEnginePage *page : m_form->WebBrowser1->findChildren<QWebEnginePage *>()) {
            if (page != view()->page() && page->requestedUrl() == m_site->url(pagePath(4)))
                asking = page;
        }
        QVERIFY(asking);
        break;
    }
    if (asking) {
        // The page asked, and the reader has had its say on it (a round trip
        // to the page after the engine's word).
        QTRY_VERIFY_WITH_TIMEOUT(m_requests.value(asking) > 0, Reader::EngineTimeout);
        QCOMPARE(Reader::evaluate(asking, QStringLiteral("1")).toInt(), 1);
    }
    if (!opens) {
        QCOMPARE(dialogs(), 0);
        if (asked == Asked::PageAhead) {
            // Nor once it is chosen.
            entry(*m_form, 4)->click();
            QTRY_VERIFY_WITH_TIMEOUT(showing(4), Reader::EngineTimeout);
            QCOMPARE(Reader::evaluate(view()->page(), QStringLiteral("1")).toInt(), 1);
            QCOMPARE(dialogs(), 0);
        }
        return;
    }
    QPrintPreviewDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = Reader::shownChild<QPrintPreviewDialog>(*m_form)), Reader::EngineTimeout);
    QVERIFY(dialog->isModal());
    // Its preview shows the page's pages.
    auto *preview = dialog->findChild<QPrintPreviewWidget *>();
    QVERIFY(preview);
    QTRY_VERIFY_WITH_TIMEOUT(preview->pageCount() >= 1, Reader::EngineTimeout);
    QCOMPARE(dialogs(), 1);
    dialog->reject();
    QTRY_COMPARE(dialogs(), 0);
}

void tst_Print::oneDialogAtATime()
{
    openChapter(1);
    auto *print = m_form->WebBrowser1->findChild<QAction *>(QStringLiteral("printPage"));
    QVERIFY(print);
    print->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(Reader::shownChild<QPrintPreviewDialog>(*m_form), Reader::EngineTimeout);
    // Asked again, by the item and by the page's button: still the one.
    print->trigger();
    QTest::mouseClick(view()->focusProxy(), Qt::LeftButton, {}, TestSite::buttonArea().center());
    QCOMPARE(Reader::evaluate(view()->page(), QStringLiteral("1")).toInt(), 1);
    QCOMPARE(dialogs(), 1);
    QCOMPARE(m_form->findChildren<QPrintPreviewDialog *>().size(), 1);
    Reader::shownChild<QPrintPreviewDialog>(*m_form)->reject();
    QTRY_COMPARE(dialogs(), 0);
    // Closed, it opens again.
    print->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(Reader::shownChild<QPrintPreviewDialog>(*m_form), Reader::EngineTimeout);
    Reader::shownChild<QPrintPreviewDialog>(*m_form)->reject();
}

void tst_Print::pageStillLoading_data()
{
    QTest::addColumn<Load>("load");
    QTest::addRow("loads: the dialog once it has") << Load::Loads;
    QTest::addRow("fails meanwhile: a message") << Load::FailsMeanwhile;
    QTest::addRow("failed before: a message") << Load::FailedBefore;
}

void tst_Print::pageStillLoading()
{
    QFETCH(Load, load);
    const int chapter = 5;
    m_site->setFault(pagePath(chapter),
                     load == Load::Loads ? TestSite::Fault::Slow
                                         : load == Load::FailsMeanwhile ? TestSite::Fault::Silent : TestSite::Fault::Reset);
    auto *print = m_form->WebBrowser1->findChild<QAction *>(QStringLiteral("printPage"));
    QVERIFY(print);
    QSignalSpy loaded(view(), &QWebEngineView::loadFinished);
    entry(*m_form, chapter)->click();
    if (load == Load::FailedBefore) {
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Reader::EngineTimeout);
        QCOMPARE(loaded.at(0).at(0).toBool(), false);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(m_site->requests().count(pagePath(chapter)), 1, Reader::EngineTimeout);
        QVERIFY(view()->page()->isLoading());
    }
    print->trigger();
    if (load != Load::FailedBefore) {
        // Nothing while it loads.
        QCOMPARE(dialogs(), 0);
        if (load == Load::FailsMeanwhile)
            m_site->stop();
    }
    if (load == Load::Loads) {
        QPrintPreviewDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = Reader::shownChild<QPrintPreviewDialog>(*m_form)), Reader::EngineTimeout);
        QCOMPARE(view()->title(), QStringLiteral("Slow"));
        QVERIFY(!view()->page()->isLoading());
        dialog->reject();
        return;
    }
    QMessageBox *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = Reader::shownChild<QMessageBox>(*m_form)), Reader::EngineTimeout);
    QVERIFY2(box->text().contains(QStringLiteral("не загрузилась")), qPrintable(box->text()));
    QVERIFY(!Reader::shownChild<QPrintPreviewDialog>(*m_form));
    box->accept();
    QTRY_COMPARE(dialogs(), 0);
}

int main(int argc, char *argv[])
{
    return execInFreshHome<tst_Print>(argc, argv);
}

#include "tst_print.moc"
