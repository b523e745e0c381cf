#pragma once

#include <QPointer>
#include <QShowEvent>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace Controls {

// The view the ready page is drawn in. It may be left without a page for a
// while (its page moved into the view in sight), when a plain view would make
// a page of its own with the engine's default profile. It does not wake a frozen
// page.
class AsideView final : public QWebEngineView
{
public:
    explicit AsideView(QWidget *parent)
        : QWebEngineView(parent)
    {
    }

    void display(QWebEnginePage *page)
    {
        m_page = page;
        setPage(page);
    }

    // Whether it shows the page it was given (moved into another view, a
    // page leaves this one without any).
    bool showsItsPage() const { return m_page && QWebEngineView::forPage(m_page) == this; }

protected:
    void showEvent(QShowEvent *event) override
    {
        if (showsItsPage() && m_page->lifecycleState() == QWebEnginePage::LifecycleState::Active)
            QWebEngineView::showEvent(event);
        else
            QWidget::showEvent(event);
    }
    void hideEvent(QHideEvent *event) override
    {
        if (showsItsPage())
            QWebEngineView::hideEvent(event);
        else
            QWidget::hideEvent(event);
    }

private:
    QPointer<QWebEnginePage> m_page;
};

} // namespace Controls
