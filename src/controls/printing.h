#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QDialog;
class QPrinter;
class QWebEnginePage;
class QWebEngineView;

namespace Controls {

// Printing the page in sight of a view: Qt's print dialog with its preview,
// opened by the reader (a key, the context menu) or by the page's own
// window.print() right after the reader's input to it, one dialog at a time.
// The page prints with its own print styles; to a PDF file the engine writes
// it as a document of its own (text and pictures as they are), to a printer
// and in the preview as pictures of its pages.
class PagePrinting final : public QObject
{
    Q_OBJECT

public:
    PagePrinting(QWebEngineView *view, QObject *parent);
    ~PagePrinting() override;

    // The reader asked to print the page in sight: the dialog opens, at once
    // or once the page has loaded, or a message says why it cannot.
    void ask();
    // The reader pressed a key or a button in the page in sight: for a
    // moment its own print request is taken as the reader's.
    void noteInput();
    // The context menu's item that asks for the dialog.
    QAction *action() const { return m_action; }

    // How long after the reader's input the page's request counts (ms).
    static constexpr int InputLifetime = 1000;

private:
    void pageAsked();
    void openSoon();
    void open();
    void paint(QPrinter *printer);
    bool print(QPrinter *printer);
    void tell(const QString &text);
    void raiseDialog();

    const QPointer<QWebEngineView> m_view;
    QAction *m_action = nullptr;
    std::unique_ptr<QPrinter> m_printer; // kept from one dialog to the next, with the reader's choices
    QPointer<QDialog> m_dialog;          // the one dialog open, if any
    QPointer<QWebEnginePage> m_pending;  // to be printed once it has loaded
    QPointer<QWebEnginePage> m_unfinished; // left while the engine was still printing it
    QElapsedTimer m_input;               // since the reader's last input to the page
    bool m_printing = false;             // a page is being made for the printer
};

} // namespace Controls
