/*
 * Searching works on folded copies of text and term, while extracts are cut from the unfolded text
 * at the offsets found; no state is kept between calls.
 */
#include "textmatch.h"

namespace Controls {

QString foldForFinding(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded) {
        c = c.toLower();
        // Lowercasing comes first, so capital Ё has already become ё here and one test covers
        // both.
        if (c == QChar(0x0451)) // ё
            c = QChar(0x0435);  // е
    }
    return folded;
}

QList<qsizetype> placesOf(const QString &folded, const QString &term)
{
    QList<qsizetype> places;
    // An empty term would match without ever moving the search forward.
    if (term.isEmpty())
        return places;
    // Stepping by the whole term keeps matches from overlapping: "aa" in "aaaa" gives 0 and 2, not
    // 1.
    for (qsizetype at = folded.indexOf(term); at >= 0; at = folded.indexOf(term, at + term.size()))
        places.append(at);
    return places;
}

Extract extractAt(const QString &text, qsizetype place, qsizetype length, int around)
{
    qsizetype from = qMax<qsizetype>(0, place - around);
    qsizetype to = qMin(text.size(), place + length + around);
    // Cut at a space, unless the word would take all of it.
    if (from > 0) {
        const qsizetype space = text.indexOf(QLatin1Char(' '), from);
        if (space >= 0 && space < place)
            from = space + 1;
    }
    if (to < text.size()) {
        const qsizetype space = text.lastIndexOf(QLatin1Char(' '), to);
        // Strictly greater: a space right after the match would leave nothing of the text that
        // follows.
        if (space > place + length)
            to = space;
    }
    const QString ellipsis(QChar(0x2026));
    Extract extract;
    extract.before = (from > 0 ? ellipsis : QString()) + text.mid(from, place - from).simplified();
    extract.match = text.mid(place, length).simplified();
    extract.after = text.mid(place + length, to - place - length).simplified() + (to < text.size() ? ellipsis : QString());
    // simplified() drops the spaces next to the match.
    if (place > from && text.at(place - 1).isSpace())
        extract.before += u' ';
    if (place + length < to && text.at(place + length).isSpace())
        extract.after.prepend(u' ');
    return extract;
}

QString countOf(int n, const QString &one, const QString &few, const QString &many)
{
    const int tens = n % 100;
    const int last = n % 10;
    // 11 to 14 are tested before the last digit: 12 and 112 take many, 21 one, 22 few.
    const QString &word = tens >= 11 && tens <= 14 ? many : last == 1 ? one : last >= 2 && last <= 4 ? few : many;
    return QString::number(n) + u' ' + word;
}

} // namespace Controls
