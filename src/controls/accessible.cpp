#include "accessible.h"

#include "tabcontrol.h"
#include "webpane.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QHash>
#include <QPointer>
#include <QTabBar>
#include <QWindow>

#include <optional>

namespace {

// One header of a tab control: a page tab named after its caption, "selected"
// while its tab is the active one (or the one a running slide goes to). Its
// one action, Press, switches to its tab at once, as a click on it does.
class PageTab final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    PageTab(QTabBar *headers, int index)
        : m_headers(headers)
        , m_index(index)
    {
    }

    bool isValid() const override { return m_headers && m_index < m_headers->count(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_headers ? m_headers->window()->windowHandle() : nullptr; }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QString text(QAccessible::Text type) const override
    {
        if (!isValid() || type != QAccessible::Name)
            return {};
        return m_headers->tabText(m_index);
    }
    void setText(QAccessible::Text, const QString &) override {}

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.selected = m_index == m_headers->currentIndex();
        state.invisible = !m_headers->isVisible();
        state.disabled = !m_headers->isTabEnabled(m_index);
        return state;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_headers->tabRect(m_index);
        return {m_headers->mapToGlobal(local.topLeft()), local.size()};
    }

    QAccessibleInterface *parent() const override
    {
        return m_headers ? QAccessible::queryAccessibleInterface(m_headers.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override
    {
        if (name != pressAction() || !isValid())
            return;
        if (auto *tabs = qobject_cast<TTabControl *>(m_headers->parentWidget()))
            tabs->setTabIndex(m_index);
    }

private:
    const QPointer<QTabBar> m_headers;
    const int m_index;
};

// A tab control's row of headers: a page tab list with one page tab per tab,
// and nothing else (the bar's scroll buttons, never shown, stay out).
class PageTabList final : public QAccessibleWidget
{
public:
    explicit PageTabList(QTabBar *headers)
        : QAccessibleWidget(headers, QAccessible::PageTabList)
    {
    }

    ~PageTabList() override
    {
        for (const QAccessible::Id id : std::as_const(m_tabs))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return headers()->count(); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= headers()->count())
            return nullptr;
        if (const QAccessible::Id id = m_tabs.value(index))
            return QAccessible::accessibleInterface(id);
        auto *tab = new PageTab(headers(), index);
        m_tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child));
        for (auto it = m_tabs.cbegin(); it != m_tabs.cend(); ++it) {
            if (it.value() == id)
                return it.key() < headers()->count() ? it.key() : -1;
        }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const int index = headers()->tabAt(headers()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }

    QAccessibleInterface *focusChild() const override { return nullptr; }

private:
    QTabBar *headers() const { return static_cast<QTabBar *>(object()); }

    mutable QHash<int, QAccessible::Id> m_tabs;
};

// The content of one tab: a panel named after the tab's caption, so that a
// screen reader says which tab the focus has come into.
class TabPage final : public QAccessibleWidget
{
public:
    explicit TabPage(TTabItem *item)
        : QAccessibleWidget(item, QAccessible::Pane)
    {
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name)
            return static_cast<const TTabItem *>(object())->Text();
        return QAccessibleWidget::text(type);
    }
};

// The window: a frame whose children are its controls. A widget the web view
// keeps in the window outside itself (a page waiting out of sight, see
// webpane.h) is no control and is left out, with all it holds.
class Frame final : public QAccessibleWidget
{
public:
    explicit Frame(QWidget *form)
        : QAccessibleWidget(form, QAccessible::Window)
    {
    }

    int childCount() const override { return int(controls().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> inside = controls();
        return index >= 0 && index < inside.size() ? QAccessible::queryAccessibleInterface(inside.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || !child->object() || !child->object()->isWidgetType())
            return -1;
        return int(controls().indexOf(static_cast<QWidget *>(child->object())));
    }

private:
    QList<QWidget *> controls() const
    {
        QList<QWidget *> inside;
        for (QObject *o : widget()->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && !w->isWindow() && !w->property(Controls::OutOfReachProperty).toBool())
                inside.append(w);
        }
        return inside;
    }
};

QAccessibleInterface *controlsFactory(const QString &key, QObject *object)
{
    if (key == QLatin1String("TForm"))
        return new Frame(static_cast<QWidget *>(object));
    if (key == QLatin1String("TTabItem"))
        return new TabPage(static_cast<TTabItem *>(object));
    // A tab control's headers are a plain QTabBar to the meta-object system.
    if (key == QLatin1String("QTabBar") && qobject_cast<TTabControl *>(object->parent()))
        return new PageTabList(static_cast<QTabBar *>(object));
    return nullptr;
}

// The accessibility bus's launcher on the session bus, and its flags: that a
// screen reader runs (ScreenReaderEnabled), that some assistive technology
// wants the programs' accessibility (IsEnabled).
const QString BusService = QStringLiteral("org.a11y.Bus");
const QString BusPath = QStringLiteral("/org/a11y/bus");
const QString StatusInterface = QStringLiteral("org.a11y.Status");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

struct Flags
{
    bool screenReader = false;
    bool enabled = false;
    bool any() const { return screenReader || enabled; }
};

// The flags as the launcher has them now; nothing when it cannot be asked.
// It is not started for this: it runs already when it is asked.
std::optional<Flags> readFlags()
{
    QDBusMessage get = QDBusMessage::createMethodCall(BusService, BusPath, PropertiesInterface, QStringLiteral("GetAll"));
    get << StatusInterface;
    get.setAutoStartService(false);
    const QDBusReply<QVariantMap> reply = QDBusConnection::sessionBus().call(get);
    if (!reply.isValid())
        return std::nullopt;
    return Flags{reply.value().value(QStringLiteral("ScreenReaderEnabled")).toBool(),
                 reply.value().value(QStringLiteral("IsEnabled")).toBool()};
}

// Qt's AT-SPI bridge: Qt registers it on its connection to the accessibility
// bus (the one named "a11y") as the device event controller, once the bridge
// has been active. Its slot enabledChanged(bool) is what Qt's own watch of
// the flags calls: active, the bridge sends events and tells the web engine
// to build its pages' accessibility trees; inactive, neither.
QObject *atSpiBridge()
{
    QObject *bridge = QDBusConnection(QStringLiteral("a11y"))
                          .objectRegisteredAt(QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"));
    return bridge && bridge->metaObject()->indexOfSlot("enabledChanged(bool)") >= 0 ? bridge : nullptr;
}

// Keeps Qt's accessibility active exactly while the flags are on. Qt 6.4
// reads them once, when it first connects, and never again: a screen reader
// started later would not be told anything, and one that has quit would go on
// costing the page's accessibility tree.
class AssistiveTechnologyWatch final : public QObject, public QAccessible::ActivationObserver
{
    Q_OBJECT

public:
    explicit AssistiveTechnologyWatch(Flags flags)
        : QObject(QCoreApplication::instance())
        , m_flags(flags)
    {
        QAccessible::installActivationObserver(this);
        QDBusConnection::sessionBus().connect(BusService, BusPath, PropertiesInterface,
                                              QStringLiteral("PropertiesChanged"), this,
                                              SLOT(propertiesChanged(QString,QVariantMap,QStringList)));
    }

    ~AssistiveTechnologyWatch() override { QAccessible::removeActivationObserver(this); }

    void accessibilityActiveChanged(bool active) override
    {
        // Qt turned itself on as it connected to the bus (see
        // FollowAssistiveTechnology). Its bridge registers itself only after
        // telling everyone: turned off again from the event loop, at once.
        if (active != m_flags.any())
            QMetaObject::invokeMethod(this, &AssistiveTechnologyWatch::follow, Qt::QueuedConnection);
    }

private Q_SLOTS:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
    {
        if (interface != StatusInterface)
            return;
        if (!invalidated.isEmpty()) {
            if (const std::optional<Flags> now = readFlags())
                m_flags = *now;
        }
        m_flags.screenReader = changed.value(QStringLiteral("ScreenReaderEnabled"), m_flags.screenReader).toBool();
        m_flags.enabled = changed.value(QStringLiteral("IsEnabled"), m_flags.enabled).toBool();
        follow();
    }

private:
    void follow()
    {
        if (QAccessible::isActive() == m_flags.any())
            return;
        if (QObject *bridge = atSpiBridge())
            QMetaObject::invokeMethod(bridge, "enabledChanged", Q_ARG(bool, m_flags.any()));
    }

    Flags m_flags;
};

} // namespace

namespace Controls {

void FollowAssistiveTechnology()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    static bool following = false;
    if (following)
        return;
    following = true;
    // A bus named by the user, or accessibility asked to be always on: as Qt does.
    if (qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS") || qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        return;
    const QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected() || !session.interface()->isServiceRegistered(BusService))
        return;
    const std::optional<Flags> flags = readFlags();
    if (!flags)
        return;
    new AssistiveTechnologyWatch(*flags);
    if (!flags->any()) {
        // Qt connects to the accessibility bus only when a flag is on as it
        // starts its bridge, and the bridge is only reachable once it has been
        // active. Asked to be on for that moment, it connects and registers
        // the program on the bus; the watch turns it off again at once.
        static const char AlwaysOn[] = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON";
        qputenv(AlwaysOn, "1");
        QAccessible::isActive(); // starts the bridge
        qunsetenv(AlwaysOn);
    }
#endif
}

void EnablePageAccessibility()
{
    static const char Name[] = "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY";
    if (!qEnvironmentVariableIsSet(Name)) {
        qputenv(Name, "1");
        return;
    }
#if QT_VERSION < QT_VERSION_CHECK(6, 6, 0)
    // Before Qt WebEngine 6.6 the engine only asks whether the variable is
    // set, so a user's "0" would turn it on; unset, it stays off.
    if (qEnvironmentVariable(Name) == QLatin1String("0"))
        qunsetenv(Name);
#endif
}

void InstallAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(controlsFactory);
}

} // namespace Controls

#include "accessible.moc"
