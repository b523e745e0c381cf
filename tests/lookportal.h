#pragma once

// A stand-in for the desktop portal's settings, for the tests of light and
// dark: org.freedesktop.portal.Settings on the session bus, answering Read of
// org.freedesktop.appearance color-scheme and telling SettingChanged.

#include <QByteArray>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QString>

class Portal final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Answers value; "silent": never answers.
    explicit Portal(const QByteArray &value);

    void change(uint value);

public Q_SLOTS:
    QDBusVariant Read(const QString &group, const QString &key, const QDBusMessage &message);

Q_SIGNALS:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    bool m_silent;
    uint m_value;
};

// The portal's process (argv[2] is the value): registers the stand-in,
// prints "ready", and sends SettingChanged with each value written to its
// standard input, until that ends.
int runPortal(int argc, char *argv[]);
