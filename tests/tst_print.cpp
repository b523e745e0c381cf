// Printing a chapter: Qt's print dialog with its preview, opened by the
// reader (Ctrl+P, the context menu) or by the page's own window.print()
// right after the reader's click, never by a page on its own nor by one out
// of sight; one dialog at a time; a page still loading printed once loaded,
// or a message why not. The PDF file made holds the page as printed (its
// text, its figure, its print styles) and is the one file written.

#include "Unit2.h"
#include "freshhome.h"
#include "pages.h"
#include "reader.h"
#include "testmain.h"
#include "testsite.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrintDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

using Reader::entry;
using Reader::pagePath;

// The figure of the chapter-like page: a picture of its own size, found
// again in the PDF.
constexpr int FigureWidth = 240;
constexpr int FigureHeight = 160;

QByteArray figurePng()
{
    QImage image(FigureWidth, FigureHeight, QImage::Format_RGB32);
    image.fill(QColor(20, 70, 140));
    QPainter painter(&image);
    painter.fillRect(40, 30, 120, 80, QColor(230, 180, 40));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Chapter 1, as a chapter of the textbook: a heading, text in Russian, a
// figure, a line for the screen only and one for print only (its print
// styles), a button that prints the page and a link to a page that prints
// itself as it loads.
QByteArray chapterOne()
{
    return "<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Глава 1</title><style>"
           "body { margin: 0; font: 16px sans-serif }"
           ".print-only { display: none }"
           "@media print { .print-only { display: block } .screen-only, button { display: none } }"
           "</style></head><body>"
           "<a id=\"link\" href=\"/on-load.html\" style=\"" + TestSite::cssBox(TestSite::linkArea()) + "\">Дальше</a>"
           "<button id=\"print\" onclick=\"window.print()\" style=\""
           + TestSite::cssBox(TestSite::buttonArea()) + "\">Печать</button>"
           "<div style=\"margin-top: 200px\"><h1>Промер глубин</h1>"
           "<p>Съёмка рельефа дна выполняется промерными галсами.</p>"
           "<figure><img src=\"/figure.png\" width=\"240\" height=\"160\" alt=\"Схема галсов\">"
           "<figcaption>Рис. 1. Схема галсов</figcaption></figure>"
           "<p class=\"screen-only\">Только на экране</p>"
           "<p class=\"print-only\">Только в печати</p></div>"
           + QByteArray(TestSite::PaintedScript) + "</body></html>";
}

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

class tst_Print final : public QObject
{
    Q_OBJECT

public:
    explicit tst_Print(const FreshHome &home)
        : m_home(home)
    {
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void dialogOpensOnlyForTheReader_data();
    void dialogOpensOnlyForTheReader();
    void oneDialogAtATime();
    void pageStillLoading_data();
    void pageStillLoading();
    void pdfHoldsThePageAsPrinted();
    void dialogPrintsToAFileWithNoPrinter();

private:
    QWebEngineView *view() const { return m_form->WebBrowser1->View(); }
    void openChapter(int chapter);
    QPrintPreviewDialog *previewDialog() const;
    QMessageBox *messageBox() const;
    QString printedText(const QString &file);
    int dialogs() const;
    void watchRequests();
    void click(const QRect &area);
    bool showing(int chapter) const { return Reader::shows(*m_form, m_site->url(pagePath(chapter))); }

    const FreshHome &m_home;
    std::unique_ptr<TestSite> m_site;
    std::unique_ptr<TForm2> m_form;
    // The print requests of every page of the chapter view, by page.
    QHash<QWebEnginePage *, int> m_requests;
    QObject m_watching;
};

void tst_Print::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        QFAIL("pdftotext and pdfimages (poppler-utils, .ci/deps.test) are needed");
}

void tst_Print::init()
{
    m_site = std::make_unique<TestSite>();
    m_site->addChapters();
    m_site->setPage(pagePath(1), chapterOne());
    TestSite::Response figure;
    figure.contentType = "image/png";
    figure.body = figurePng();
    m_site->setResponse(QStringLiteral("/figure.png"), figure);
    m_site->setPage(QStringLiteral("/on-load.html"), PrintsOnLoad);
    m_site->setPage(pagePath(3), printsLater());
    m_site->setPage(pagePath(4), PrintsOnLoad);
    QVERIFY(m_site->start());
    m_form = std::make_unique<TForm2>(m_site->baseUrl());
    QVERIFY(Reader::showActive(m_form.get()));
    QTRY_VERIFY_WITH_TIMEOUT(view(), Reader::EngineTimeout);
    m_requests.clear();
}

void tst_Print::cleanup()
{
    disconnect(nullptr, nullptr, &m_watching, nullptr);
    m_form.reset();
    m_site.reset();
}

// Opens chapter n from the table of contents; returns once it is showing.
void tst_Print::openChapter(int chapter)
{
    if (m_form->TabControl1->TabIndex() != 0)
        Reader::pressHeader(*m_form, 0);
    entry(*m_form, chapter)->click();
    watchRequests();
    QTRY_VERIFY_WITH_TIMEOUT(showing(chapter), Reader::EngineTimeout);
}

QPrintPreviewDialog *tst_Print::previewDialog() const
{
    const auto found = m_form->findChildren<QPrintPreviewDialog *>();
    for (QPrintPreviewDialog *dialog : found) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

QMessageBox *tst_Print::messageBox() const
{
    const auto found = m_form->findChildren<QMessageBox *>();
    for (QMessageBox *box : found) {
        if (box->isVisible())
            return box;
    }
    return nullptr;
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
    QTRY_VERIFY_WITH_TIMEOUT((dialog = previewDialog()), Reader::EngineTimeout);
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
    QTRY_VERIFY_WITH_TIMEOUT(previewDialog(), Reader::EngineTimeout);
    // Asked again, by the item and by the page's button: still the one.
    print->trigger();
    QTest::mouseClick(view()->focusProxy(), Qt::LeftButton, {}, TestSite::buttonArea().center());
    QCOMPARE(Reader::evaluate(view()->page(), QStringLiteral("1")).toInt(), 1);
    QCOMPARE(dialogs(), 1);
    QCOMPARE(m_form->findChildren<QPrintPreviewDialog *>().size(), 1);
    previewDialog()->reject();
    QTRY_COMPARE(dialogs(), 0);
    // Closed, it opens again.
    print->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(previewDialog(), Reader::EngineTimeout);
    previewDialog()->reject();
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
        QTRY_VERIFY_WITH_TIMEOUT((dialog = previewDialog()), Reader::EngineTimeout);
        QCOMPARE(view()->title(), QStringLiteral("Slow"));
        QVERIFY(!view()->page()->isLoading());
        dialog->reject();
        return;
    }
    QMessageBox *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = messageBox()), Reader::EngineTimeout);
    QVERIFY2(box->text().contains(QStringLiteral("не загрузилась")), qPrintable(box->text()));
    QVERIFY(!previewDialog());
    box->accept();
    QTRY_COMPARE(dialogs(), 0);
}

void tst_Print::pdfHoldsThePageAsPrinted()
{
    openChapter(1);
    auto *print = m_form->WebBrowser1->findChild<QAction *>(QStringLiteral("printPage"));
    QVERIFY(print);
    print->trigger();
    QPrintPreviewDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = previewDialog()), Reader::EngineTimeout);

    // The dialog's Print with a PDF file chosen: the dialog asks for the
    // pages on a printer writing that file (as QPrintPreviewWidget::print()
    // does), and takes them as done when its signal returns.
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString file = out.filePath(QStringLiteral("глава.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        Q_EMIT dialog->paintRequested(&printer);
    }
    QVERIFY(QFileInfo(file).size() > 0);
    dialog->reject();
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("глава.pdf")});

    // Its text, as printed: the screen's line is left out, the print line in.
    const QString printed = printedText(file);
    QVERIFY2(printed.contains(QStringLiteral("Промер глубин")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("Съёмка рельефа дна выполняется промерными галсами.")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("Рис. 1. Схема галсов")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("Только в печати")), qPrintable(printed));
    QVERIFY2(!printed.contains(QStringLiteral("Только на экране")), qPrintable(printed));

    // Its figure, a picture of its own size.
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    QVERIFY(images.waitForFinished(Reader::EngineTimeout));
    QCOMPARE(images.exitCode(), 0);
    const QString listed = QString::fromUtf8(images.readAllStandardOutput());
    // page num type width height ...: a row after the two lines of headings.
    bool found = false;
    const QStringList rows = listed.split(u'\n', Qt::SkipEmptyParts).mid(2);
    for (const QString &row : rows) {
        const QStringList columns = row.simplified().split(u' ');
        if (columns.size() > 4 && columns.at(2) == QStringLiteral("image")
            && columns.at(3).toInt() == FigureWidth && columns.at(4).toInt() == FigureHeight)
            found = true;
    }
    QVERIFY2(found, qPrintable(listed));

    // The one file the reader chose is all that was written.
    out.remove();
    m_form.reset();
    const QStringList written = m_home.written();
    QVERIFY2(written.isEmpty(), qPrintable(written.join(u", ")));
}

// The text of a PDF file, read back (poppler's pdftotext), on one line.
QString tst_Print::printedText(const QString &file)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    if (!text.waitForFinished(Reader::EngineTimeout) || text.exitCode() != 0)
        return QString();
    return QString::fromUtf8(text.readAllStandardOutput()).simplified();
}

// The preview's Print button, and in Qt's print dialog that follows, the
// PDF file (the one printer there is when none is installed) with a name.
void tst_Print::dialogPrintsToAFileWithNoPrinter()
{
    openChapter(1);
    m_form->WebBrowser1->findChild<QAction *>(QStringLiteral("printPage"))->trigger();
    QPrintPreviewDialog *preview = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((preview = previewDialog()), Reader::EngineTimeout);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString file = out.filePath(QStringLiteral("печать.pdf"));

    // Qt's print dialog runs a loop of its own: answered from within it.
    bool answered = false;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&answer, &answered, &file] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        auto *printers = dialog ? dialog->findChild<QComboBox *>(QStringLiteral("printers")) : nullptr;
        auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("filename")) : nullptr;
        if (!printers || !name)
            return;
        answer.stop();
        // The file is the last of the printers.
        printers->setCurrentIndex(printers->count() - 1);
        name->setText(file);
        answered = true;
        dialog->accept();
    });
    answer.start(10);
    QTimer::singleShot(Reader::EngineTimeout, &answer, [&answer] {
        // Not found: the print dialog goes, and the test fails below.
        answer.stop();
        if (auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    QAction *print = nullptr;
    const auto actions = preview->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == QCoreApplication::translate("QPrintPreviewDialog", "Print"))
            print = action;
    }
    QVERIFY(print);
    print->trigger();
    QVERIFY(answered);
    // Printed, the preview has closed, and the file is there.
    QTRY_COMPARE(dialogs(), 0);
    QVERIFY(QFileInfo(file).size() > 0);
    const QString printed = printedText(file);
    QVERIFY2(printed.contains(QStringLiteral("Съёмка рельефа дна выполняется промерными галсами.")), qPrintable(printed));
}

int main(int argc, char *argv[])
{
    const FreshHome home;
    if (!home.isValid())
        return 1;
    int status = 0;
    {
        Reader::TestApplication application(argc, argv);
        QApplication::setAttribute(Qt::AA_Use96Dpi, true);
        tst_Print test(home);
        status = QTest::qExec(&test, argc, argv);
    }
    // Whatever the dialogs and the engine wrote on their way out is there too.
    const QStringList written = home.written();
    if (!written.isEmpty()) {
        fprintf(stderr, "FAIL!  : written into the home directory: %s\n", qPrintable(written.join(u", ")));
        return status ? status : 1;
    }
    return status;
}

#include "tst_print.moc"
