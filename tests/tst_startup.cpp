// How the program starts (Startup::prepare): a session bus that takes
// connections and never answers does not hold the window back, and what the
// program sets for its web engine reaches the engine but not the programs it
// starts, such as the mail program for a clicked mail link. (The engine's
// flags travel on the command line after --webEngineArgs; a flag of the
// user's given there shows that the engine reads them from it.)
//
// The mail program is a stand-in xdg-open, first on PATH (set in main()),
// that records its arguments and its environment.

#include "Unit2.h"
#include "pages.h"
#include "reader.h"
#include "startup.h"
#include "testmain.h"
#include "testsite.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char *ChildOption = "--show";

// The child: starts as the program does, shows the window, prints
// "exposed: yes" once it is on screen and ends.
int showWindow(int argc, char *argv[])
{
    Reader::TestApplication application(argc, argv);
    TForm2 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form, Reader::EngineTimeout))
        return 3;
    printf("exposed: yes\n");
    return 0;
}

// Where the stand-in mail program records what it was started with (set in main()).
QString g_mailRecord;

// A user's own variable, set in main() before the program's start: a program
// the reader starts gets it as the user had it.
constexpr char UserVariable[] = "TALMENO_TEST_USERS_OWN";

// A user's own flag for the engine, given on the command line in main().
// Its effect: the pages are told that the desktop prefers dark colours.
constexpr char UserEngineFlag[] = "--force-dark-mode";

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
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ChildOption)});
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

void tst_Startup::mailProgramGetsTheUsersEnvironment()
{
    // The program's settings are there for the engine: in this process, and
    // its flags on the command line of the page's renderer.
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
    // The engine reads its flags from the arguments after --webEngineArgs:
    // the program's, then the user's own (main() gives one, as a user would).
    const QStringList arguments = QCoreApplication::arguments();
    const QStringList expected = QStringList{QStringLiteral("--webEngineArgs")}
                                 + QString::fromLatin1(Startup::ChromiumFlags).split(u' ')
                                 + QStringList{QLatin1String(UserEngineFlag)};
    QCOMPARE(arguments.mid(arguments.indexOf(expected.first())), expected);
    QVariant dark;
    view->page()->runJavaScript(QStringLiteral("matchMedia('(prefers-color-scheme: dark)').matches"),
                                [&dark](const QVariant &result) { dark = result; });
    QTRY_VERIFY_WITH_TIMEOUT(dark.isValid(), Reader::EngineTimeout);
    QCOMPARE(dark.toBool(), true);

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
    for (const char *own : {"QTWEBENGINE_CHROMIUM_FLAGS", "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY",
                            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"})
        QVERIFY2(!names.contains(QLatin1String(own)), own);
    QVERIFY(environment.contains(QLatin1String(UserVariable) + QStringLiteral("=kept")));
    QVERIFY(environment.contains(QStringLiteral("HOME=") + qEnvironmentVariable("HOME")));
}

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], ChildOption) == 0)
        return showWindow(argc, argv);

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

    // As a user would give the engine a flag of theirs.
    QList<char *> withFlag(argv, argv + argc);
    withFlag << const_cast<char *>("--webEngineArgs") << const_cast<char *>(UserEngineFlag) << nullptr;
    Reader::TestApplication application(int(withFlag.size()) - 1, withFlag.data());
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    tst_Startup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
