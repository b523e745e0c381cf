#pragma once

#include <QPointer>
#include <QWidget>

class QTimer;
class QWebEnginePage;

namespace Controls {

// A chapter on its way: a thin line along the top edge of its parent (the
// chapter view), over the page, filled as the page in sight loads, shown
// when the page has not loaded ShowAfter ms after it came into sight or began
// its load, and gone when its load ends. While it shows, the parent's
// accessible object says it is busy. A page that loads quickly, or one
// loaded ahead of its choice, never shows it.
class LoadingLine final : public QWidget
{
    Q_OBJECT

public:
    explicit LoadingLine(QWidget *parent);

    // The page in sight from now on.
    void setPage(QWebEnginePage *page);

    static constexpr int ShowAfter = 300;
    static constexpr int Thickness = 3;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void begin();
    void end();
    void appear();
    void setBusy(bool busy);

    QPointer<QWebEnginePage> m_page;
    QTimer *m_delay = nullptr; // until it shows
    int m_progress = 0; // per cent
};

} // namespace Controls
