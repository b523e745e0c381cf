#pragma once

// What the tests that look into the chapter view's engine objects share.
// Linked only by them (talmeno_testpages): with it comes the web engine.

#include "Unit2.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class QVariant;
class QWebEnginePage;
class QWebEngineView;

namespace Reader {

// Whether the chapter view shows url, loaded.
bool shows(const TForm2 &form, const QUrl &url);
// The address of the chapter view's page; null until the engine is up.
QUrl shownUrl(const TForm2 &form);

// A page of the chapter view's out of sight (the page kept ready for the next
// address, or one loaded ahead) whose renderer has started, with the given
// title unless that is null; null if there is none.
QWebEnginePage *pageOutOfSight(const TForm2 &form, const QString &title = QString());

// Waits (at most Reader::EngineTimeout) until the page shown in view, which
// runs TestSite::PaintedScript, has been drawn and can take a click; false
// if it was not.
bool waitUntilPainted(QWebEngineView *view);

// The value of script run in page, waited for (at most Reader::EngineTimeout);
// an invalid value if none came.
QVariant evaluate(QWebEnginePage *page, const QString &script);

} // namespace Reader
