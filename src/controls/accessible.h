#pragma once

// How the controls present themselves to assistive technology (screen
// readers, magnifiers), through Qt's accessibility interfaces.

namespace Controls {

// Lets the web engine hand its pages to assistive technology on Linux too.
// Qt WebEngine 6.4 keeps a page's content to itself there unless
// QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY is set when the engine starts; with
// it set, the engine builds a page's accessibility tree only while assistive
// technology listens, so a desktop without any pays nothing for it. A value
// the user set is kept; "0" keeps it off, as Qt WebEngine 6.6 and later read it.
// Call before the first web view or web profile is made.
void EnablePageAccessibility();

// Hands the window and its pages to assistive technology exactly while some
// runs: while the accessibility bus says a screen reader (or another
// assistive technology) is on, and from the moment one starts. Qt 6.4 looks
// at those flags only once, at its start, so a screen reader started after
// the program would find nothing of it; and with the flags off, nothing of
// the page's accessibility tree is built. Call once, right after the
// application object is made and before any window is.
void FollowAssistiveTechnology();

// Installs, once, the accessibility factory for the controls: the form is a
// frame named after its caption; a tab control's headers are a page tab list
// whose page tabs carry their captions and "selected" on the active one, and
// can be pressed; each tab's content is a panel named after its tab. The
// factory must be in place before assistive technology first asks for one of
// these controls: TForm installs it when it is made.
void InstallAccessibility();

} // namespace Controls
