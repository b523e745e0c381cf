// How the program starts (Startup::prepare): a session bus that takes
// connections and never answers does not hold the window back, one that is
// only busy for a moment is waited for, the engine gets the program's flags
// and the user's after them, and a program the reader starts, such as the
// mail program for a clicked mail link, gets the user's environment.
//
// The mail program is a stand-in xdg-open, first on PATH (set in main()),
// that records its arguments and its environment.

#include "Unit2.h"
#include "look.h"
#include "pages.h"
#include "reader.h"
#include "sessionbus.h"
#include "startup.h"
#include "testmain.h"
#include "testsite.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr const char *ShowOption = "--show";
constexpr const char *EngineOption = "--engine";

// The child: starts as the program does, shows the window, prints
// "exposed: yes" once it is on screen and ends.
int showWindow(int argc, char *argv[])
{
    Reader::TestApplication application(argc, argv);
    TForm2 form;
    if (!Reader::showExposed(&form))
        return 3;
    printf("exposed: yes\n");
    return 0;
}

// Where the stand-in mail program records what it was started with (set in main()).
QString g_mailRecord;

// A user's own variables, set in main() before the program's start: a
// program the reader starts gets them as the user had them.
constexpr char UserVariable[] = "TALMENO_TEST_USERS_OWN";
constexpr char UserChromiumFlags[] = "--disable-pinch --disable-features=TranslateUI";

// A user's own flag for the engine, given on the command line after
// --webEngineArgs. Its effect: the pages are told that the desktop prefers
// dark colours.
constexpr char UserEngineFlag[] = "--force-dark-mode";

// The child: starts as the program does, with UserEngineFlag on its command
// line, shows a page in the chapter view and prints the arguments the engine
// reads and whether the page is told that the desktop prefers dark colours.
int reportEngineFlags(int argc, char *argv[])
{
    QList<char *> withFlag(argv, argv + argc);
    withFlag << const_cast<char *>("--webEngineArgs") << const_cast<char *>(UserEngineFlag) << nullptr;
    Reader::TestApplication application(int(withFlag.size()) - 1, withFlag.data());
    TestSite site;
    site.setPage(QStringLiteral("/plain.html"), "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>plain</title>"
                                                "</head><body>text</body></html>");
    if (!site.start())
        return 2;
    TForm2 form(site.baseUrl());
    if (!Reader::showExposed(&form))
        return 3;
    Reader::pressHeader(form, 1);
    const QUrl page = site.url(QStringLiteral("/plain.html"));
    form.WebBrowser1->setURL(page);
    // The engine may still be starting: the address is loaded once it is up.
    if (!QTest::qWaitFor([&form, &page] { return Reader::shows(form, page); }, Reader::EngineTimeout))
        return 4;
    const QVariant dark = Reader::evaluate(form.WebBrowser1->View()->page(),
                                           QStringLiteral("matchMedia('(prefers-color-scheme: dark)').matches"));
    const QStringList arguments = QCoreApplication::arguments();
    printf("engine arguments: %s\n",
           qPrintable(arguments.mid(arguments.indexOf(QStringLiteral("--webEngineArgs"))).join(u' ')));
    printf("prefers dark: %s\n", !dark.isValid() ? "no answer" : dark.toBool() ? "yes" : "no");
    printf("pages drawn with: %s\n", QQuickWindow::sceneGraphBackend() == u"software" ? "software" : "opengl");
    return 0;
}

// A session bus's socket that misbehaves as asked: with its backlog full (no
// room for another connection until it takes one), and taking connections and
// answering them from a thread of its own, at once or only after a while.
class BusSocket final
{
public:
    explicit BusSocket(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (std::size_t(name.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A backlog of none: one connection waiting to be taken fills it.
        if (m_listener >= 0
            && (::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
                || ::listen(m_listener, 0) != 0)) {
            ::close(m_listener);
            m_listener = -1;
        }
        m_address = address;
    }
    ~BusSocket()
    {
        m_stop = true;
        if (m_server.joinable())
            m_server.join();
        for (int socket : m_sockets)
            ::close(socket);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    BusSocket(const BusSocket &) = delete;
    BusSocket &operator=(const BusSocket &) = delete;

    bool isListening() const { return m_listener >= 0; }

    // Leaves one connection waiting to be taken; true if the next one is
    // then refused for want of room.
    bool fillBacklog()
    {
        const int waiting = connectNow();
        if (waiting < 0)
            return false;
        m_sockets.push_back(waiting);
        const int further = connectNow();
        const bool refused = further < 0 && errno == EAGAIN;
        if (further >= 0)
            ::close(further);
        return refused;
    }

    // After delay ms, takes every connection and answers its first word as a
    // bus does, until destroyed.
    void serve(std::chrono::milliseconds delay)
    {
        m_server = std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            pollfd wait{m_listener, POLLIN, 0};
            while (!m_stop) {
                if (::poll(&wait, 1, 20) <= 0)
                    continue;
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                static const char Answer[] = "REJECTED EXTERNAL\r\n";
                (void)::send(client, Answer, sizeof Answer - 1, MSG_NOSIGNAL);
                m_taken.push_back(client);
            }
            for (int socket : m_taken)
                ::close(socket);
        });
    }

private:
    // A connection made without waiting; -1 (errno says why) if none.
    int connectNow() const
    {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (socket < 0 || ::connect(socket, reinterpret_cast<const sockaddr *>(&m_address), sizeof m_address) == 0)
            return socket;
        const int error = errno;
        ::close(socket);
        errno = error;
        return -1;
    }

    sockaddr_un m_address{};
    int m_listener = -1;
    std::vector<int> m_sockets;
    std::vector<int> m_taken; // the server thread's own
    std::thread m_server;
    std::atomic<bool> m_stop{false};
};

QStringList lines(const QString &file)
{
    QFile record(file);
    if (!record.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class tst_Startup final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void silentSessionBus_data();
    void silentSessionBus();
    void sessionBusProbe_data();
    void sessionBusProbe();
    void engineGetsTheProgramsFlags_data();
    void engineGetsTheProgramsFlags();
    void mailProgramGetsTheUsersEnvironment();
};

void tst_Startup::silentSessionBus_data()
{
    // What listens at the session bus's address, and whether the program
    // says that it runs without the bus.
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("said");
    QTest::addRow("takes connections, never answers") << true << true;
    QTest::addRow("nothing there") << false << false;
}

void tst_Startup::silentSessionBus()
{
    QFETCH(bool, listening);
    QFETCH(bool, said);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString address = dir.filePath(QStringLiteral("bus"));
    // Takes every connection and keeps it, saying nothing.
    QLocalServer bus;
    QList<QLocalSocket *> held;
    connect(&bus, &QLocalServer::newConnection, this, [&bus, &held] {
        while (QLocalSocket *socket = bus.nextPendingConnection())
            held.append(socket);
    });
    if (listening)
        QVERIFY(bus.listen(address));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + address);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ShowOption)});
    QVERIFY(child.waitForStarted());
    // A hang check, not a measure of time: the window comes up while the bus
    // stays silent (this loop keeps taking its connections).
    const bool ended = QTest::qWaitFor([&child] { return child.state() == QProcess::NotRunning; }, Reader::EngineTimeout);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(ended, qPrintable(QStringLiteral("no window within %1 ms; standard error: %2").arg(Reader::EngineTimeout).arg(errors)));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(child.readAllStandardOutput()), QStringLiteral("exposed: yes\n"));
    if (listening)
        QVERIFY(!held.isEmpty());
    // One line when it runs without the bus, naming it; none otherwise.
    const QString line = QStringLiteral("The session bus (unix:path=%1) has not answered").arg(address);
    QCOMPARE(int(errors.count(line)), said ? 1 : 0);
    qDeleteAll(held);
}

void tst_Startup::sessionBusProbe_data()
{
    // How the bus behaves: whether anything listens, whether its backlog is
    // full as the probe starts, after how long it takes and answers
    // connections (none: never); and whether the probe finds it silent.
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("full");
    QTest::addColumn<int>("servesAfter"); // ms
    QTest::addColumn<bool>("silent");
    QTest::addRow("answers at once") << true << false << 0 << false;
    QTest::addRow("takes the connection, never answers") << true << false << -1 << true;
    QTest::addRow("backlog full for good") << true << true << -1 << true;
    // A bus busy at log-in: a client's connect waits for room.
    QTest::addRow("backlog full, then takes and answers") << true << true << 200 << false;
    QTest::addRow("nothing there") << false << false << -1 << false;
}

void tst_Startup::sessionBusProbe()
{
    QFETCH(bool, listening);
    QFETCH(bool, full);
    QFETCH(int, servesAfter);
    QFETCH(bool, silent);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bus"));
    std::optional<BusSocket> bus;
    if (listening) {
        bus.emplace(path);
        QVERIFY(bus->isListening());
        if (full)
            QVERIFY(bus->fillBacklog());
        if (servesAfter >= 0)
            bus->serve(std::chrono::milliseconds(servesAfter));
    }
    // A bus that answers gets the generous limit, so that a busy machine
    // cannot make it late; a silent one the program's own.
    const int limit = silent ? SessionBus::AnswerLimit : Reader::EngineTimeout;
    QCOMPARE(SessionBus::isSilent("unix:path=" + QFile::encodeName(path), limit), silent);
}

void tst_Startup::engineGetsTheProgramsFlags_data()
{
    // The user's Qt Quick backend, if any, and what the pages are drawn with:
    // the tests' X server (Xvfb) has only Mesa's software rasterizer for OpenGL.
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("drawnWith");
    QTest::addRow("software rasterizer") << QString() << QStringLiteral("software");
    QTest::addRow("the user keeps OpenGL") << QStringLiteral("rhi") << QStringLiteral("opengl");
}

void tst_Startup::engineGetsTheProgramsFlags()
{
    QFETCH(QString, backend);
    QFETCH(QString, drawnWith);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set, it would be read instead of the arguments (main() sets a user's own).
    environment.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    if (!backend.isEmpty())
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), backend);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(EngineOption)});
    QVERIFY(child.waitForStarted());
    // A hang check: the child's own waits on the engine end within its limit.
    const bool ended = child.waitForFinished(3 * Reader::EngineTimeout);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(ended, qPrintable(QStringLiteral("the child did not end; standard error: %1").arg(errors)));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("exit code %1; standard error: %2").arg(child.exitCode()).arg(errors)));
    // The engine reads its flags from the arguments after --webEngineArgs:
    // the program's, then the user's own, which arrives in the page.
    // The flags of the look the desktop prefers come with the program's.
    const QStringList expected = QStringList{QStringLiteral("--webEngineArgs")}
                                 + QString::fromLatin1(Startup::ChromiumFlags).split(u' ')
                                 + QString::fromLatin1(TLook::engineFlags(TLook::desktopAtStart())).split(u' ', Qt::SkipEmptyParts)
                                 + QStringList{QLatin1String(UserEngineFlag)};
    QCOMPARE(QString::fromLocal8Bit(child.readAllStandardOutput()),
             QStringLiteral("engine arguments: %1\nprefers dark: yes\npages drawn with: %2\n")
                 .arg(expected.join(u' '), drawnWith));
}

void tst_Startup::mailProgramGetsTheUsersEnvironment()
{
    // The program's own setting is there for the engine, in this process.
    QVERIFY(qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"));
    TestSite site;
    const QRect link(0, 0, 300, 120);
    site.setPage(QStringLiteral("/mail.html"),
                 "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>mail</title></head><body style=\"margin:0\">"
                 "<a href=\"mailto:reader@example.org?subject=talmeno\" style=\"" + TestSite::cssBox(link) + "\">write</a>"
                 + TestSite::PaintedScript + "</body></html>");
    QVERIFY(site.start());
    TForm2 form(site.baseUrl());
    QVERIFY(Reader::showActive(&form));
    Reader::pressHeader(form, 1);
    form.WebBrowser1->setURL(site.url(QStringLiteral("/mail.html")));
    // The engine may still be starting: the address is loaded once it is up.
    QTRY_VERIFY_WITH_TIMEOUT(form.WebBrowser1->View(), Reader::EngineTimeout);
    QWebEngineView *view = form.WebBrowser1->View();
    QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(form, site.url(QStringLiteral("/mail.html"))), Reader::EngineTimeout);
    QVERIFY(Reader::waitUntilPainted(view));
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, link.center());
    const QString environmentFile = g_mailRecord + QStringLiteral(".environment");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(environmentFile), Reader::EngineTimeout);
    QCOMPARE(lines(g_mailRecord + QStringLiteral(".arguments")),
             QStringList{QStringLiteral("mailto:reader@example.org?subject=talmeno")});
    QStringList names;
    const QStringList environment = lines(environmentFile);
    for (const QString &variable : environment)
        names.append(variable.section(u'=', 0, 0));
    // None of what the program set for itself; the user's own as they were.
    for (const char *own : {"QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"})
        QVERIFY2(!names.contains(QLatin1String(own)), own);
    QVERIFY(environment.contains(QLatin1String(UserVariable) + QStringLiteral("=kept")));
    QVERIFY(environment.contains(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS=") + QLatin1String(UserChromiumFlags)));
    QVERIFY(environment.contains(QStringLiteral("HOME=") + qEnvironmentVariable("HOME")));
}

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], ShowOption) == 0)
        return showWindow(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], EngineOption) == 0)
        return reportEngineFlags(argc, argv);

    // The stand-in for the desktop's opener: it records its arguments and
    // its environment.
    QTemporaryDir bin;
    g_mailRecord = bin.filePath(QStringLiteral("started"));
    const QByteArray record = QFile::encodeName(g_mailRecord);
    if (!Reader::putOpenerStandIn(bin, "printf '%s\\n' \"$@\" > '" + record + ".arguments'\n"
                                       "env > '" + record + ".part' && mv '" + record + ".part' '" + record
                                           + ".environment'\n"))
        return 1;
    qputenv(UserVariable, "kept");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", UserChromiumFlags);

    Reader::TestApplication application(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    tst_Startup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
