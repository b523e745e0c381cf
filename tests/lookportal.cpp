/*
 * Plays the settings side of the desktop portal in a process of its own, with one value held in a
 * Portal object. runPortal() puts that object on the session bus, then turns what arrives on
 * standard input into change() calls, while the same event loop serves Read calls from the bus.
 */
#include "lookportal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

Portal::Portal(const QByteArray &value)
    : m_silent(value == "silent")
    , m_value(value.toUInt())
{
}

void Portal::change(uint value)
{
    // Stored before the signal goes out, so a client that reacts to it with a Read gets the new
    // value.
    m_value = value;
    Q_EMIT SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                          QDBusVariant(QVariant::fromValue(m_value)));
}

QDBusVariant Portal::Read(const QString &group, const QString &key, const QDBusMessage &message)
{
    if (m_silent) {
        message.setDelayedReply(true); // and never answered
        return {};
    }
    if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
        QDBusConnection::sessionBus().send(
            message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), group + u' ' + key));
        return {};
    }
    // A variant in a variant, as the portal's Read answers.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(m_value))));
}

int runPortal(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    qRegisterMetaType<QDBusVariant>();
    Portal portal(argc > 2 ? QByteArray(argv[2]) : QByteArray());
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Object first, name second: a client that waits for the name then finds the object already
    // there.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        || !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
        return 2;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &portal, [&portal, &input] {
        char line[32] = {};
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (got <= 0) {
            // A descriptor at its end stays readable, so the notifier would go on firing.
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        portal.change(uint(std::atoi(line)));
    });
    std::printf("ready\n");
    // Output to a pipe is buffered, so without this the word would not reach a waiting parent.
    std::fflush(stdout);
    return application.exec();
}
