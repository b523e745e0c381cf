// Light or dark with the desktop: the reader starts in the look the desktop
// portal's color-scheme says (light when none answers), follows its change
// signal while it runs, and its key switches the look for the run. Dark, the
// pages are dark, in sight and loaded ahead, with no reload, and printed
// light. (The dark palette's contrast: tst_darkpalette.)
//
// Runs on a private session bus (atspi/session.sh). The portal is this
// program run with --portal VALUE (lookportal.*): it answers Read with VALUE
// ("silent": never) and sends SettingChanged with each value written to its
// standard input. The engine's flags are fixed per process, so each look at
// start is a child run with --reader.

#include "Unit2.h"
#include "look.h"
#include "lookportal.h"
#include "pages.h"
#include "reader.h"
#include "testmain.h"
#include "testsite.h"

#include <QDBusConnection>
#include <QAction>
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr const char *PortalOption = "--portal";
constexpr const char *ReaderOption = "--reader";

// White pictures at 10 px from the left, at these heights (px).
QByteArray picturesAt(std::initializer_list<int> tops)
{
    QByteArray pictures;
    for (const int top : tops) {
        pictures += "<img style=\"position:absolute;left:10px;top:" + QByteArray::number(top)
                    + "px;width:40px;height:40px\" src=\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' "
                      "width='40' height='40'%3E%3Crect width='40' height='40' fill='%23ffffff'/%3E%3C/svg%3E\">";
    }
    return pictures;
}

// A page with no dark styles of its own: the default white, black text,
// white pictures (one in sight at 10,100 from the top, or scrolled by 900) and
// room to scroll.
const QByteArray PlainPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>plain</title></head>"
    "<body style=\"margin:0\"><p>Текст главы</p>"
    + picturesAt({100, 1000}) +
    "<div style=\"height:4000px\"></div>"
    + QByteArray(TestSite::PaintedScript) + "</body></html>";
// A page with dark styles of its own.
const QByteArray OwnDarkPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"color-scheme\" content=\"light dark\">"
    "<title>own</title><style>body{margin:0;background:#ffffff;color:#000}"
    "@media (prefers-color-scheme: dark){body{background:#112233;color:#eee}}</style></head>"
    "<body><p>Текст</p>" + QByteArray(TestSite::PaintedScript) + "</body></html>";

QString lightness(const QColor &colour)
{
    return qGray(colour.rgb()) < 128 ? QStringLiteral("dark") : QStringLiteral("light");
}

// A pixel of the view where the page draws only its background.
QColor background(const TForm2 &form)
{
    const QImage image = form.WebBrowser1->grab().toImage();
    return image.pixelColor(image.width() - 20, image.height() - 20);
}

QColor picture(const TForm2 &form)
{
    return form.WebBrowser1->grab().toImage().pixelColor(30, 120);
}

// Whether the page in sight is turned by the reader's style sheet: its text
// drawn light (its background alone may be the page's blank colour).
bool isTurned(const TForm2 &form)
{
    return Reader::evaluate(form.WebBrowser1->View()->page(),
                            QStringLiteral("getComputedStyle(document.documentElement).filter"))
               .toString()
           == QLatin1String("invert(1) hue-rotate(180deg)");
}

// The lightness of the page in sight as printed to a PDF file from the print
// dialog, its first page drawn by poppler's pdftoppm and read at the bottom,
// where only the page's ground is.
QString printedLightness(const TForm2 &form)
{
    auto *print = form.WebBrowser1->findChild<QAction *>(QStringLiteral("printPage"));
    if (!print)
        return QStringLiteral("no print action");
    print->trigger();
    QPrintPreviewDialog *dialog = nullptr;
    if (!QTest::qWaitFor([&dialog] { return (dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget())); },
                         Reader::EngineTimeout))
        return QStringLiteral("no dialog");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        Q_EMIT dialog->paintRequested(&printer);
    }
    dialog->reject();
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-f"),
                                                 QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                                 QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf,
                                                 dir.filePath(QStringLiteral("page"))});
    if (!pdftoppm.waitForFinished(Reader::EngineTimeout) || pdftoppm.exitCode() != 0)
        return QStringLiteral("not printed");
    const QImage image(dir.filePath(QStringLiteral("page.png")));
    return image.isNull() ? QStringLiteral("not printed") : lightness(image.pixelColor(image.width() / 2, image.height() - 4));
}

bool showPage(TForm2 &form, const QUrl &url)
{
    form.WebBrowser1->setURL(url);
    return QTest::qWaitFor([&form, &url] { return Reader::shows(form, url); }, Reader::EngineTimeout)
           && Reader::waitUntilPainted(form.WebBrowser1->View());
}

// The child: starts as the program does and prints what it looks like.
int runReader(int argc, char *argv[])
{
    Reader::TestApplication application(argc, argv);
    TestSite site;
    site.setPage(QStringLiteral("/plain.html"), PlainPage);
    site.setPage(QStringLiteral("/own.html"), OwnDarkPage);
    if (!site.start())
        return 2;
    TForm2 form(site.baseUrl());
    if (!Reader::showExposed(&form))
        return 3;
    // The table of contents as first drawn, below its last entry.
    const QImage contents = form.TabItem1->grab().toImage();
    printf("window: %s\n", qPrintable(lightness(form.palette().color(QPalette::Window))));
    printf("contents: %s\n", qPrintable(lightness(contents.pixelColor(contents.width() / 2, contents.height() - 4))));
    Reader::pressHeader(form, 1);
    if (!showPage(form, site.url(QStringLiteral("/own.html"))))
        return 4;
    QWebEnginePage *page = form.WebBrowser1->View()->page();
    const QVariant dark = Reader::evaluate(page, QStringLiteral("matchMedia('(prefers-color-scheme: dark)').matches"));
    printf("prefers dark: %s\n", dark.toBool() ? "yes" : "no");
    printf("own: %s\n", qPrintable(background(form).name()));
    if (!showPage(form, site.url(QStringLiteral("/plain.html"))))
        return 5;
    printf("plain: %s, picture %s, printed %s\n", qPrintable(lightness(background(form))), qPrintable(picture(form).name()),
           qPrintable(printedLightness(form)));
    // The other look, for the run, on the page in sight.
    page = form.WebBrowser1->View()->page();
    Reader::evaluate(page, QStringLiteral("window.scrollTo(0, 700); window.kept = 'yes'"));
    const QString before = lightness(background(form));
    TLook::instance()->switchScheme();
    if (!QTest::qWaitFor([&form, &before] { return lightness(background(form)) != before; }, Reader::EngineTimeout))
        return 6;
    printf("switched: %s%s, window %s, scrolled %d, %s kept\n", qPrintable(lightness(background(form))),
           isTurned(form) ? ", turned" : "",
           qPrintable(lightness(form.palette().color(QPalette::Window))),
           Reader::evaluate(page, QStringLiteral("window.scrollY")).toInt(),
           qPrintable(Reader::evaluate(page, QStringLiteral("window.kept")).toString()));
    return 0;
}

} // namespace

class tst_Look final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void lookAtStart_data();
    void lookAtStart();
    void desktopSwitchWithChapterInSight();
    void keySwitchesTheLook_data();
    void keySwitchesTheLook();

private:
    bool startPortal(const QByteArray &value);
    void stopPortal();

    std::optional<QProcess> m_portal;
};

void tst_Look::initTestCase()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a session bus of its own (atspi/session.sh)");
    // This process started before any portal: light, as its engine.
    QCOMPARE(TLook::engineScheme(), Controls::ColorScheme::Light);
}

void tst_Look::cleanup()
{
    stopPortal();
    TLook::instance()->setScheme(Controls::ColorScheme::Light);
}

bool tst_Look::startPortal(const QByteArray &value)
{
    m_portal.emplace();
    m_portal->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_portal->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(PortalOption), QString::fromLatin1(value)});
    return m_portal->waitForStarted()
           && QTest::qWaitFor([this] { return m_portal->canReadLine() || m_portal->state() == QProcess::NotRunning; },
                              Reader::EngineTimeout)
           && m_portal->readLine() == "ready\n";
}

void tst_Look::stopPortal()
{
    if (!m_portal)
        return;
    m_portal->closeWriteChannel();
    if (!m_portal->waitForFinished(Reader::EngineTimeout))
        m_portal->kill();
    m_portal->waitForFinished();
    m_portal.reset();
}

void tst_Look::lookAtStart_data()
{
    // What the portal answers (none: no portal on the bus), and what the
    // reader then shows: the window, the table of contents' first frame, the
    // pages' scheme, a page's own dark styles, a page without them (its
    // picture as it is), and the page in sight after the key switched the look.
    QTest::addColumn<QByteArray>("portal");
    QTest::addColumn<bool>("userFlags"); // QTWEBENGINE_CHROMIUM_FLAGS set: none of the program's
    QTest::addColumn<QString>("seen");
    const QString dark = QStringLiteral("window: dark\ncontents: dark\nprefers dark: yes\nown: #112233\n"
                                        "plain: dark, picture #ffffff, printed light\nswitched: light, window light, scrolled 700, yes kept\n");
    const QString light = QStringLiteral("window: light\ncontents: light\nprefers dark: no\nown: #ffffff\n"
                                         "plain: light, picture #ffffff, printed light\nswitched: dark, turned, window dark, scrolled 700, yes kept\n");
    QTest::addRow("prefers dark") << QByteArray("1") << false << dark;
    QTest::addRow("prefers light") << QByteArray("2") << false << light;
    QTest::addRow("no preference") << QByteArray("0") << false << light;
    QTest::addRow("no portal") << QByteArray() << false << light;
    // Its second is spent: the reader starts light, not held back.
    QTest::addRow("portal never answers") << QByteArray("silent") << false << light;
    // The engine starts light: the pages are turned from the start, a
    // page's own light styles too.
    QTest::addRow("prefers dark, the user's engine flags")
        << QByteArray("1") << true
        << QStringLiteral("window: dark\ncontents: dark\nprefers dark: no\nown: #121212\n"
                          "plain: dark, picture #ffffff, printed light\nswitched: light, window light, scrolled 700, yes kept\n");
}

void tst_Look::lookAtStart()
{
    QFETCH(QByteArray, portal);
    QFETCH(bool, userFlags);
    QFETCH(QString, seen);
    if (!portal.isEmpty())
        QVERIFY(startPortal(portal));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (userFlags)
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-pinch"));
    else
        environment.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ReaderOption)});
    QVERIFY(child.waitForStarted());
    // A hang check: the child's own waits end within their limit.
    const bool ended = QTest::qWaitFor([&child] { return child.state() == QProcess::NotRunning; }, 4 * Reader::EngineTimeout);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("exit code %1; standard error: %2").arg(child.exitCode()).arg(errors)));
    QCOMPARE(QString::fromLocal8Bit(child.readAllStandardOutput()), seen);
}

void tst_Look::desktopSwitchWithChapterInSight()
{
    TestSite site;
    site.setPage(QStringLiteral("/plain.html"), PlainPage);
    site.setPage(QStringLiteral("/next.html"), PlainPage);
    site.setPage(QStringLiteral("/later.html"), PlainPage);
    QVERIFY(site.start());
    QVERIFY(startPortal("2"));
    TForm2 form(site.baseUrl());
    QVERIFY(Reader::showActive(&form));
    Reader::pressHeader(form, 1);
    QVERIFY(showPage(form, site.url(QStringLiteral("/plain.html"))));
    QWebEnginePage *page = form.WebBrowser1->View()->page();
    Reader::evaluate(page, QStringLiteral("window.scrollTo(0, 900); window.kept = 'yes'"));
    QCOMPARE(lightness(background(form)), QStringLiteral("light"));
    // A page loaded ahead, in the look before the switch.
    form.WebBrowser1->Anticipate(site.url(QStringLiteral("/next.html")));
    QTRY_VERIFY_WITH_TIMEOUT(Reader::pageOutOfSight(form, QStringLiteral("plain")), Reader::EngineTimeout);

    const struct
    {
        const char *value;
        const char *look;
    } switches[] = {{"1\n", "dark"}, {"0\n", "light"}, {"1\n", "dark"}};
    for (const auto &s : switches) {
        m_portal->write(s.value);
        const QString look = QLatin1String(s.look);
        QTRY_COMPARE_WITH_TIMEOUT(lightness(QApplication::palette().color(QPalette::Window)), look, Reader::EngineTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(lightness(background(form)), look, Reader::EngineTimeout);
        QCOMPARE(lightness(form.TabItem1->palette().color(QPalette::Window)), look);
        // Turned by the reader's own style sheet, its pictures as they are;
        // its scheme stays the engine's.
        QCOMPARE(isTurned(form), look == QLatin1String("dark"));
        QCOMPARE(picture(form).name(), QStringLiteral("#ffffff"));
        QCOMPARE(Reader::evaluate(page, QStringLiteral("matchMedia('(prefers-color-scheme: dark)').matches")), QVariant(false));
        // Where it was, with no reload.
        QCOMPARE(Reader::evaluate(page, QStringLiteral("window.scrollY")).toInt(), 900);
        QCOMPARE(Reader::evaluate(page, QStringLiteral("window.kept")), QVariant(QStringLiteral("yes")));
    }
    // The page loaded ahead comes in, in the look now in force.
    form.WebBrowser1->setURL(site.url(QStringLiteral("/next.html")));
    QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(form, site.url(QStringLiteral("/next.html"))), Reader::EngineTimeout);
    QVERIFY(Reader::waitUntilPainted(form.WebBrowser1->View()));
    QVERIFY(isTurned(form));
    QCOMPARE(lightness(background(form)), QStringLiteral("dark"));
    // And a page first asked for now, and the one kept for Back.
    QVERIFY(showPage(form, site.url(QStringLiteral("/later.html"))));
    QVERIFY(isTurned(form));
    QTest::keyClick(form.WebBrowser1->View()->focusProxy(), Qt::Key_Left, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(form, site.url(QStringLiteral("/next.html"))), Reader::EngineTimeout);
    QVERIFY(Reader::waitUntilPainted(form.WebBrowser1->View()));
    QVERIFY(isTurned(form));
}

void tst_Look::keySwitchesTheLook_data()
{
    QTest::addColumn<int>("tab");
    QTest::addRow("table of contents") << 0;
    QTest::addRow("chapter view") << 1;
}

void tst_Look::keySwitchesTheLook()
{
    QFETCH(int, tab);
    TestSite site;
    site.setPage(QStringLiteral("/plain.html"), PlainPage);
    QVERIFY(site.start());
    TForm2 form(site.baseUrl());
    QVERIFY(Reader::showActive(&form));
    if (const char *reason = Reader::keyboardSkipReason(&form))
        QSKIP(reason);
    if (tab == 1) {
        Reader::pressHeader(form, 1);
        QVERIFY(showPage(form, site.url(QStringLiteral("/plain.html"))));
        form.WebBrowser1->View()->setFocus();
    }
    for (const char *look : {"dark", "light"}) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form, Qt::Key_I, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(lightness(QApplication::palette().color(QPalette::Window)), QLatin1String(look),
                                  Reader::EngineTimeout);
        if (tab == 1)
            QTRY_COMPARE_WITH_TIMEOUT(lightness(background(form)), QLatin1String(look), Reader::EngineTimeout);
    }
}

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], PortalOption) == 0)
        return runPortal(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], ReaderOption) == 0)
        return runReader(argc, argv);
    Reader::TestApplication application(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    tst_Look test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_look.moc"
