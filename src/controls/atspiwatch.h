#pragma once

// Qt's AT-SPI bridge before Qt 6.5 (Linux and the like) reads the
// accessibility bus's flags once, as it starts, and never again. The watch
// in atspiwatch.cpp keeps it following them: Controls::FollowAssistiveTechnology()
// (accessible.h) starts it. Built only where that applies (TALMENO_ATSPI_WATCH).

namespace Controls {

// Whether the watch is to run: not when the user set AT_SPI_BUS_ADDRESS or
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON. If it is, the caller sets the latter so
// that Qt's bridge connects at its start; the watch turns it off if no flag is on.
bool PrepareAssistiveTechnologyWatch();

} // namespace Controls
