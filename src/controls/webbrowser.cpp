#include "webbrowser.h"

#include <QPalette>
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
