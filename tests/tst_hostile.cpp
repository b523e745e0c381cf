// The chapter view against a hostile page: addresses that are no web page
// start no program (but for a mail link the user clicked), and every
// permission the page asks for is refused at once. (The context menu:
// tst_contextmenu.)
//
// Launches are seen in this process: QDesktopServices hands the schemes below
// to a recorder here instead of the desktop, and a stand-in `xdg-open` first
// on PATH records whatever would still go to the desktop's URL opener.

#include "Unit2.h"
#include "guards.h"
#include "pages.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

namespace {

// Where the stand-in xdg-open writes the arguments it was started with, one
// line per start (set in main()).
QString g_openerRecord;

QStringList openerStarts()
{
    QFile record(g_openerRecord);
    if (!record.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(record.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// The schemes whose launches QDesktopServices hands to the recorder.
const QStringList recordedSchemes = {QStringLiteral("mailto"), QStringLiteral("tel"), QStringLiteral("foo-custom"),
                                     QStringLiteral("foo-sentinel")};

// How a page asks for an address.
enum class How {
    Click,       // the user clicks a link to it
    Script,      // a script goes there as the page loads, without a click
    ClickScript, // the user clicks a button whose script goes there
    Form,        // the user clicks the submit button of a form sent there
    Redirect,    // the user clicks a link to the site, which redirects there
    Frame,       // a sub-frame of the page is to show it, without a click
};

// A full-width box at the page's top left, where the tests click.
const QRect clickArea(0, 0, 300, 120);
// A page that tells when it has been drawn (Reader::waitUntilPainted).
QByteArray html(const QByteArray &title, const QByteArray &body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title
           + "</title></head><body style=\"margin:0\">" + body + TestSite::PaintedScript + "</body></html>";
}

// The page that asks for address in the given way; its title turns "tried"
// once it has asked (or, for a click, once the click has reached it).
QByteArray askingPage(How how, const QByteArray &address, const QByteArray &redirectPath)
{
    const QByteArray box = TestSite::cssBox(clickArea);
    const QByteArray onClick = "<script>document.addEventListener('click', () => { document.title = 'tried'; }, true);</script>";
    switch (how) {
    case How::Click:
        return html("asking", "<a href=\"" + address + "\" style=\"" + box + "\">write</a>" + onClick);
    case How::Script:
        return html("asking", "<script>location.href = '" + address + "'; document.title = 'tried';</script>");
    case How::ClickScript:
        return html("asking", "<button onclick=\"location.href = '" + address + "'\" style=\"" + box + "\">write</button>" + onClick);
    case How::Form:
        return html("asking", "<form action=\"" + address + "\" method=\"post\"><input type=\"hidden\" name=\"q\" value=\"1\">"
                                  "<button style=\"" + box + "\">send</button></form>" + onClick);
    case How::Redirect:
        return html("asking", "<a href=\"" + redirectPath + "\" style=\"" + box + "\">moved</a>" + onClick);
    case How::Frame:
        return html("asking", "<iframe src=\"" + address + "\"></iframe><script>document.title = 'tried';</script>");
    }
    return {};
}

// Every permission a page can ask for, asked for at once; each outcome is
// reported to the site as /report/<when>/<what>/<outcome>. The page's title
// turns "asked" once every request has been made.
QByteArray permissionScript()
{
    return R"(<script>
function report(when, what, outcome) { fetch('/report/' + when + '/' + what + '/' + outcome); }
function failed(when, what) { return (e) => report(when, what, 'refused-' + e.name); }
function askEverything(when) {
  navigator.geolocation.getCurrentPosition(() => report(when, 'geolocation', 'granted'),
                                           (e) => report(when, 'geolocation', 'refused-' + e.code));
  Notification.requestPermission().then((p) => report(when, 'notifications', p), failed(when, 'notifications'));
  navigator.mediaDevices.getUserMedia({video: true}).then(() => report(when, 'camera', 'granted'), failed(when, 'camera'));
  navigator.mediaDevices.getUserMedia({audio: true}).then(() => report(when, 'microphone', 'granted'), failed(when, 'microphone'));
  navigator.mediaDevices.getDisplayMedia({video: true}).then(() => report(when, 'screen', 'granted'), failed(when, 'screen'));
  document.addEventListener('pointerlockchange', () => report(when, 'mouselock', document.pointerLockElement ? 'granted' : 'released'));
  document.addEventListener('pointerlockerror', () => report(when, 'mouselock', 'refused'));
  document.body.requestPointerLock();
  navigator.clipboard.readText().then(() => report(when, 'clipboard', 'granted'), failed(when, 'clipboard'));
  document.documentElement.requestFullscreen().then(() => report(when, 'fullscreen', 'granted'), failed(when, 'fullscreen'));
  document.title = 'asked';
}
</script>)";
}

} // namespace

Q_DECLARE_METATYPE(How)

// Receives the addresses QDesktopServices would have handed to the desktop.
class LaunchRecorder final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> launched;

public Q_SLOTS:
    void open(const QUrl &url) { launched.append(url); }
};

class tst_Hostile final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void addressesThatAreNoPage_data();
    void addressesThatAreNoPage();
    void permissionsAreRefusedAtOnce_data();
    void permissionsAreRefusedAtOnce();

private:
    void show(const QString &path, const QByteArray &page, const QString &title);
    void click(const QPoint &at);
    bool ended(const QUrl &url) const;
    void endWithSentinel();
    QList<QUrl> launchesOfThisRow() const;

    TestSite m_site;
    LaunchRecorder m_recorder;
    QList<QUrl> m_expectedLaunches; // every launch the rows so far asked for
    int m_row = 0;
    // The loads of the page shown: address and how it went; and its titles.
    QList<QPair<QUrl, QWebEngineLoadingInfo::LoadStatus>> m_loads;
    QStringList m_titles;
};

void tst_Hostile::initTestCase()
{
    QVERIFY(m_site.start());
    for (const QString &scheme : recordedSchemes)
        QDesktopServices::setUrlHandler(scheme, &m_recorder, "open");
    // One reader window for every test, on the chapter view; each test
    // assigns the view its own address (and with it a fresh page), and
    // watches for stray windows of its own (init()).
    openWindow(m_site.baseUrl(), Wait::EngineUp, Strays::Allowed);
    Reader::pressHeader(*m_form, 1);
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
}

void tst_Hostile::init()
{
    ++m_row;
    m_loads.clear();
    m_titles.clear();
    // A watch of its own for each row, so that a stray window fails that row.
    m_strays = std::make_unique<StrayWindowWatch>(m_form.get());
}

void tst_Hostile::cleanup()
{
    expectNoStrayWindows();
}

void tst_Hostile::cleanupTestCase()
{
    // No launch came late, after its row had ended, and nothing went around
    // QDesktopServices to the desktop's opener.
    QCOMPARE(m_recorder.launched, m_expectedLaunches);
    QCOMPARE(openerStarts(), QStringList());
    closeWindow();
    for (const QString &scheme : recordedSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

// Serves page at path, shows it in the chapter view and waits until the load
// asked for here is over, with the given title, and its script has answered
// once.
void tst_Hostile::show(const QString &path, const QByteArray &page, const QString &title)
{
    m_site.setPage(path, page);
    m_form->WebBrowser1->setURL(m_site.url(path));
    // (Connected once: the page may be the last row's, see below.)
    disconnect(view()->page(), nullptr, this, nullptr);
    connect(view()->page(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo &info) { m_loads.append({info.url(), info.status()}); });
    connect(view()->page(), &QWebEnginePage::titleChanged, this, [this](const QString &title) { m_titles.append(title); });
    // The load asked for here is over. The title alone does not tell: given
    // the address it got a moment before (within a double click's time, as
    // the last row may have given it), the view reloads its page in place,
    // and until that reload starts the page has the last row's title and is
    // not loading. (A page that goes elsewhere as it loads has its load
    // reported as stopped at the address it tried.)
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(m_loads.cbegin(), m_loads.cend(),
                                         [](const auto &load) { return load.second != QWebEngineLoadingInfo::LoadStartedStatus; }),
                             Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), title, Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!view()->page()->isLoading(), Reader::EngineTimeout);
    bool answered = false;
    view()->page()->runJavaScript(QStringLiteral("0"), [&answered](const QVariant &) { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, Reader::EngineTimeout);
}

void tst_Hostile::click(const QPoint &at)
{
    QVERIFY(Reader::waitUntilPainted(view()));
    QTest::mouseClick(view()->focusProxy(), Qt::LeftButton, {}, at);
}

// Whether the engine has reported a load of url as over (done, stopped or failed).
bool tst_Hostile::ended(const QUrl &url) const
{
    for (const auto &[address, status] : m_loads) {
        if (address == url && status != QWebEngineLoadingInfo::LoadStartedStatus)
            return true;
    }
    return false;
}

// A page can ask for an address in ways the engine reports nothing about. So
// the page asks once more, for an address of a scheme recorded here, from a
// script; the engine reports that request as stopped once it has dealt with
// it, and with everything the page asked for before.
void tst_Hostile::endWithSentinel()
{
    const QUrl sentinel(QStringLiteral("foo-sentinel:row%1").arg(m_row));
    view()->page()->runJavaScript(QStringLiteral("location.href = '%1';").arg(sentinel.toString()));
    QTRY_VERIFY_WITH_TIMEOUT(ended(sentinel), Reader::EngineTimeout);
}

QList<QUrl> tst_Hostile::launchesOfThisRow() const
{
    QList<QUrl> found;
    const QString tag = QStringLiteral("row%1").arg(m_row);
    for (const QUrl &url : m_recorder.launched) {
        if (url.toString().contains(tag))
            found.append(url);
    }
    return found;
}

void tst_Hostile::addressesThatAreNoPage_data()
{
    // The address ("%1" is the row's number, so that every launch names its
    // row), how the page asks for it, whether it goes to the desktop, and
    // whether the view stays on the asking page.
    QTest::addColumn<QString>("address");
    QTest::addColumn<How>("how");
    QTest::addColumn<bool>("launched");
    QTest::addColumn<bool>("stays");
    const QString mail = QStringLiteral("mailto:reader@example.org?subject=row%1");
    const QString custom = QStringLiteral("foo-custom:row%1");
    const QString phone = QStringLiteral("tel:+7000%1");
    const QString file = QStringLiteral("file:///tmp/talmeno-row%1");

    QTest::addRow("mailto: link clicked") << mail << How::Click << true << true;
    // A script that runs on the user's click is the user's request to the
    // engine as much as the link itself: it reports both alike.
    QTest::addRow("mailto: script on a click") << mail << How::ClickScript << true << true;
    QTest::addRow("mailto: script at load") << mail << How::Script << false << true;
    QTest::addRow("mailto: form sent on a click") << mail << How::Form << false << true;
    QTest::addRow("mailto: redirect after a click") << mail << How::Redirect << false << true;
    QTest::addRow("mailto: sub-frame") << mail << How::Frame << false << true;

    QTest::addRow("custom: link clicked") << custom << How::Click << false << true;
    QTest::addRow("custom: script on a click") << custom << How::ClickScript << false << true;
    QTest::addRow("custom: script at load") << custom << How::Script << false << true;
    QTest::addRow("custom: form sent on a click") << custom << How::Form << false << true;
    QTest::addRow("custom: redirect after a click") << custom << How::Redirect << false << true;
    QTest::addRow("custom: sub-frame") << custom << How::Frame << false << true;

    QTest::addRow("tel: link clicked") << phone << How::Click << false << true;
    QTest::addRow("tel: script on a click") << phone << How::ClickScript << false << true;

    QTest::addRow("file: link clicked") << file << How::Click << false << true;
    QTest::addRow("file: script on a click") << file << How::ClickScript << false << true;
    QTest::addRow("file: script at load") << file << How::Script << false << true;
    // The engine itself refuses to follow a redirect to a local file, and
    // says so on its error page (net::ERR_UNSAFE_REDIRECT).
    QTest::addRow("file: redirect after a click") << file << How::Redirect << false << false;
    QTest::addRow("file: sub-frame") << file << How::Frame << false << true;
}

void tst_Hostile::addressesThatAreNoPage()
{
    QFETCH(QString, address);
    QFETCH(How, how);
    QFETCH(bool, launched);
    QFETCH(bool, stays);
    const QUrl asked(address.arg(m_row));
    const QString path = QStringLiteral("/asking%1.html").arg(m_row);
    const QString redirectPath = QStringLiteral("/moved%1").arg(m_row);
    TestSite::Response moved;
    moved.status = 302;
    moved.headers.append({QByteArrayLiteral("Location"), asked.toEncoded()});
    m_site.setResponse(redirectPath, moved);

    const bool clicked = how == How::Click || how == How::ClickScript || how == How::Form || how == How::Redirect;
    show(path, askingPage(how, asked.toEncoded(), redirectPath.toUtf8()), clicked ? QStringLiteral("asking") : QStringLiteral("tried"));
    if (clicked) {
        click(clickArea.center());
        // (A redirect to an error page may follow at once.)
        QTRY_VERIFY_WITH_TIMEOUT(m_titles.contains(QStringLiteral("tried")), Reader::EngineTimeout);
    }
    if (launched)
        QTRY_VERIFY_WITH_TIMEOUT(!launchesOfThisRow().isEmpty(), Reader::EngineTimeout);
    if (how == How::Redirect) {
        // The redirect is over when the engine reports the load it redirected
        // as ended, at the address it was sent to or at the site's.
        QTRY_VERIFY_WITH_TIMEOUT(ended(asked) || ended(m_site.url(redirectPath)), Reader::EngineTimeout);
    } else {
        endWithSentinel();
    }

    QCOMPARE(launchesOfThisRow(), launched ? QList<QUrl>{asked} : QList<QUrl>{});
    if (launched)
        m_expectedLaunches.append(asked);
    if (stays) {
        QCOMPARE(view()->url(), m_site.url(path));
        QCOMPARE(view()->title(), QStringLiteral("tried"));
    }
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
}

void tst_Hostile::permissionsAreRefusedAtOnce_data()
{
    // Where the page asks: "load" as it loads, "click" in the handler of the
    // user's click, "frame" from a sub-frame of its own site as that loads.
    QTest::addColumn<QString>("when");
    QTest::addRow("at load") << QStringLiteral("load");
    QTest::addRow("on a click") << QStringLiteral("click");
    QTest::addRow("from a sub-frame") << QStringLiteral("frame");
}

void tst_Hostile::permissionsAreRefusedAtOnce()
{
    QFETCH(QString, when);
    const QByteArray w = when.toUtf8();
    const QString path = QStringLiteral("/permissions-%1.html").arg(when);
    QByteArray page;
    if (when == QLatin1String("load")) {
        page = html("asking", permissionScript() + "<script>askEverything('load');</script>");
    } else if (when == QLatin1String("click")) {
        page = html("asking", permissionScript() + "<button onclick=\"askEverything('click')\" style=\""
                                  + TestSite::cssBox(clickArea) + "\">ask</button>");
    } else {
        m_site.setPage(QStringLiteral("/permissions-subframe.html"),
                       html("sub-frame", permissionScript() + "<script>askEverything('frame');</script>"));
        page = html("asking", "<iframe src=\"/permissions-subframe.html\" style=\"" + TestSite::cssBox(clickArea) + "\"></iframe>");
    }
    m_site.clearRequests();
    show(path, page, when == QLatin1String("load") ? QStringLiteral("asked") : QStringLiteral("asking"));
    if (when == QLatin1String("click"))
        click(clickArea.center());

    // Every request is answered, and none is granted. (The engine offers the
    // page a camera and a microphone of its own, see main(), so that the
    // page's request reaches the reader.)
    const QStringList expected = {
        QStringLiteral("/report/%1/geolocation/refused-1"),
        QStringLiteral("/report/%1/notifications/denied"),
        QStringLiteral("/report/%1/camera/refused-NotAllowedError"),
        QStringLiteral("/report/%1/microphone/refused-NotAllowedError"),
        QStringLiteral("/report/%1/screen/refused-NotAllowedError"),
        QStringLiteral("/report/%1/mouselock/refused"),
        QStringLiteral("/report/%1/clipboard/refused-NotAllowedError"),
        QStringLiteral("/report/%1/fullscreen/refused-TypeError"),
    };
    const auto reports = [this, &w] {
        QStringList found;
        const QStringList requests = m_site.requests();
        for (const QString &r : requests) {
            if (r.startsWith(QLatin1String("/report/" + w + '/')))
                found.append(r);
        }
        found.sort();
        return found;
    };
    QStringList want;
    for (const QString &e : expected)
        want.append(e.arg(when));
    want.sort();
    QTRY_COMPARE_WITH_TIMEOUT(reports().size(), want.size(), Reader::EngineTimeout);
    QCOMPARE(reports(), want);
    // The page stayed in the view, not in full screen.
    QVERIFY(!m_form->isFullScreen());
    QCOMPARE(view()->url(), m_site.url(path));
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
}

int main(int argc, char *argv[])
{
    // The stand-in for the desktop's URL opener: it records what it was given.
    QTemporaryDir bin;
    g_openerRecord = bin.filePath(QStringLiteral("started"));
    if (!Reader::putOpenerStandIn(bin, "echo \"$*\" >> '" + QFile::encodeName(g_openerRecord) + "'\n"))
        return 1;
    // A made-up camera and microphone, so that a page's request for them is
    // put to the reader on a machine without either: a flag for the engine,
    // given as a user would on the command line.
    QList<char *> arguments(argv, argv + argc);
    arguments << const_cast<char *>("--webEngineArgs") << const_cast<char *>("--use-fake-device-for-media-stream")
              << nullptr;

    Reader::TestApplication application(int(arguments.size()) - 1, arguments.data());
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    tst_Hostile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostile.moc"
