#include "booksearch.h"

#include "heldmodifiers.h"
#include "placeintentwatch.h"
#include "searchplaces.h"
#include "textmatch.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using Controls::ChapterRole;
using Controls::countOf;
using Controls::Extract;

TBookSearch::TBookSearch(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    hide();
    // While open, it keeps the keyboard focus from the controls it covers.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (IsOpen() && m_field && now && parentWidget() && parentWidget()->isAncestorOf(now) && !isAncestorOf(now))
            m_field->setFocus(Qt::OtherFocusReason);
    });
    // Ctrl+F and F3 where the search is, as in the chapter view.
    if (parent) {
        for (const QKeySequence::StandardKey key : {QKeySequence::Find, QKeySequence::FindNext}) {
            auto *shortcut = new QShortcut(key, parent, this, [this] { Open(); });
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        }
    }
}

TBookSearch::~TBookSearch()
{
    // Before the field and the list it watches, whose going it would see half-made.
    delete m_intent;
}

void TBookSearch::setAlign(Controls::TAlignLayout align)
{
    m_align = align;
    TAlignBox::align(this, align);
}

void TBookSearch::setChapters(const QList<Chapter> &chapters)
{
    // Texts already read stay with the addresses they were read from.
    QList<ChapterText> read(chapters.size());
    for (int i = 0; i < chapters.size(); ++i) {
        for (int j = 0; j < m_chapters.size(); ++j) {
            if (m_chapters.at(j).url == chapters.at(i).url)
                read[i] = m_read.at(j);
        }
    }
    m_chapters = chapters;
    m_read = read;
    if (IsOpen())
        search();
}

QString TBookSearch::Text() const
{
    return m_field ? m_field->text() : QString();
}

bool TBookSearch::IsReading() const
{
    return std::any_of(m_read.cbegin(), m_read.cend(),
                       [](const ChapterText &read) { return read.state == ChapterText::Wanted; });
}

// The field over the list, made the first time the search opens, so that
// none of it is there for the keyboard or assistive technology before.
void TBookSearch::makeControls()
{
    if (m_field)
        return;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    column->addLayout(row);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("bookSearchField"));
    m_field->setPlaceholderText(QStringLiteral("Найти в учебнике"));
    m_field->setAccessibleName(QStringLiteral("Найти в учебнике"));
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, &TBookSearch::search);
    row->addWidget(m_field, 1);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("bookSearchCount"));
    m_count->setTextFormat(Qt::PlainText);
    row->addWidget(m_count);

    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("bookSearchClose"));
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    close->setToolTip(QStringLiteral("Закрыть поиск (Esc)"));
    close->setAccessibleName(close->toolTip());
    connect(close, &QToolButton::clicked, this, &TBookSearch::Dismiss);
    row->addWidget(close);

    m_places = new QListWidget(this);
    m_places->setObjectName(QStringLiteral("bookSearchPlaces"));
    m_places->setAccessibleName(QStringLiteral("Найденные места"));
    m_places->setItemDelegate(new Controls::PlaceDelegate(m_places));
    m_places->setWordWrap(true);
    m_places->setUniformItemSizes(false);
    m_places->setResizeMode(QListView::Adjust);
    m_places->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_places->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_places->installEventFilter(this);
    connect(m_places, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { choose(m_places->row(item)); });
    column->addWidget(m_places, 1);
    setTabOrder(m_field, m_places);
    m_intent = new Controls::PlaceIntentWatch(m_field, m_places, this);
    connect(m_intent, &Controls::PlaceIntentWatch::intent, this, [this](int chapter) { tellIntent({chapter}); });
    connect(m_intent, &Controls::PlaceIntentWatch::left, this, &TBookSearch::PlaceIntentLeft);
    setZoom(m_zoom);
}

void TBookSearch::Open(const QString &text)
{
    Q_EMIT Opening();
    makeControls();
    if (!IsOpen()) {
        QWidget *focus = QApplication::focusWidget();
        m_focusBefore = focus && !isAncestorOf(focus) ? focus : nullptr;
        if (QWidget *holder = parentWidget())
            setGeometry(holder->rect());
        show();
        raise();
    }
    m_field->setFocus(Qt::ShortcutFocusReason);
    if (!text.isEmpty())
        m_field->setText(text);
    m_field->selectAll();
    // Every chapter's text, asked for once.
    for (int i = 0; i < m_chapters.size(); ++i) {
        if (m_read.at(i).state == ChapterText::None) {
            m_read[i].state = ChapterText::Wanted;
            Q_EMIT TextWanted(m_chapters.at(i).url);
        }
    }
    search();
}

// Hides the search; the focus, if it was in it, goes back where it was.
void TBookSearch::Dismiss()
{
    if (!IsOpen())
        return;
    const bool focused = isAncestorOf(QApplication::focusWidget());
    hide();
    m_intent->clear();
    if (!focused)
        return;
    QWidget *back = m_focusBefore;
    if (back && back->isVisible() && back->isEnabled())
        back->setFocus(Qt::OtherFocusReason);
    else if (parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
}

void TBookSearch::TextRead(const QUrl &url, const QString &text, bool ok)
{
    const bool reading = IsReading();
    bool known = false;
    for (int i = 0; i < m_chapters.size(); ++i) {
        if (m_chapters.at(i).url != url)
            continue;
        known = true;
        ChapterText &read = m_read[i];
        // A text read once stays; a page read again later (opened, say)
        // does not change what was found.
        if (read.state == ChapterText::Done)
            continue;
        read.state = ok ? ChapterText::Done : ChapterText::Failed;
        read.text = text;
        read.folded = Controls::foldForFinding(text);
    }
    if (known && IsOpen())
        search();
    // The reading's pages have made way: the places the intent waited on are loaded ahead now.
    if (reading && !IsReading() && m_intent) {
        QMetaObject::invokeMethod(this, [this] {
            if (IsOpen())
                tellIntent(m_intent->held());
        }, Qt::QueuedConnection);
    }
}

// Tells the intent on the places of chapters, with the text found there,
// once the reading is over: until then its pages load the chapters' texts.
void TBookSearch::tellIntent(const QList<int> &chapters)
{
    if (IsReading())
        return;
    m_toldTerm = m_field->text().trimmed();
    for (const int chapter : chapters)
        Q_EMIT PlaceIntent(chapter, m_toldTerm);
}

void TBookSearch::setZoom(double zoom)
{
    m_zoom = zoom;
    QFont font = QApplication::font(this);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * zoom);
    else
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * zoom)));
    setFont(font);
}

// Lists the places of the field's text in the chapters read so far.
void TBookSearch::search()
{
    if (!m_places)
        return;
    const QString term = Controls::foldForFinding(m_field->text().trimmed());
    QList<Controls::Place> rows;
    int found = 0;
    bool waiting = false;
    for (int i = 0; !term.isEmpty() && i < m_chapters.size(); ++i) {
        const ChapterText &read = m_read.at(i);
        const QString &caption = m_chapters.at(i).caption;
        if (read.state == ChapterText::Failed) {
            const QString line = QStringLiteral("«%1»: страница не прочитана").arg(caption);
            rows.append({i, line, QString(), QString(), line, true});
            continue;
        }
        if (read.state != ChapterText::Done) {
            waiting = true;
            continue;
        }
        const QList<qsizetype> places = Controls::placesOf(read.folded, term);
        if (places.isEmpty())
            continue;
        ++found;
        const Extract extract = Controls::extractAt(read.text, places.first(), term.size());
        const QString count = countOf(int(places.size()), QStringLiteral("совпадение"), QStringLiteral("совпадения"),
                                      QStringLiteral("совпадений"));
        rows.append({i, caption, count,
                     extract.before.toHtmlEscaped() + QStringLiteral("<b>") + extract.match.toHtmlEscaped()
                         + QStringLiteral("</b>") + extract.after.toHtmlEscaped(),
                     QStringLiteral("%1, %2: %3").arg(caption, count, extract.before + extract.match + extract.after),
                     false});
    }
    Controls::showPlaces(m_places, rows);

    // While chapters are still being read, it says so.
    QString said = found > 0 ? countOf(found, QStringLiteral("глава"), QStringLiteral("главы"), QStringLiteral("глав"))
                             : QString();
    if (waiting)
        said = said.isEmpty() ? QStringLiteral("Поиск…") : said + QStringLiteral(", поиск…");
    else if (said.isEmpty() && !term.isEmpty())
        said = QStringLiteral("Не найдено");
    m_count->setText(said);
    // Read out by a screen reader as the field's description changes.
    m_field->setAccessibleDescription(said);
    // The places the intent is on, found again for the new text.
    m_intent->placesChanged();
    if (m_field->text().trimmed() != m_toldTerm)
        tellIntent(m_intent->held());
}

void TBookSearch::choose(int row)
{
    const QListWidgetItem *item = m_places ? m_places->item(row) : nullptr;
    if (!item || !(item->flags() & Qt::ItemIsEnabled))
        return;
    Q_EMIT PlaceChosen(item->data(ChapterRole).toInt(), m_field->text().trimmed());
}

bool TBookSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || (watched != m_field && watched != m_places))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (Controls::heldModifiers(key) != Qt::NoModifier)
        return false;
    const auto firstPlace = [this] { return Controls::firstPlace(m_places); };
    switch (key->key()) {
    case Qt::Key_Escape:
        Dismiss();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose(watched == m_field ? firstPlace() : m_places->currentRow());
        return true;
    case Qt::Key_Down:
        if (watched != m_field || firstPlace() < 0)
            return false;
        m_places->setFocus(Qt::OtherFocusReason);
        if (!m_places->currentItem() || !(m_places->currentItem()->flags() & Qt::ItemIsEnabled))
            m_places->setCurrentRow(firstPlace());
        return true;
    case Qt::Key_Up:
        if (watched != m_places || m_places->currentRow() > firstPlace())
            return false;
        m_field->setFocus(Qt::OtherFocusReason);
        return true;
    default:
        return false;
    }
}

// Tab goes between the field and the list while the search is open: the
// entries it covers are out of reach.
bool TBookSearch::focusNextPrevChild(bool next)
{
    if (!IsOpen() || !m_field)
        return QWidget::focusNextPrevChild(next);
    QWidget *to = m_field->hasFocus() && m_places->count() > 0 ? static_cast<QWidget *>(m_places) : m_field;
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}
