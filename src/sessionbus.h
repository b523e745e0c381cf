#pragma once

#include <QByteArray>

// Whether the session bus answers. Qt's accessibility bridge waits for the
// bus without a limit, so one that takes connections but never answers would
// hold the window back for good.
namespace SessionBus {

// How long the bus may take to answer a client's first word.
inline constexpr int AnswerLimit = 1000; // ms

// Whether the bus at addresses (as in DBUS_SESSION_BUS_ADDRESS), a local
// socket, leaves a client waiting past limit ms; a bus not there, or not a
// local socket, is not silent. Always false on macOS and other systems.
bool isSilent(const QByteArray &addresses, int limit = AnswerLimit);

} // namespace SessionBus
