#include "accessible.h"

#include "tabcontrol.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QTabBar>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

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
// keeps in the window outside itself (a page waiting out of sight) is no
// control and is left out, with all it holds.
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

// Whether an accessible object lies in a widget kept from assistive
// technology, or in none, as assistive technology would find it: through its
// accessible parents (a page's objects lead to the view that shows the page,
// and a page read out of sight, in no view, leads nowhere).
bool isOutOfReach(QAccessibleInterface *iface)
{
    if (!iface)
        return false;
    for (int depth = 0; iface && iface->isValid() && depth < 256; iface = iface->parent(), ++depth) {
        if (iface->role() == QAccessible::Application)
            return false;
        QObject *object = iface->object();
        if (!object || !object->isWidgetType())
            continue;
        for (auto *w = static_cast<QWidget *>(object); w; w = w->parentWidget()) {
            if (w->property(Controls::OutOfReachProperty).toBool())
                return true;
        }
        return false;
    }
    return true;
}

QAccessible::UpdateHandler nextHandler = nullptr;

// Tells assistive technology of an event, unless it comes from what it is
// not shown: the engine tells of a page drawn out of sight as of any.
void tellUnlessOutOfReach(QAccessibleEvent *event)
{
    if (isOutOfReach(event->accessibleInterface()))
        return;
    if (nextHandler) {
        nextHandler(event);
        return;
    }
    // Where Qt sends an event when no handler is installed.
    const QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration();
    if (QPlatformAccessibility *bridge = platform ? platform->accessibility() : nullptr)
        bridge->notifyAccessibilityUpdate(event);
}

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

} // namespace

namespace Controls {

void InstallAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(controlsFactory);
    nextHandler = QAccessible::installUpdateHandler(tellUnlessOutOfReach);
}

} // namespace Controls

