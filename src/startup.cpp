#include "startup.h"

#include "desktopscheme.h"
#include "look.h"
#include "environment.h"
#include "maillinks.h"
#include "sessionbus.h"

#ifdef TALMENO_ATSPI_WATCH
#include "controls/atspiwatch.h"
#endif

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QtDebug>

#include <vector>

namespace {

// The arguments the application object is given: the program's own, with
// the engine's flags, and those of the look it starts in, after
// --webEngineArgs (see prepare()).
void addEngineArguments(int &argc, char **&argv, const QByteArray &lookFlags)
{
    static std::vector<char *> arguments;
    static const QByteArray Marker = "--webEngineArgs";
    // One argument each.
    static QList<QByteArray> flags = (QByteArray(Startup::ChromiumFlags) + ' ' + lookFlags).trimmed().split(' ');
    std::vector<char *> ours;
    for (QByteArray &flag : flags)
        ours.push_back(flag.data());
    arguments.assign(argv, argv + argc);
    auto user = arguments.begin() + 1;
    while (user != arguments.end() && Marker != *user)
        ++user;
    if (user == arguments.end()) {
        arguments.push_back(const_cast<char *>(Marker.constData()));
        arguments.insert(arguments.end(), ours.begin(), ours.end());
    } else {
        arguments.insert(user + 1, ours.begin(), ours.end());
    }
    argc = int(arguments.size());
    arguments.push_back(nullptr);
    argv = arguments.data();
}

// Whether the user has logging rules of their own. Rules in QT_LOGGING_RULES
// and QT_LOGGING_CONF win over the program's; those of a qtlogging.ini in the
// configuration directories would not, so none are set then.
bool userHasLoggingRules()
{
    return qEnvironmentVariableIsSet("QT_LOGGING_RULES") || qEnvironmentVariableIsSet("QT_LOGGING_CONF")
           || !QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("QtProject/qtlogging.ini"))
                   .isEmpty();
}

} // namespace

namespace Startup {

void prepare(int &argc, char **&argv)
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;

    // The engine's library would ask for this itself, had the program linked
    // it rather than loading its web module later.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#ifdef Q_OS_LINUX
    static const char PageAccessibility[] = "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY";
    const std::optional<QByteArray> user =
        qEnvironmentVariableIsSet(PageAccessibility) ? std::optional(qgetenv(PageAccessibility)) : std::nullopt;
    if (const std::optional<QByteArray> wanted = pageAccessibility(user); wanted != user)
        setVariable(PageAccessibility, wanted);
#endif
    if (!userHasLoggingRules())
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));

    static const char SessionBusAddress[] = "DBUS_SESSION_BUS_ADDRESS";
    const QByteArray bus = qgetenv(SessionBusAddress);
    const QDeadlineTimer busBudget(SessionBus::AnswerLimit);
    const bool busAnswers = bus.isEmpty() || !SessionBus::isSilent(bus);
    if (!busAnswers) {
        qWarning().noquote() << QStringLiteral("The session bus (%1) has not answered in %2 ms: Talmeno runs without it, "
                                               "out of reach of screen readers.")
                                    .arg(QString::fromLocal8Bit(bus))
                                    .arg(SessionBus::AnswerLimit);
        // An address no client can connect to: Qt fails at once there,
        // where it would wait for the silent bus for good.
        setVariable(SessionBusAddress, QByteArray("disabled:"));
    }
    // The desktop's light or dark, within what is left of the bus's second,
    // before the engine's flags are settled: the first frame is in that look.
    const std::optional<DesktopScheme::Preference> preference =
        busAnswers ? DesktopScheme::read(bus, int(busBudget.remainingTime())) : std::nullopt;
    const Controls::ColorScheme scheme =
        preference == DesktopScheme::Preference::Dark ? Controls::ColorScheme::Dark : Controls::ColorScheme::Light;
    // With QTWEBENGINE_CHROMIUM_FLAGS set the engine reads its flags there,
    // without the program's: it starts light, and the pages are turned.
    const Controls::ColorScheme engine =
        qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS") ? Controls::ColorScheme::Light : scheme;
    TLook::startIn(scheme, engine);
    addEngineArguments(argc, argv, TLook::engineFlags(engine));
#ifdef TALMENO_ATSPI_WATCH
    if (busAnswers && Controls::PrepareAssistiveTechnologyWatch())
        setVariable("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", QByteArray("1"));
#else
    Q_UNUSED(busAnswers)
#endif

    handleMailLinks();
}

std::optional<QByteArray> pageAccessibility(const std::optional<QByteArray> &user)
{
    if (!user)
        return QByteArray("1");
#if QT_VERSION < QT_VERSION_CHECK(6, 6, 0)
    if (*user == "0")
        return std::nullopt;
#endif
    return user;
}

} // namespace Startup
