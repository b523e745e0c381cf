#pragma once

#include "webpane.h"

class QWebEnginePage;
class QWebEngineProfile;

namespace Controls {

// The look of the chapter view's pages. The scheme pages see
// (prefers-color-scheme) is fixed when the engine starts; a page that is not
// in the look shown by itself gets a style sheet of the reader's own, in a
// script world the page cannot see: the page turned to the other lightness,
// its pictures, videos and drawings turned back. On screen only: prints keep
// the page's own colours.
namespace PageLook {

// The look shown from now on, and the one the engine was started in: the
// pages of every profile and page that follows it turn at once, in sight,
// loaded ahead or held still alike, with no reload.
void setScheme(ColorScheme shown, ColorScheme engine);

// A profile whose new documents are made in the look in force.
void follow(QWebEngineProfile *profile);
// A page whose document turns with the look, its blank background too.
void follow(QWebEnginePage *page);

} // namespace PageLook

} // namespace Controls
