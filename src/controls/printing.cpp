#include "printing.h"

#include "readerpage.h"

#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QWebEngineView>

namespace Controls {

namespace {

// The engine draws the pages as pictures of this many dots an inch for a
// printer, and of fewer for the preview, which is only seen on the screen.
constexpr int PrintResolution = 300;
constexpr int PreviewResolution = 150;

const QString Title = QStringLiteral("Печать");
const QString NotLoaded = QStringLiteral("Страница не загрузилась, и напечатать её нельзя. "
                                         "Загрузите её снова (F5) и повторите печать.");

// A page's title as the name of a file: no directories, no control characters.
QString fileNameOf(const QString &title)
{
    QString name = title.simplified();
    for (QChar &c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            c = u'_';
    }
    return name.isEmpty() ? QStringLiteral("page") : name;
}

// Whether printer paints the pages of a preview (QPrintPreviewWidget records
// them as pictures) rather than for the printer itself or a file.
bool isPreview(QPrinter *printer)
{
    const QPaintEngine *engine = printer->paintEngine();
    return engine && engine->type() == QPaintEngine::Picture;
}

} // namespace

PagePrinting::PagePrinting(QWebEngineView *view, QObject *parent)
    : QObject(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("printing"));
    m_action = new QAction(QStringLiteral("Печать…"), this);
    m_action->setObjectName(QStringLiteral("printPage"));
    m_action->setShortcut(QKeySequence::Print);
    m_action->setShortcutVisibleInContextMenu(true);
    connect(m_action, &QAction::triggered, this, &PagePrinting::ask);
    // Only the page in this view reaches this: not a page loaded ahead (in a
    // view of its own) nor one read for the search (in none).
    connect(view, &QWebEngineView::printRequested, this, &PagePrinting::pageAsked);
    // The reader's input was to the document before.
    connect(view, &QWebEngineView::loadStarted, this, [this] { m_input.invalidate(); });
}

PagePrinting::~PagePrinting() = default;

void PagePrinting::noteInput()
{
    m_input.start();
}

// A page's window.print(): the reader's only when it comes right after the
// reader's input to the page's document (not to the one before it), which
// it then uses up.
void PagePrinting::pageAsked()
{
    const bool fromReader = m_input.isValid() && m_input.elapsed() < InputLifetime;
    if (!fromReader || !m_view || !m_view->isVisible())
        return;
    m_input.invalidate();
    ask();
}

void PagePrinting::ask()
{
    if (m_dialog) {
        raiseDialog();
        return;
    }
    auto *page = m_view ? qobject_cast<ReaderPage *>(m_view->page()) : nullptr;
    if (!page || page->isUnused())
        return;
    if (page->isOnItsWay()) {
        if (m_pending == page)
            return;
        m_pending = page;
        connect(page, &QWebEnginePage::loadFinished, this, [this, page] {
            if (m_pending != page)
                return;
            m_pending = nullptr;
            // Once the page has told how its load ended (just after this).
            QMetaObject::invokeMethod(this, [this, ended = QPointer<ReaderPage>(page)] {
                if (ended && m_view && m_view->page() == ended)
                    ask();
            }, Qt::QueuedConnection);
        }, Qt::SingleShotConnection);
        return;
    }
    if (page->hasFailed()) {
        tell(NotLoaded);
        return;
    }
    openSoon();
}

// The dialog waits for the engine while it paints its preview, and the
// engine's tasks do not run in a loop started inside one of them (as a key
// the page left is handed back): it opens on the event loop's next turn.
void PagePrinting::openSoon()
{
    QMetaObject::invokeMethod(this, &PagePrinting::open, Qt::QueuedConnection);
}

// Qt's preview dialog for the page in sight; its Print button goes on to
// Qt's print dialog, where a PDF file is one of the printers.
void PagePrinting::open()
{
    if (m_dialog || !m_view)
        return;
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    // The name the print dialog suggests for a file.
    m_printer->setDocName(fileNameOf(m_view->title()));
    auto *dialog = new QPrintPreviewDialog(m_printer.get(), m_view);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QPrintPreviewDialog::paintRequested, this, &PagePrinting::paint);
    connect(dialog, &QDialog::finished, this, [this] { m_dialog = nullptr; });
    m_dialog = dialog;
    // Shown, it asks for its first preview at once (see paint()).
    dialog->open();
}

// The dialog asks for the pages, for its preview or for the printer the
// reader chose; it takes them as painted once this returns.
void PagePrinting::paint(QPrinter *printer)
{
    const bool preview = isPreview(printer);
    // Before any painting: the preview lays its pages out at it too.
    printer->setResolution(preview ? PreviewResolution : PrintResolution);
    const QPointer<PagePrinting> self(this);
    if (print(printer) || !self || preview)
        return;
    // After the dialog, which closes as this returns.
    QTimer::singleShot(0, this, [this] { tell(QStringLiteral("Страницу не удалось напечатать.")); });
}

// Prints the page in sight on printer, returning once it is done: to a PDF
// file as the engine makes it, otherwise as pictures of its pages. The event
// loop turns meanwhile (without the reader's input, which waits), and stops
// waiting when the view, the page or the application goes, or the page
// starts another load or loses its renderer.
bool PagePrinting::print(QPrinter *printer)
{
    // One job at a time: the engine takes one per page, and a page whose
    // job never ended takes none again.
    if (m_printing || !m_view || QCoreApplication::closingDown())
        return false;
    QWebEnginePage *page = m_view->page();
    if (page == m_unfinished)
        return false;
    const QString file = printer->outputFileName();
    const bool toFile = printer->outputFormat() == QPrinter::PdfFormat && !file.isEmpty() && !isPreview(printer);

    QEventLoop loop;
    bool ok = false;
    bool ended = false;
    const auto finish = [&loop, &ok, &ended](bool success) {
        ok = success;
        ended = true;
        loop.quit();
    };
    if (toFile) {
        connect(page, &QWebEnginePage::pdfPrintingFinished, &loop, [&file, &finish](const QString &path, bool success) {
            if (path == file)
                finish(success);
        });
    } else {
        connect(m_view, &QWebEngineView::printFinished, &loop, finish);
    }
    connect(m_view, &QObject::destroyed, &loop, &QEventLoop::quit);
    connect(page, &QObject::destroyed, &loop, &QEventLoop::quit);
    connect(page, &QWebEnginePage::loadStarted, &loop, &QEventLoop::quit);
    connect(page, &QWebEnginePage::renderProcessTerminated, &loop, &QEventLoop::quit);
    connect(qApp, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);

    const QPointer<PagePrinting> self(this);
    const QPointer<QWebEnginePage> printed(page);
    m_printing = true;
    // Paper is white whatever the look: where the page draws no ground of
    // its own, it prints on white, not on the dark look's blank colour.
    const QColor blank = page->backgroundColor();
    page->setBackgroundColor(Qt::white);
    if (toFile)
        page->printToPdf(file, printer->pageLayout(), printer->pageRanges());
    else
        m_view->print(printer);
    // The reader's input waits meanwhile: the pointer says so.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QGuiApplication::restoreOverrideCursor();
    if (printed)
        printed->setBackgroundColor(blank);
    if (!self)
        return false;
    m_printing = false;
    if (!ended)
        m_unfinished = page;
    return ok;
}

void PagePrinting::tell(const QString &text)
{
    if (m_dialog || !m_view)
        return;
    auto *box = new QMessageBox(QMessageBox::Information, Title, text, QMessageBox::Ok, m_view);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QDialog::finished, this, [this] { m_dialog = nullptr; });
    m_dialog = box;
    box->open();
}

void PagePrinting::raiseDialog()
{
    m_dialog->raise();
    m_dialog->activateWindow();
}

} // namespace Controls
