#pragma once

// What the tests that look into the chapter view's engine objects share.
// Linked only by them (talmeno_testpages): with it comes the web engine.

#include "Unit2.h"

#include <QByteArray>
#include <QUrl>

class QWebEngineView;

namespace Reader {

// Whether the chapter view shows url, loaded.
bool shows(const TForm2 &form, const QUrl &url);

// Waits (at most Reader::EngineTimeout) until the page shown in view, which
// runs TestSite::PaintedScript, has been drawn and can take a click; false
// if it was not.
bool waitUntilPainted(QWebEngineView *view);

} // namespace Reader
