#pragma once

#include <QByteArray>

#include <optional>

// The colour preference the desktop publishes through the freedesktop
// desktop portal (org.freedesktop.appearance color-scheme).
namespace DesktopScheme {

// The portal's values.
enum class Preference { None = 0, Dark = 1, Light = 2 };

// The portal's setting, asked over the session bus at addresses (as in
// DBUS_SESSION_BUS_ADDRESS) and waited for at most limit ms; none when no
// portal answers in time. Starts no thread, so it may run before any does.
std::optional<Preference> read(const QByteArray &addresses, int limit);

} // namespace DesktopScheme
