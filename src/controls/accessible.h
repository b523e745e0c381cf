#pragma once

// How the controls present themselves to assistive technology (screen
// readers, magnifiers), through Qt's accessibility interfaces.

namespace Controls {

// Set (true) on a widget of the window that is no control of it, such as a
// view the web engine draws a page ahead in: assistive technology is not
// shown it, nor anything in it.
inline constexpr char OutOfReachProperty[] = "talmenoOutOfReach";

// Keeps Qt's accessibility on exactly while the accessibility bus says some
// assistive technology runs, also one started later (Qt before 6.5 reads the
// flags at its start only). Call once, right after the application object.
#ifdef TALMENO_ATSPI_WATCH
void FollowAssistiveTechnology();
#else
inline void FollowAssistiveTechnology() {}
#endif

// Installs, once, how the controls present themselves (the form a frame, a
// tab control's headers page tabs, each tab a panel) and keeps the events of
// what is out of reach untold. TForm calls it as it is made.
void InstallAccessibility();

} // namespace Controls
