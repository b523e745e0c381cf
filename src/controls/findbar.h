#pragma once

#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>

class QLabel;
class QLineEdit;
class QWebEngineFindTextResult;

namespace Controls {

// Find in the page: a text field searched as it is typed (case-insensitively),
// the count of matches ("3 из 12", "Не найдено"), and buttons for the previous
// and next match and for closing. Enter and Shift+Enter step through the
// matches, wrapping around; Escape closes the bar and clears the highlights.
class FindBar final : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(QWidget *parent);

    // The page searched from now on; the old one's highlights are cleared.
    void setPage(QWebEnginePage *page);

    // Shows the bar with its text selected, and the focus in its field if
    // the bar is in sight, and searches the page for that text (or for text).
    void open(const QString &text = {});
    // Shows the bar as open(text) does, with what the page has found of text
    // already (its first match highlighted), without searching again.
    void showFound(const QString &text, const QWebEngineFindTextResult &found);
    // Hides the bar and clears the highlights; says dismissed() if it was open.
    void dismiss();

    QString text() const;
    bool isSearching() const;
    // Goes to the next match, or back to the previous one, wrapping around.
    void findNext();
    void findPrevious();

Q_SIGNALS:
    // Closed, by Escape, its button, or dismiss(): the page takes the focus back.
    void dismissed();
    // Its button asks for the text in the whole textbook.
    void widened();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showCount(const QString &count);
    void showCount(const QWebEngineFindTextResult &found);
    void search(QWebEnginePage::FindFlags direction);

    QLineEdit *m_field = nullptr;
    QLabel *m_count = nullptr;
    QPointer<QWebEnginePage> m_page;
    unsigned m_request = 0; // the latest search; older answers are dropped
};

} // namespace Controls
