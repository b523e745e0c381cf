#include "webbrowser.h"

#include "look.h"
#include "webmodule.h"
#include "webpane.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QTimer>
#include <QtDebug>

#include <utility>

namespace {

using Controls::WebModule;

// How long after a slide's end the next ready page is made (ms): a few
// frames, so that the slide's last frame is on screen before that work.
constexpr int SettleAfterSlide = 50;

// How long after the engine's start its side of the control is made (ms): a
// timer, unlike a call queued, lets the input and paints that waited through
// that start go first.
constexpr int PaneAfterStart = 1;

} // namespace

TWebBrowser::TWebBrowser(QWidget *parent)
    : QWidget(parent)
{
    // Until a page is shown the view is an empty page's colour, in the look in force.
    showLook();
    setAutoFillBackground(true);
    connect(TLook::instance(), &TLook::schemeChanged, this, &TWebBrowser::showLook);

    // Start the engine once the window has painted itself for the first time,
    // so that neither the window's appearance nor the first page waits for it.
    window()->installEventFilter(this);
}

TWebBrowser::~TWebBrowser()
{
    // The pane goes with the children, after this control has gone.
    if (m_pane)
        m_pane->setClient(nullptr);
}

bool TWebBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // Queued behind the rest of this paint and its flush to the screen.
        QTimer::singleShot(0, this, &TWebBrowser::startEngine);
    }
    return QWidget::eventFilter(watched, event);
}

void TWebBrowser::setAlign(Controls::TAlignLayout align)
{
    m_align = align;
    TAlignBox::align(this, align);
}

// Loads the module, if need be on its thread, starts the engine and then, in
// a later turn of the event loop, makes the engine's side of the control; not
// while the window slides, which the engine's start would stall for a moment.
void TWebBrowser::startEngine()
{
    WebModule *module = WebModule::instance();
    if (m_pane || m_fault || m_starting || !module)
        return;
    if (!module->isLoaded()) {
        m_starting = true;
        connect(module, &WebModule::loaded, this, [this] {
            m_starting = false;
            startEngine();
        }, Qt::SingleShotConnection);
        module->startLoading();
        return;
    }
    if (m_moving) {
        m_startWhenStill = true;
        return;
    }
    // The view comes in a later turn, unless an address assigned meanwhile waits for it.
    if (module->start && !std::exchange(m_engineStarted, true)) {
        module->start(this);
        if (m_url.isEmpty()) {
            QTimer::singleShot(PaneAfterStart, this, &TWebBrowser::startEngine);
            return;
        }
    }
    makePane();
}

void TWebBrowser::setMoving(bool moving)
{
    m_moving = moving;
    if (moving)
        return;
    if (std::exchange(m_startWhenStill, false))
        QTimer::singleShot(0, this, &TWebBrowser::startEngine);
    if (std::exchange(m_settleWhenStill, false))
        QTimer::singleShot(SettleAfterSlide, this, &TWebBrowser::settle);
}

// The window comes to rest after an address (the slide its handler starts
// next, if any, is over): the engine's side does the work a slide must not wait for.
void TWebBrowser::settle()
{
    if (m_pane && m_moving) {
        m_settleWhenStill = true;
        return;
    }
    m_settling = false;
    if (m_pane)
        m_pane->settle();
}

void TWebBrowser::Prepare()
{
    WebModule *module = WebModule::instance();
    if (m_pane || m_fault || !module)
        return;
    module->waitLoaded();
    makePane();
}

void TWebBrowser::makePane()
{
    const WebModule *module = WebModule::instance();
    if (m_pane || m_fault || !module)
        return;
    if (!module->make) {
        showFault(module->fault);
        return;
    }
    // Where the keyboard focus was left while there was no view to take it:
    // on this control or on what holds it (its tab, brought to the front
    // before the engine was up).
    QWidget *focus = QApplication::focusWidget();
    const bool focusAwaits = isVisible() && focus && (focus == this || focus->isAncestorOf(this))
                             && focus != window();
    m_pane = module->make(this);
    m_pane->setClient(this);
    m_pane->setColorScheme(TLook::instance()->scheme(), TLook::engineScheme());
    m_pane->setAheadLifetime(m_aheadLifetime);
    m_pane->setGeometry(rect());
    m_pane->show();
    Controls::deliverSize(m_pane);
    // An address assigned before the engine was up.
    if (!m_url.isEmpty()) {
        m_pane->load(m_url);
        settleSoon();
    }
    if (!m_pendingFind.isEmpty())
        m_pane->findText(std::exchange(m_pendingFind, QString()));
    for (const QUrl &url : std::exchange(m_pendingReads, {}))
        m_pane->readText(url);
    if (focusAwaits)
        m_pane->setFocus(Qt::OtherFocusReason);
}

void TWebBrowser::setURL(const QUrl &url)
{
    m_url = url;
    if (!m_pane) {
        startEngine(); // the address goes to the pane once it is made
        return;
    }
    m_pane->load(url);
    settleSoon();
}

// Once the handler that assigned the address has started its slide, if any.
void TWebBrowser::settleSoon()
{
    if (m_settling)
        return;
    m_settling = true;
    QTimer::singleShot(0, this, &TWebBrowser::settle);
}

void TWebBrowser::setAheadLifetime(int ms)
{
    m_aheadLifetime = ms;
    if (m_pane)
        m_pane->setAheadLifetime(ms);
}

void TWebBrowser::Anticipate(const QUrl &url, const QString &find)
{
    if (m_pane)
        m_pane->anticipate(url, find);
}

void TWebBrowser::HoldStill(const QUrl &url)
{
    if (m_pane)
        m_pane->holdStill(url);
}

void TWebBrowser::ReadText(const QUrl &url)
{
    if (m_pane) {
        m_pane->readText(url);
        return;
    }
    if (m_fault) {
        Q_EMIT TextRead(url, QString(), false);
        return;
    }
    if (!m_pendingReads.contains(url))
        m_pendingReads.append(url);
    startEngine();
}

void TWebBrowser::FindText(const QString &text)
{
    if (m_pane)
        m_pane->findText(text);
    else
        m_pendingFind = text;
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
    // Nothing can be read without the engine.
    for (const QUrl &url : std::exchange(m_pendingReads, {}))
        Q_EMIT TextRead(url, QString(), false);
}

void TWebBrowser::showLook()
{
    const Controls::ColorScheme scheme = TLook::instance()->scheme();
    QPalette blank = palette();
    blank.setColor(QPalette::Window, TLook::blankPage(scheme));
    setPalette(blank);
    if (m_pane)
        m_pane->setColorScheme(scheme, TLook::engineScheme());
}

void TWebBrowser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_pane)
        m_pane->setGeometry(rect());
    // Its tab may be hidden: the page is laid out at the size it will be seen at.
    if (m_pane)
        Controls::deliverSize(m_pane);
    if (m_fault)
        m_fault->setGeometry(rect());
}

#include "webbrowser.moc"
