#include "startup.h"

#ifdef TALMENO_ATSPI_WATCH
#include "controls/atspiwatch.h"
#endif

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QtDebug>

#include <vector>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#define TALMENO_CHECKS_SESSION_BUS
#include <QDeadlineTimer>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

// The variables prepare() changed, with the value each had before (none: unset).
QHash<QByteArray, std::optional<QByteArray>> &changedVariables()
{
    static QHash<QByteArray, std::optional<QByteArray>> changed;
    return changed;
}

void setVariable(const char *name, const std::optional<QByteArray> &value)
{
    auto &changed = changedVariables();
    if (!changed.contains(name))
        changed.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

// The arguments the application object is given: the program's own, with
// the engine's flags after --webEngineArgs (see prepare()).
void addEngineArguments(int &argc, char **&argv)
{
    static std::vector<char *> arguments;
    static const QByteArray Marker = "--webEngineArgs";
    // One argument each.
    static QList<QByteArray> flags = QByteArray(Startup::ChromiumFlags).split(' ');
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

#ifdef TALMENO_CHECKS_SESSION_BUS

// How long the session bus may take to answer the program's first word.
constexpr int BusAnswerLimit = 1000; // ms

// One of the session bus's addresses (D-Bus's "transport:key=value,…"), as
// a local socket address; false if it is none.
bool socketAddress(const QByteArray &entry, sockaddr_un *address, socklen_t *length)
{
    const qsizetype colon = entry.indexOf(':');
    if (colon < 0 || entry.left(colon) != "unix")
        return false;
    QByteArray path;
    bool abstract = false;
    for (const QByteArray &pair : entry.mid(colon + 1).split(',')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray key = pair.left(equals);
        const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(equals + 1));
        if (key == "path") {
            path = value;
        } else if (key == "abstract") {
            path = value;
            abstract = true;
        } else if (key == "runtime" && value == "yes") {
            path = qgetenv("XDG_RUNTIME_DIR") + "/bus";
        }
    }
    const std::size_t room = sizeof address->sun_path - (abstract ? 1 : 0);
    if (path.isEmpty() || std::size_t(path.size()) >= room)
        return false;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path + (abstract ? 1 : 0), path.constData(), std::size_t(path.size()));
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + std::size_t(path.size())
                        + (abstract ? 0 : 1));
    return true;
}

// Whether the socket's other end says anything (or hangs up) before the
// deadline, after the first word of a D-Bus client: a nul byte and a request
// for the server's ways of authentication, which any bus answers at once.
bool answers(int socket, const QDeadlineTimer &deadline)
{
    static const char Hello[] = "\0AUTH\r\n";
    if (::send(socket, Hello, sizeof Hello - 1, MSG_NOSIGNAL) != qsizetype(sizeof Hello - 1))
        return true; // the other end is gone: a client fails at once there
    pollfd wait{socket, POLLIN, 0};
    for (;;) {
        const int left = int(qMax<qint64>(0, deadline.remainingTime()));
        const int ready = ::poll(&wait, 1, left);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Whether the session bus, if it is a local socket a client would reach,
// leaves a client waiting for good: it takes the connection (or lets it wait
// to be taken) and says nothing. Any other bus, and one that is not there
// (a client fails at once), is none of this check's business.
bool sessionBusIsSilent(const QByteArray &addresses)
{
    const QDeadlineTimer deadline(BusAnswerLimit);
    // A client tries the addresses in turn, until one takes the connection.
    for (const QByteArray &entry : addresses.split(';')) {
        sockaddr_un address;
        socklen_t length = 0;
        if (entry.isEmpty())
            continue;
        if (!socketAddress(entry, &address, &length))
            return false;
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (socket < 0)
            return false;
        const int connected = ::connect(socket, reinterpret_cast<const sockaddr *>(&address), length);
        // A full backlog: the bus takes no connection, and a client's waits.
        const bool waiting = connected < 0 && (errno == EAGAIN || errno == EINPROGRESS);
        if (connected < 0 && !waiting) {
            ::close(socket);
            continue;
        }
        const bool silent = waiting || !answers(socket, deadline);
        ::close(socket);
        return silent;
    }
    return false;
}

#endif // TALMENO_CHECKS_SESSION_BUS

// Mail links the web engine passes to the desktop (QDesktopServices) go to
// the desktop's opener, xdg-open, as Qt would send them, but in the user's
// own environment: the mail program must not inherit what this process set
// for itself (a mail program built on the same web engine would run with the
// reader's settings for it). Inside a Flatpak or Snap sandbox, and without
// xdg-open, Qt's own way is taken (which asks the desktop portal there).
class MailLinks final : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void open(const QUrl &url)
    {
        const bool sandboxed = QFileInfo::exists(QStringLiteral("/.flatpak-info")) || qEnvironmentVariableIsSet("SNAP");
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (sandboxed || opener.isEmpty()) {
            // Called from within this handler, QDesktopServices takes Qt's own way.
            QDesktopServices::openUrl(url);
            return;
        }
        QProcess process;
        process.setProgram(opener);
        process.setArguments({QString::fromLatin1(url.toEncoded())});
        process.setProcessEnvironment(Startup::programsEnvironment());
        process.setStandardInputFile(QProcess::nullDevice());
        if (!process.startDetached())
            qWarning().noquote() << "The mail program could not be started:" << opener << process.errorString();
    }
};

} // namespace

namespace Startup {

void prepare(int &argc, char **&argv)
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    addEngineArguments(argc, argv);
#ifdef Q_OS_LINUX
    static const char PageAccessibility[] = "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY";
    const std::optional<QByteArray> user =
        qEnvironmentVariableIsSet(PageAccessibility) ? std::optional(qgetenv(PageAccessibility)) : std::nullopt;
    if (const std::optional<QByteArray> wanted = pageAccessibility(user); wanted != user)
        setVariable(PageAccessibility, wanted);
#endif
    if (!userHasLoggingRules())
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));

    bool busAnswers = true;
#ifdef TALMENO_CHECKS_SESSION_BUS
    static const char SessionBus[] = "DBUS_SESSION_BUS_ADDRESS";
    const QByteArray bus = qgetenv(SessionBus);
    if (!bus.isEmpty() && sessionBusIsSilent(bus)) {
        busAnswers = false;
        qWarning().noquote() << QStringLiteral("The session bus (%1) has not answered in %2 ms: Talmeno runs without it, "
                                               "out of reach of screen readers.")
                                    .arg(QString::fromLocal8Bit(bus))
                                    .arg(BusAnswerLimit);
        // An address no client can connect to: Qt fails at once there,
        // where it would wait for the silent bus for good.
        setVariable(SessionBus, QByteArray("disabled:"));
    }
#endif
#ifdef TALMENO_ATSPI_WATCH
    if (busAnswers && Controls::PrepareAssistiveTechnologyWatch())
        setVariable("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", QByteArray("1"));
#else
    Q_UNUSED(busAnswers)
#endif

    // Made before the application object, it lives in this, the main,
    // thread, for as long as the program (Qt's registry of handlers, made
    // after it, goes before it).
    static MailLinks mailLinks;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &mailLinks, "open");
}

QProcessEnvironment programsEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto &changed = changedVariables();
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        const QString name = QString::fromLatin1(it.key());
        if (it.value())
            environment.insert(name, QString::fromLocal8Bit(*it.value()));
        else
            environment.remove(name);
    }
    return environment;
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

#include "startup.moc"
