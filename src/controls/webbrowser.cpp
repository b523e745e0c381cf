#include "webbrowser.h"

#include <QEvent>
#include <QPalette>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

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

bool TWebBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window() && event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        // Queued behind the rest of this paint and its flush to the screen.
        QTimer::singleShot(0, this, &TWebBrowser::Prepare);
    }
    return QWidget::eventFilter(watched, event);
}

TWebBrowser::~TWebBrowser()
{
    // The page must go before the profile it was made with.
    delete m_view;
    m_view = nullptr;
}

void TWebBrowser::setAlign(Controls::TAlignLayout align)
{
    m_align = align;
    TAlignBox::align(this, align);
}

void TWebBrowser::Prepare()
{
    if (m_view)
        return;
    // A profile without a storage name is off the record: cache and cookies
    // live in memory only.
    m_profile = new QWebEngineProfile(this);
    m_view = new QWebEngineView(this);
    m_view->setPage(new QWebEnginePage(m_profile, m_view));
    m_view->setGeometry(rect());
    m_view->show();
}

void TWebBrowser::setURL(const QUrl &url)
{
    m_url = url;
    Prepare();
    m_view->load(url);
}

void TWebBrowser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
}
