#pragma once

#include <QList>
#include <QString>

namespace Controls {

// A text folded for finding a term in it as a Russian reader expects: case
// does not count, and "ё" is "е". Each character stays where it was, so that
// a place found in the folded text is the same place in the text.
QString foldForFinding(const QString &text);

// Where term (folded) stands in folded, each place once, from the start.
QList<qsizetype> placesOf(const QString &folded, const QString &term);

// A short extract of text around the place of a term `length` long: up to
// about `around` characters on each side, cut at spaces, with "…" where it is
// cut, and white space run together.
struct Extract
{
    QString before;
    QString match;
    QString after;
};
Extract extractAt(const QString &text, qsizetype place, qsizetype length, int around = 40);

// "1 совпадение", "2 совпадения", "5 совпадений"…: n with the Russian word
// for it in the form that goes with n (one, few, many).
QString countOf(int n, const QString &one, const QString &few, const QString &many);

} // namespace Controls
