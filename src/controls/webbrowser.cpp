#include "webbrowser.h"

#include "webpane.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLibrary>
#include <QPalette>
#include <QTimer>
#include <QtDebug>

namespace {

// What the web engine needs settled before the application object is made
// and before any thread runs, set as the program starts, before main():
//
// The engine draws through OpenGL contexts shared with those of the window
// (Qt::AA_ShareOpenGLContexts). Its library asks for that itself when it is
// loaded with the program; here it comes with the web module, long after.
//
// The reader's pages are text and pictures with little script. Told to
// favour memory over speed, the engine's script engine keeps its heaps small:
// a renderer that has followed a hundred links holds some 25 MB less. Given
// through the engine's variable for extra flags, read when the engine starts,
// ahead of any flags the user put there (a later flag wins).
void prepareWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    static const char Flags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
    QByteArray flags = "--js-flags=--optimize-for-size";
    const QByteArray user = qgetenv(Flags);
    if (!user.trimmed().isEmpty())
        flags += ' ' + user;
    qputenv(Flags, flags);
}
Q_CONSTRUCTOR_FUNCTION(prepareWebEngine)

// The web module, loaded once for the whole program and never unloaded (the
// engine cannot be started twice in one process). It is found from the
// program's own place, TALMENO_WEB_MODULE being its path relative to the
// directory of the executable, the same in the build tree as where it is
// installed; never from the current directory or a search path.
struct WebModule
{
    Controls::MakeWebPane make = nullptr;
    QString fault; // why make is null
};

WebModule loadWebModule()
{
    const QString path = QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/')
                                         + QStringLiteral(TALMENO_WEB_MODULE));
    QLibrary library(path);
    WebModule module;
    if (!library.load()) {
        module.fault = library.errorString();
        return module;
    }
    // A module of another build may lay out its classes otherwise: only
    // one built with this program is used.
    using Version = const char *(*)();
    const auto version = reinterpret_cast<Version>(library.resolve(Controls::WebModuleVersionSymbol));
    if (!version || qstrcmp(version(), TALMENO_VERSION) != 0) {
        module.fault = QStringLiteral("%1 is not the web module of Talmeno %2")
                           .arg(path, QLatin1String(TALMENO_VERSION));
        return module;
    }
    module.make = reinterpret_cast<Controls::MakeWebPane>(library.resolve(Controls::MakeWebPaneSymbol));
    if (!module.make)
        module.fault = library.errorString();
    return module;
}

const WebModule &webModule()
{
    static const WebModule module = loadWebModule();
    return module;
}

} // namespace

TWebBrowser::TWebBrowser(QWidget *parent)
    : QWidget(parent)
{
    // Until a page is shown the view is an empty page's white.
    QPalette blank = palette();
    blank.setColor(QPalette::Window, Qt::white);
    setPalette(blank);
    setAutoFillBackground(true);

    // Start the engine once the window has painted itself for the first time,
    // so that neither the window's appearance nor the first page waits for it.
    window()->installEventFilter(this);
}

TWebBrowser::~TWebBrowser() = default;

bool TWebBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // Queued behind the rest of this paint and its flush to the screen.
        QTimer::singleShot(0, this, &TWebBrowser::Prepare);
    }
    return QWidget::eventFilter(watched, event);
}

void TWebBrowser::setAlign(Controls::TAlignLayout align)
{
    m_align = align;
    TAlignBox::align(this, align);
}

void TWebBrowser::Prepare()
{
    if (m_pane || m_fault)
        return;
    const WebModule &module = webModule();
    if (!module.make) {
        showFault(module.fault);
        return;
    }
    m_pane = module.make(this);
    m_pane->setGeometry(rect());
    m_pane->show();
}

void TWebBrowser::setURL(const QUrl &url)
{
    m_url = url;
    Prepare();
    if (m_pane)
        m_pane->load(url);
}

void TWebBrowser::Anticipate(const QUrl &url)
{
    if (m_pane)
        m_pane->anticipate(url);
}

QWebEngineView *TWebBrowser::View() const
{
    return m_pane ? m_pane->view() : nullptr;
}

// Without its module the control cannot show pages: it says why, in its
// place and on standard error, and stays a control that takes addresses.
void TWebBrowser::showFault(const QString &fault)
{
    qWarning().noquote() << "The web view cannot be shown:" << fault;
    m_fault = new QLabel(this);
    m_fault->setObjectName(QStringLiteral("fault"));
    m_fault->setWordWrap(true);
    m_fault->setAlignment(Qt::AlignCenter);
    m_fault->setMargin(12);
    m_fault->setTextFormat(Qt::PlainText);
    m_fault->setText(QStringLiteral("Страницы учебника не могут быть показаны: "
                                    "не загружается модуль просмотра веб-страниц.\n\n%1").arg(fault));
    m_fault->setGeometry(rect());
    m_fault->show();
}

void TWebBrowser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_pane)
        m_pane->setGeometry(rect());
    if (m_fault)
        m_fault->setGeometry(rect());
}
