#pragma once

class QString;

namespace Controls {

// The page's side of reading aloud, run in an isolated script world (the
// page's own scripts neither see it nor are seen by it). It defines, once a
// document, an object with three calls:
//   collect(fromSelection): {language, sentences} from the selection, or from
//     the first paragraph in sight, to the end;
//   show(index): highlights that sentence (an overlay; the page's text stays
//     as it is) and scrolls it into view unless the reader scrolled lately;
//   clear(): removes the highlight.
QString readAloudScript();

// The script that calls one of them on the document's object, if it has one
// (call is e.g. "show(3)"). It is short: a source the engine has not seen is
// compiled, and kept a while, every time.
QString readAloudCall(const QString &call);

} // namespace Controls
