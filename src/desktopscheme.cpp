#include "desktopscheme.h"

#ifdef TALMENO_DESKTOP_PORTAL

#include <QDeadlineTimer>
#include <QtGlobal>

#include <dbus/dbus.h>

#include <memory>

namespace {

struct ConnectionClose
{
    void operator()(DBusConnection *connection) const
    {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionClose>;

struct MessageUnref
{
    void operator()(DBusMessage *message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// The answer to call, waited for until the deadline; null on an error or
// with no answer.
Message ask(DBusConnection *connection, DBusMessage *call, const QDeadlineTimer &deadline)
{
    const qint64 left = deadline.remainingTime();
    if (!call || left <= 0)
        return nullptr;
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(connection, call, int(left), &error);
    dbus_error_free(&error);
    return Message(reply);
}

} // namespace

namespace DesktopScheme {

std::optional<Preference> read(const QByteArray &addresses, int limit)
{
    const QDeadlineTimer deadline(limit);
    if (addresses.isEmpty() || limit <= 0)
        return std::nullopt;
    DBusError error;
    dbus_error_init(&error);
    // A connection of its own, closed here: Qt's own D-Bus connection comes later.
    const Connection connection(dbus_connection_open_private(addresses.constData(), &error));
    dbus_error_free(&error);
    if (!connection)
        return std::nullopt;
    dbus_connection_set_exit_on_disconnect(connection.get(), false);
    // The bus's greeting, asked by hand: libdbus's own waits 25 s for it.
    const Message hello(dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "Hello"));
    if (!ask(connection.get(), hello.get(), deadline))
        return std::nullopt;
    const Message call(dbus_message_new_method_call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                    "org.freedesktop.portal.Settings", "Read"));
    if (!call)
        return std::nullopt;
    const char *name = "org.freedesktop.appearance";
    const char *key = "color-scheme";
    dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID);
    // A portal not running yet is started by the bus, and answers if it is up in time.
    const Message reply = ask(connection.get(), call.get(), deadline);
    if (!reply)
        return std::nullopt;
    // A variant holding the value (Read wraps it in a second variant).
    DBusMessageIter value;
    if (!dbus_message_iter_init(reply.get(), &value))
        return std::nullopt;
    while (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_VARIANT) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&value, &inner);
        value = inner;
    }
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_UINT32)
        return std::nullopt;
    dbus_uint32_t scheme = 0;
    dbus_message_iter_get_basic(&value, &scheme);
    switch (scheme) {
    case 1:
        return Preference::Dark;
    case 2:
        return Preference::Light;
    default:
        return Preference::None;
    }
}

} // namespace DesktopScheme

#else

namespace DesktopScheme {

std::optional<Preference> read(const QByteArray &, int)
{
    return std::nullopt;
}

} // namespace DesktopScheme

#endif
