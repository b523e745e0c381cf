#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QSize>
#include <QStyledItemDelegate>

class QListWidget;
class QTextDocument;

namespace Controls {

// What a place in the textbook's search list holds besides its caption (the
// display text).
enum PlaceRole {
    ChapterRole = Qt::UserRole, // the chapter's index
    CountRole,                  // "3 совпадения"
    ExtractRole,                // the extract, as rich text with the term set off
};

// A row of the search list: a chapter's place, or a chapter not read.
struct Place
{
    int chapter;
    QString text;       // the caption, or the line of a chapter not read
    QString count;
    QString extract;    // rich text
    QString accessible; // what a screen reader says of it
    bool failed;
};

// Makes places the list's rows, changing only what has to change, so that a
// chapter coming in or a letter typed redraws little.
void showPlaces(QListWidget *list, const QList<Place> &places);

// The row of the first place that can be chosen (not a chapter that could
// not be read), or -1.
int firstPlace(const QListWidget *places);

// A place: its chapter's caption, then the count of matches and the extract
// with the term in bold, wrapped to the width of the list.
class PlaceDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    static int textWidth(const QStyleOptionViewItem &option);
    static void layOut(QTextDocument &document, const QModelIndex &index, const QStyleOptionViewItem &option, int width);

    mutable QHash<QString, QSize> m_sizes; // laying out rich text takes a while; the list asks often
};

} // namespace Controls
