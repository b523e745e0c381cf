#pragma once

// Qt's AT-SPI bridge before Qt 6.5 (Linux and the like) reads the
// accessibility bus's flags once, as it starts, and never again. The watch
// in atspiwatch.cpp keeps it following them: Controls::FollowAssistiveTechnology()
// (accessible.h) starts it. Built only where that applies (TALMENO_ATSPI_WATCH).

namespace Controls {

// Before the application object and any thread (from Startup::prepare()):
// whether the watch is to run. It does unless the user has settled Qt's
// accessibility by hand (a bus of their own in AT_SPI_BUS_ADDRESS, or
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON). When it is to run, the caller sets
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON: Qt's bridge can only be reached once it
// has connected to the accessibility bus, which it does at its start only
// when it finds a flag on. Asked to be always on, it connects and registers
// the program on the bus, and the watch turns it off again as soon as it
// knows the flags to be off.
bool PrepareAssistiveTechnologyWatch();

} // namespace Controls
