/*
 * Keeps a list widget's rows in step with a list of places and draws each row as rich text.
 * showPlaces() writes a place into its item's data roles, and the delegate reads those roles back
 * to build one small HTML document per row. Measuring and painting share the same layout and
 * width, so the text wraps in paint() just as sizeHint() counted it.
 */
#include "searchplaces.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>

namespace Controls {

namespace {

constexpr int Margin = 4;

} // namespace

void showPlaces(QListWidget *list, const QList<Place> &places)
{
    // Rows before r already match places. With chapters 1, 2, 5 listed and 1, 5 wanted, r = 1
    // finds 5 at row 2, deletes the item of 2, and 5 moves up to row 1.
    for (int r = 0; r < places.size(); ++r) {
        const Place &row = places.at(r);
        // The chapter's item further down, if it is there already; those before it go.
        int at = r;
        while (at < list->count() && list->item(at)->data(ChapterRole).toInt() != row.chapter)
            ++at;
        if (at < list->count()) {
            // takeItem() gives up ownership, so the item is deleted here; the rows close up, so
            // the next one to go is at r again.
            while (at-- > r)
                delete list->takeItem(r);
        } else {
            auto *item = new QListWidgetItem;
            item->setData(ChapterRole, row.chapter);
            list->insertItem(r, item);
        }
        QListWidgetItem *item = list->item(r);
        // Only these two texts are compared: a new count, extract or failed state must show in one
        // of them to reach the row.
        if (item->data(Qt::AccessibleTextRole).toString() == row.accessible && item->text() == row.text)
            continue;
        item->setText(row.text);
        item->setData(CountRole, row.count);
        item->setData(ExtractRole, row.extract);
        item->setData(Qt::AccessibleTextRole, row.accessible);
        // Without flags the row cannot be selected, and firstPlace() passes over it.
        item->setFlags(row.failed ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    while (list->count() > places.size())
        delete list->takeItem(list->count() - 1);
}

int firstPlace(const QListWidget *places)
{
    for (int row = 0; row < places->count(); ++row) {
        if (places->item(row)->flags() & Qt::ItemIsEnabled)
            return row;
    }
    return -1;
}

void PlaceDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // The style draws just the background and selection; the text follows from the document.
    item.text.clear();
    const QWidget *view = option.widget;
    QStyle *style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, view);

    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    const QPalette::ColorRole role = option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
    QTextDocument document;
    layOut(document, index, option, textWidth(option));
    painter->save();
    painter->translate(option.rect.topLeft() + QPoint(Margin, Margin));
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, option.palette.color(group, role));
    document.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize PlaceDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = textWidth(option);
    const QString key = QString::number(width) + u'\n' + option.font.key() + u'\n'
                        + index.data(Qt::AccessibleTextRole).toString() + index.data(Qt::DisplayRole).toString();
    if (const auto known = m_sizes.constFind(key); known != m_sizes.constEnd())
        return known.value();
    QTextDocument document;
    layOut(document, index, option, width);
    const QSize size(width + 2 * Margin, qCeil(document.size().height()) + 2 * Margin);
    // Widths and texts keep changing, so the cache is emptied once it outgrows this limit.
    if (m_sizes.size() > 512)
        m_sizes.clear();
    m_sizes.insert(key, size);
    return size;
}

int PlaceDelegate::textWidth(const QStyleOptionViewItem &option)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    // At least 1, since a negative text width would turn wrapping off.
    return qMax(width - 2 * Margin, 1);
}

void PlaceDelegate::layOut(QTextDocument &document, const QModelIndex &index, const QStyleOptionViewItem &option,
                           int width)
{
    QString html = QStringLiteral("<b>%1</b>").arg(index.data(Qt::DisplayRole).toString().toHtmlEscaped());
    const QString count = index.data(CountRole).toString();
    // The extract goes in unescaped, as its markup must work; its maker has to escape the plain
    // text in it.
    if (!count.isEmpty())
        html += QStringLiteral("<br>%1 · %2").arg(count.toHtmlEscaped(), index.data(ExtractRole).toString());
    document.setDefaultFont(option.font);
    document.setDocumentMargin(0);
    document.setHtml(html);
    document.setTextWidth(width);
}

} // namespace Controls
