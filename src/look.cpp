/*
 * Holds the light or dark look of the application and applies it as the application-wide palette.
 * The start values are stored before the application object exists, and the single instance picks
 * them up when it is first asked for. From then on the shortcut and the desktop's change signal
 * both end in setScheme(), which recolours the widgets and then tells the listeners. The look the
 * engine started in is kept apart and does not follow these changes.
 */
#include "look.h"

#include <QApplication>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#ifdef TALMENO_DESKTOP_PORTAL
#include <QDBusConnection>
#endif

namespace {

using Controls::ColorScheme;

// Plain globals, because startIn() runs before there is an application object to own a TLook. The
// constructor copies the first one once, so a later startIn() would not change the look of an
// existing instance.
ColorScheme g_startScheme = ColorScheme::Light;
ColorScheme g_engineScheme = ColorScheme::Light;

#ifdef TALMENO_DESKTOP_PORTAL
// The portal's appearance setting and its value for a dark preference.
constexpr char AppearanceGroup[] = "org.freedesktop.appearance";
constexpr char SchemeKey[] = "color-scheme";
constexpr uint PrefersDark = 1;
#endif

} // namespace

void TLook::startIn(ColorScheme desktop, ColorScheme engine)
{
    g_startScheme = desktop;
    g_engineScheme = engine;
}

ColorScheme TLook::desktopAtStart()
{
    return g_startScheme;
}

QByteArray TLook::engineFlags(ColorScheme scheme)
{
    // Pages are told the desktop prefers dark. The engine's own dark mode
    // stays off: it would darken prints too. Pages without dark styles of
    // their own are darkened on screen by the reader's style sheet.
    return scheme == ColorScheme::Dark ? QByteArrayLiteral("--force-dark-mode") : QByteArray();
}

ColorScheme TLook::engineScheme()
{
    return g_engineScheme;
}

TLook *TLook::instance()
{
    // The application object owns the look and deletes it; the QPointer then turns null rather
    // than dangling. Without an application object the result is null, so callers must not come
    // before it.
    static QPointer<TLook> look;
    if (!look && QCoreApplication::instance())
        look = new TLook(QCoreApplication::instance());
    return look;
}

// The palette is saved before a dark one can replace it; saved later, m_light would hold dark
// colours and switching back to light would do nothing.
TLook::TLook(QObject *parent)
    : QObject(parent)
    , m_scheme(g_startScheme)
    , m_light(QApplication::palette())
{
    // Light is the desktop's own palette, left as it is.
    if (m_scheme == ColorScheme::Dark)
        applyPalette();
    // Once the first window is up: Qt's bus connection is not on the way to it.
    QTimer::singleShot(0, this, &TLook::followDesktop);
}

void TLook::setScheme(ColorScheme scheme)
{
    // A repeated value stops here, so listeners hear only of real changes.
    if (scheme == m_scheme)
        return;
    // Stored first, since applyPalette() reads it. Listeners run last and find both scheme() and
    // the palette already changed.
    m_scheme = scheme;
    applyPalette();
    Q_EMIT schemeChanged(scheme);
}

void TLook::switchScheme()
{
    // The choice is not locked: a later change of the desktop's setting replaces it.
    setScheme(m_scheme == ColorScheme::Dark ? ColorScheme::Light : ColorScheme::Dark);
}

void TLook::watch(QWidget *window)
{
    // The window owns the shortcut, which goes with it. Call this once for each window: two
    // shortcuts with the same key in one window are ambiguous, and Qt then does not emit
    // activated.
    auto *key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), window);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, &TLook::switchScheme);
}

void TLook::applyPalette()
{
    QApplication::setPalette(m_scheme == ColorScheme::Dark ? darkPalette() : m_light);
}

QPalette TLook::darkPalette()
{
    const QColor window(0x2b, 0x2b, 0x2b);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor text(0xe8, 0xe8, 0xe8);
    const QColor faded(0xa0, 0xa0, 0xa0);
    const QColor highlight(0x3a, 0x6f, 0xd0);
    // The arguments are, in order, window text, button, light, dark, mid, text, bright text, base
    // and window. The button colour given here is only a placeholder, replaced for each group
    // below.
    QPalette p(text, window, QColor(0x4a, 0x4a, 0x4a), QColor(0x14, 0x14, 0x14), QColor(0x24, 0x24, 0x24), text,
               QColor(0xff, 0xff, 0xff), base, window);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Disabled widgets differ in two ways: a grey highlight in place of the blue, and faded
        // text in the three roles set at the end of the loop.
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Button, QColor(0x35, 0x35, 0x35));
        p.setColor(group, QPalette::Midlight, QColor(0x40, 0x40, 0x40));
        p.setColor(group, QPalette::Shadow, QColor(0x0a, 0x0a, 0x0a));
        p.setColor(group, QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
        p.setColor(group, QPalette::ToolTipBase, QColor(0x3c, 0x3c, 0x3c));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, faded);
        p.setColor(group, QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
        p.setColor(group, QPalette::LinkVisited, QColor(0xc5, 0x8a, 0xf9));
        p.setColor(group, QPalette::Highlight, disabled ? QColor(0x50, 0x50, 0x50) : highlight);
        p.setColor(group, QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
        p.setColor(group, QPalette::BrightText, QColor(0xff, 0xff, 0xff));
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(group, role, disabled ? faded : text);
    }
    return p;
}

QColor TLook::blankPage(ColorScheme scheme)
{
    return scheme == ColorScheme::Dark ? QColor(0x12, 0x12, 0x12) : QColor(Qt::white);
}

void TLook::followDesktop()
{
#ifdef TALMENO_DESKTOP_PORTAL
    // Without a bus (none, or one Startup found silent) there is nothing to follow.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Connected by name, so the slot's signature must match the signal's arguments: two strings
    // and a variant. A mismatch shows up only at run time.
    bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
#endif
}

#ifdef TALMENO_DESKTOP_PORTAL
void TLook::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    // The signal is sent for every setting of the portal, so the others are dropped here.
    if (group != QLatin1String(AppearanceGroup) || key != QLatin1String(SchemeKey))
        return;
    // The value may be wrapped more than once: a variant holding a variant holding 1 is opened
    // down to 1 and gives dark. Both 0 and 2 give light, as does a value that is not a number, for
    // which toUInt() returns 0.
    QVariant scheme = value.variant();
    while (scheme.metaType() == QMetaType::fromType<QDBusVariant>())
        scheme = scheme.value<QDBusVariant>().variant();
    // No preference is the reader's light.
    setScheme(scheme.toUInt() == PrefersDark ? ColorScheme::Dark : ColorScheme::Light);
}
#endif
