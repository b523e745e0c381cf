#pragma once

// How the controls present themselves to assistive technology (screen
// readers, magnifiers), through Qt's accessibility interfaces.

namespace Controls {

// Set (true) on a widget of the window that is no control of it, such as a
// view the web engine draws a page ahead in: assistive technology is not
// shown it, nor anything in it.
inline constexpr char OutOfReachProperty[] = "talmenoOutOfReach";

// Hands the window and its pages to assistive technology exactly while some
// runs: while the accessibility bus says a screen reader (or another
// assistive technology) is on, and from the moment one starts. Qt before 6.5
// looks at those flags only once, at its start, so a screen reader started
// after the program would find nothing of it; and with the flags off,
// nothing of the page's accessibility tree is built. Call once, right after
// the application object is made (after Startup::prepare() before it) and
// before any window is. It only does something where Qt needs it (Linux and
// the like, Qt before 6.5: atspiwatch.*).
#ifdef TALMENO_ATSPI_WATCH
void FollowAssistiveTechnology();
#else
inline void FollowAssistiveTechnology() {}
#endif

// Installs, once, the accessibility factory for the controls: the form is a
// frame named after its caption; a tab control's headers are a page tab list
// whose page tabs carry their captions and "selected" on the active one, and
// can be pressed; each tab's content is a panel named after its tab. Events
// of what is out of reach (OutOfReachProperty) are not told. The factory must
// be in place before assistive technology first asks for one of these
// controls: TForm installs it when it is made.
void InstallAccessibility();

} // namespace Controls
