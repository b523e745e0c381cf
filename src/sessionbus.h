#pragma once

#include <QByteArray>

// Whether the session bus answers. Qt's accessibility bridge waits for the
// bus without a limit, so one that takes connections but never answers would
// hold the window back for good.
namespace SessionBus {

// How long the bus may take to answer a client's first word.
inline constexpr int AnswerLimit = 1000; // ms

// Whether the bus at addresses (as in DBUS_SESSION_BUS_ADDRESS), if it is a
// local socket, would leave a client waiting: it has not taken the connection
// or has said nothing within limit ms. A bus that is not there (a client fails
// at once) or is no local socket is not silent. Linux and other Unix systems
// but macOS only; elsewhere always false.
bool isSilent(const QByteArray &addresses, int limit = AnswerLimit);

} // namespace SessionBus
