#include "webbrowser.h"

#include "buildconfig.h"
#include "webpane.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLibrary>
#include <QPalette>
#include <QTimer>
#include <QtDebug>

namespace {

// The web module, loaded once for the whole program and never unloaded (the
// engine cannot be started twice in one process). It is found from the
// program's own place, BuildConfig::WebModule being its path relative to the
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
                                         + QLatin1String(BuildConfig::WebModule));
    QLibrary library(path);
    WebModule module;
    if (!library.load()) {
        module.fault = library.errorString();
        return module;
    }
    // A module of another build may lay out its classes otherwise: only one
    // that names this build, and the interface this program calls, is used.
    using Identity = const char *(*)();
    const auto identity = reinterpret_cast<Identity>(library.resolve(Controls::WebModuleIdentitySymbol));
    const char *says = identity ? identity() : nullptr;
    if (!says || qstrcmp(says, BuildConfig::WebModuleIdentity) != 0) {
        module.fault = QStringLiteral("%1 is not the web module of this build of Talmeno %2 (it is: %3)")
                           .arg(path, QLatin1String(BuildConfig::Version),
                                says ? QString::fromUtf8(says) : QStringLiteral("no Talmeno module"));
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
