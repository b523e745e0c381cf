#include "accessible.h"
#include "atspiwatch.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QtDebug>

#include <optional>

namespace {

// The accessibility bus's launcher on the session bus, and its flags: that a
// screen reader runs (ScreenReaderEnabled), that some assistive technology
// wants the programs' accessibility (IsEnabled).
const QString BusService = QStringLiteral("org.a11y.Bus");
const QString BusPath = QStringLiteral("/org/a11y/bus");
const QString StatusInterface = QStringLiteral("org.a11y.Status");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

bool prepared = false;

struct Flags
{
    bool screenReader = false;
    bool enabled = false;
    bool any() const { return screenReader || enabled; }
};

// Qt's AT-SPI bridge, registered on the "a11y" connection once it has been
// active; its slot enabledChanged(bool) turns it, and the pages' accessibility
// trees, on and off.
QObject *atSpiBridge()
{
    QObject *bridge = QDBusConnection(QStringLiteral("a11y"))
                          .objectRegisteredAt(QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"));
    return bridge && bridge->metaObject()->indexOfSlot("enabledChanged(bool)") >= 0 ? bridge : nullptr;
}

// Keeps Qt's accessibility active exactly while the flags are on. It only
// ever waits for the bus in the background: asked for the flags, the bus
// answers when it does, and until then Qt stays as it is.
class AssistiveTechnologyWatch final : public QObject, public QAccessible::ActivationObserver
{
    Q_OBJECT

public:
    explicit AssistiveTechnologyWatch(const QDBusConnection &bus)
        : QObject(QCoreApplication::instance())
        , m_bus(bus)
        , m_launcher(BusService, bus, QDBusServiceWatcher::WatchForRegistration)
    {
        QAccessible::installActivationObserver(this);
        // From whichever sender: named by its service, the connection would
        // first ask the bus for the service's owner, and wait for the answer.
        m_bus.connect(QString(), BusPath, PropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                      SLOT(propertiesChanged(QString,QVariantMap,QStringList)));
        // A launcher started after the program has flags of its own.
        connect(&m_launcher, &QDBusServiceWatcher::serviceRegistered, this, &AssistiveTechnologyWatch::readFlags);
        readFlags();
    }

    ~AssistiveTechnologyWatch() override { QAccessible::removeActivationObserver(this); }

    void accessibilityActiveChanged(bool active) override
    {
        // Qt turned itself on as it connected to the bus (asked to be always
        // on). Its bridge registers itself only after telling everyone:
        // turned off again from the event loop.
        if (m_flags && active != m_flags->any())
            QMetaObject::invokeMethod(this, &AssistiveTechnologyWatch::follow, Qt::QueuedConnection);
    }

private Q_SLOTS:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
    {
        if (interface != StatusInterface)
            return;
        if (!m_flags || !invalidated.isEmpty()) {
            readFlags();
            return;
        }
        m_flags->screenReader = changed.value(QStringLiteral("ScreenReaderEnabled"), m_flags->screenReader).toBool();
        m_flags->enabled = changed.value(QStringLiteral("IsEnabled"), m_flags->enabled).toBool();
        follow();
    }

private:
    // Asks the launcher for its flags; follows them once it has answered.
    // It is not started for this: it runs already when it is asked.
    void readFlags()
    {
        QDBusMessage get = QDBusMessage::createMethodCall(BusService, BusPath, PropertiesInterface, QStringLiteral("GetAll"));
        get << StatusInterface;
        get.setAutoStartService(false);
        auto *call = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            const QDBusPendingReply<QVariantMap> reply = *call;
            if (reply.isError()) {
                // No launcher on the bus: no assistive technology either.
                // Any other failure is worth a word: accessibility stays off.
                const QString error = reply.error().name();
                if (error != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
                    && error != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
                    qWarning().noquote() << "Accessibility stays off: the accessibility bus did not tell whether a "
                                            "screen reader runs:" << reply.error().message();
                m_flags = Flags{};
            } else {
                const QVariantMap flags = reply.value();
                m_flags = Flags{flags.value(QStringLiteral("ScreenReaderEnabled")).toBool(),
                                flags.value(QStringLiteral("IsEnabled")).toBool()};
            }
            follow();
        });
    }

    void follow()
    {
        if (!m_flags || QAccessible::isActive() == m_flags->any())
            return;
        if (QObject *bridge = atSpiBridge())
            QMetaObject::invokeMethod(bridge, "enabledChanged", Q_ARG(bool, m_flags->any()));
    }

    QDBusConnection m_bus;
    QDBusServiceWatcher m_launcher;
    std::optional<Flags> m_flags; // as the launcher last told them; none until it has
};

} // namespace

namespace Controls {

bool PrepareAssistiveTechnologyWatch()
{
    // A bus named by the user, or accessibility asked to be always on: Qt
    // does as it is told, and there is nothing to follow.
    prepared = !qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS")
               && !qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    return prepared;
}

void FollowAssistiveTechnology()
{
    static bool following = false;
    if (following || !prepared)
        return;
    following = true;
    // Connecting waits for the bus's first answers; Startup::prepare() has
    // made sure that it gives them (or that there is no bus to wait for).
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        new AssistiveTechnologyWatch(bus);
}

} // namespace Controls

#include "atspiwatch.moc"
