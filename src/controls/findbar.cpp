#include "findbar.h"

#include "heldmodifiers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

namespace Controls {

FindBar::FindBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("findBar"));
    setAutoFillBackground(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 3);
    row->setSpacing(4);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setPlaceholderText(QStringLiteral("Найти"));
    m_field->setAccessibleName(QStringLiteral("Найти"));
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    // Searches as the text changes (typed, pasted, or set by assistive technology).
    connect(m_field, &QLineEdit::textChanged, this, &FindBar::findNext);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("findCount"));
    m_count->setTextFormat(Qt::PlainText);
    row->addWidget(m_count);

    // Buttons for the mouse; the keyboard's Tab passes them by (the keys do the same).
    const auto button = [this, row](QStyle::StandardPixmap icon, const QString &name, const char *objectName) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(objectName));
        b->setIcon(style()->standardIcon(icon, nullptr, this));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolTip(name);
        b->setAccessibleName(name);
        row->addWidget(b);
        return b;
    };
    connect(button(QStyle::SP_ArrowUp, QStringLiteral("Предыдущее совпадение (Shift+F3)"), "findPrevious"),
            &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(button(QStyle::SP_ArrowDown, QStringLiteral("Следующее совпадение (F3)"), "findNext"),
            &QToolButton::clicked, this, &FindBar::findNext);
    connect(button(QStyle::SP_FileDialogContentsView, QStringLiteral("Искать во всём учебнике (Ctrl+Shift+F)"),
                   "findInTextbook"),
            &QToolButton::clicked, this, &FindBar::widened);
    connect(button(QStyle::SP_TitleBarCloseButton, QStringLiteral("Закрыть поиск (Esc)"), "findClose"),
            &QToolButton::clicked, this, &FindBar::dismiss);
    hide();
}

void FindBar::setPage(QWebEnginePage *page)
{
    if (page == m_page)
        return;
    ++m_request;
    if (m_page)
        m_page->findText(QString()); // an empty text clears the highlights
    m_page = page;
}

void FindBar::open(const QString &text)
{
    const bool opening = isHidden();
    show();
    if (isVisible())
        m_field->setFocus(Qt::ShortcutFocusReason);
    if (!text.isEmpty() && text != m_field->text())
        m_field->setText(text); // searches
    else if (opening && !m_field->text().isEmpty())
        findNext(); // the last text's matches in this page
    m_field->selectAll();
}

void FindBar::showFound(const QString &text, const QWebEngineFindTextResult &found)
{
    ++m_request;
    show();
    if (isVisible())
        m_field->setFocus(Qt::ShortcutFocusReason);
    {
        const QSignalBlocker quiet(m_field); // no search of its own
        m_field->setText(text);
    }
    m_field->selectAll();
    showCount(found);
}

void FindBar::dismiss()
{
    ++m_request;
    if (m_page)
        m_page->findText(QString());
    if (isHidden())
        return;
    // Told before it hides, so that the focus it holds can go to the page.
    Q_EMIT dismissed();
    hide();
    showCount(QString());
}

QString FindBar::text() const
{
    return m_field->text();
}

bool FindBar::isSearching() const
{
    return isVisible() && !m_field->text().isEmpty();
}

void FindBar::findNext()
{
    search({});
}

void FindBar::findPrevious()
{
    search(QWebEnginePage::FindBackward);
}

// Searches the page for the field's text from the current match and shows
// the count. A search started while an earlier one is under way ends that one.
void FindBar::search(QWebEnginePage::FindFlags direction)
{
    const unsigned request = ++m_request;
    const QString text = m_field->text();
    if (!m_page || text.isEmpty()) {
        if (m_page)
            m_page->findText(QString());
        showCount(QString());
        return;
    }
    const QPointer<FindBar> self(this);
    m_page->findText(text, direction,
                     [self, request](const QWebEngineFindTextResult &result) {
                         if (self && request == self->m_request)
                             self->showCount(result);
                     });
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const Qt::KeyboardModifiers held = heldModifiers(key);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if ((held & ~Qt::ShiftModifier) != Qt::NoModifier)
            return false;
        if (held & Qt::ShiftModifier)
            findPrevious();
        else
            findNext();
        return true;
    case Qt::Key_Escape:
        if (held != Qt::NoModifier)
            return false;
        dismiss();
        return true;
    default:
        return false;
    }
}

// A thin line parts the bar from the page.
void FindBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width() - 1, 0);
}

// The count, also as the field's description, which a screen reader reads
// out when it changes on the object that has the focus (Qt 6.4 has no event
// of its own for an announcement).
void FindBar::showCount(const QWebEngineFindTextResult &found)
{
    showCount(found.numberOfMatches() > 0
                  ? QStringLiteral("%1 из %2").arg(found.activeMatch()).arg(found.numberOfMatches())
                  : QStringLiteral("Не найдено"));
}

void FindBar::showCount(const QString &count)
{
    m_count->setText(count);
    m_field->setAccessibleDescription(count);
}

} // namespace Controls
