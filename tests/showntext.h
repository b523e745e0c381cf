#pragma once

// A watcher of what a page shows, for the tests of faulty pages.

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWebEnginePage>

#include <memory>

// What the page shows: its title and its text, fetched again and again from
// the page, one request at a time.
class ShownText final
{
public:
    explicit ShownText(QWebEnginePage *page)
        : m_page(page)
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { fetch(); });
        m_timer.start(100);
    }
    QString text() const { return m_page ? m_page->title() + u'\n' + m_state->text : QString(); }
    // The page's text alone, and how many times the page has told it.
    QString body() const { return m_state->text; }
    int answers() const { return m_state->answers; }

private:
    struct State
    {
        QString text;
        int answers = 0;
        bool waiting = false;
    };

    void fetch()
    {
        if (!m_page || m_state->waiting)
            return;
        m_state->waiting = true;
        // The page may answer after this watcher is gone.
        m_page->toPlainText([state = std::weak_ptr<State>(m_state)](const QString &shown) {
            if (const auto alive = state.lock()) {
                alive->text = shown;
                alive->waiting = false;
                ++alive->answers;
            }
        });
    }

    QPointer<QWebEnginePage> m_page;
    QTimer m_timer;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
