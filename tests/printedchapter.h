#pragma once

// The chapter the printing tests print, as a chapter of the textbook: a
// heading, text in Russian, a figure (a picture of its own size, found again
// in the PDF file), a line for the screen only and one for print only (its
// print styles), a button that prints the page (TestSite::buttonArea()) and
// a link (TestSite::linkArea()) to /on-load.html.

#include "testsite.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>

namespace PrintedChapter {

constexpr int FigureWidth = 240;
constexpr int FigureHeight = 160;

// The figure, served as /figure.png.
inline QByteArray figurePng()
{
    QImage image(FigureWidth, FigureHeight, QImage::Format_RGB32);
    image.fill(QColor(20, 70, 140));
    QPainter painter(&image);
    painter.fillRect(40, 30, 120, 80, QColor(230, 180, 40));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

inline QByteArray html()
{
    return "<!DOCTYPE html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Глава 1</title><style>"
           "body { margin: 0; font: 16px sans-serif }"
           ".print-only { display: none }"
           "@media print { .print-only { display: block } .screen-only, button { display: none } }"
           "</style></head><body>"
           "<a id=\"link\" href=\"/on-load.html\" style=\"" + TestSite::cssBox(TestSite::linkArea()) + "\">Дальше</a>"
           "<button id=\"print\" onclick=\"window.print()\" style=\""
           + TestSite::cssBox(TestSite::buttonArea()) + "\">Печать</button>"
           "<div style=\"margin-top: 200px\"><h1>Промер глубин</h1>"
           "<p>Съёмка рельефа дна выполняется промерными галсами.</p>"
           "<figure><img src=\"/figure.png\" width=\"240\" height=\"160\" alt=\"Схема галсов\">"
           "<figcaption>Рис. 1. Схема галсов</figcaption></figure>"
           "<p class=\"screen-only\">Только на экране</p>"
           "<p class=\"print-only\">Только в печати</p></div>"
           + QByteArray(TestSite::PaintedScript) + "</body></html>";
}

// Serves the chapter at path on site, with its figure.
inline void serve(TestSite &site, const QString &path)
{
    site.setPage(path, html());
    TestSite::Response figure;
    figure.contentType = "image/png";
    figure.body = figurePng();
    site.setResponse(QStringLiteral("/figure.png"), figure);
}

} // namespace PrintedChapter
