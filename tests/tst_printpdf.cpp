// What printing a chapter makes: the PDF file holds the page as printed (its
// text, its figure, its print styles) and is the one file written; the
// preview's Print button goes through Qt's print dialog to a PDF file when
// no printer is installed.
//
// The test runs in a fresh, empty home directory (see main() below).

#include "Unit2.h"
#include "freshhome.h"
#include "printedchapter.h"
#include "reader.h"
#include "readerfixture.h"
#include "testsite.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class tst_PrintPdf final : public ReaderFixture
{
    Q_OBJECT

public:
    explicit tst_PrintPdf(const FreshHome &home)
        : m_home(home)
    {
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pdfHoldsThePageAsPrinted();
    void dialogPrintsToAFileWithNoPrinter();

private:
    QString printedText(const QString &file);

    const FreshHome &m_home;
    TestSite m_site;
};

void tst_PrintPdf::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        QFAIL("pdftotext and pdfimages (poppler-utils, .ci/deps.test) are needed");
    m_site.addChapters();
    PrintedChapter::serve(m_site, Reader::pagePath(1));
    QVERIFY(m_site.start());
}

void tst_PrintPdf::init()
{
    // The dialogs are the tests' own windows.
    openWindow(m_site.baseUrl(), Wait::EngineUp, Strays::Allowed);
}

void tst_PrintPdf::cleanup()
{
    closeWindow();
}

void tst_PrintPdf::pdfHoldsThePageAsPrinted()
{
    showChapter(1);
    auto *print = m_form->WebBrowser1->findChild<QAction *>(QStringLiteral("printPage"));
    QVERIFY(print);
    print->trigger();
    QPrintPreviewDialog *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = Reader::shownChild<QPrintPreviewDialog>(*m_form)), Reader::EngineTimeout);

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
            && columns.at(3).toInt() == PrintedChapter::FigureWidth
            && columns.at(4).toInt() == PrintedChapter::FigureHeight)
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
QString tst_PrintPdf::printedText(const QString &file)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    if (!text.waitForFinished(Reader::EngineTimeout) || text.exitCode() != 0)
        return QString();
    return QString::fromUtf8(text.readAllStandardOutput()).simplified();
}

// The preview's Print button, and in Qt's print dialog that follows, the
// PDF file (the one printer there is when none is installed) with a name.
void tst_PrintPdf::dialogPrintsToAFileWithNoPrinter()
{
    showChapter(1);
    m_form->WebBrowser1->findChild<QAction *>(QStringLiteral("printPage"))->trigger();
    QPrintPreviewDialog *preview = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((preview = Reader::shownChild<QPrintPreviewDialog>(*m_form)), Reader::EngineTimeout);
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
    QTRY_VERIFY(!Reader::shownChild<QDialog>(*m_form));
    QVERIFY(QFileInfo(file).size() > 0);
    const QString printed = printedText(file);
    QVERIFY2(printed.contains(QStringLiteral("Съёмка рельефа дна выполняется промерными галсами.")), qPrintable(printed));
}

int main(int argc, char *argv[])
{
    return execInFreshHome<tst_PrintPdf>(argc, argv);
}

#include "tst_printpdf.moc"
