// A desktop with an accessibility bus where no assistive technology runs
// yet (atspi/session.sh --no-screen-reader): the web engine builds no
// accessibility tree for the pages, and once a screen reader starts, with the
// program running and a chapter open, the chapter reaches it without a
// restart. When the screen reader quits, accessibility goes off again. An
// update handler put in after the window's own keeps its place.

#include "Unit2.h"
#include "pages.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

// Sets one of the accessibility bus's flags, as a screen reader does when it
// starts (ScreenReaderEnabled and IsEnabled) and quits.
bool setFlag(const QString &flag, bool on)
{
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << flag << QVariant::fromValue(QDBusVariant(on));
    return QDBusConnection::sessionBus().call(set).type() == QDBusMessage::ReplyMessage;
}

const QStringList Flags{QStringLiteral("ScreenReaderEnabled"), QStringLiteral("IsEnabled")};

// An accessibility update handler put in after the window's own, as a
// recorder or another library puts one in: it counts what comes through and
// hands it on.
QAccessible::UpdateHandler handlerBelow = nullptr;
int eventsCounted = 0;

void countEvent(QAccessibleEvent *event)
{
    ++eventsCounted;
    if (handlerBelow)
        handlerBelow(event);
}

} // namespace

class tst_ScreenReaderStart final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pageReachesALateScreenReader_data();
    void pageReachesALateScreenReader();
    void handlersAfterTheWindowsStayInPlace();

private:
    void openChapter3();
    QAccessibleInterface *chapter3() const;

    TestSite m_site;
};

void tst_ScreenReaderStart::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("Needs an accessibility bus: run it through atspi/session.sh --no-screen-reader");
    m_site.addChapters();
    QVERIFY(m_site.start());
}

void tst_ScreenReaderStart::init()
{
    // No assistive technology, as on most desktops.
    for (const QString &flag : Flags)
        QVERIFY(setFlag(flag, false));
    QTRY_VERIFY_WITH_TIMEOUT(!QAccessible::isActive(), Reader::EngineTimeout);
    // The tests wait for the engine where they need it.
    openWindow(m_site.baseUrl(), Wait::WindowShown);
}

void tst_ScreenReaderStart::cleanup()
{
    closeWindow();
}

void tst_ScreenReaderStart::openChapter3()
{
    Reader::openChapter(*m_form, 3);
    QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site.url(Reader::pagePath(3))), Reader::EngineTimeout);
}

// The chapter's page as the engine presents it to assistive technology: its
// document, once it is there with its heading.
QAccessibleInterface *tst_ScreenReaderStart::chapter3() const
{
    QWebEngineView *view = m_form->WebBrowser1->View();
    QAccessibleInterface *viewInterface = view ? QAccessible::queryAccessibleInterface(view) : nullptr;
    QAccessibleInterface *document = viewInterface ? viewInterface->child(0) : nullptr;
    if (!document || document->text(QAccessible::Name) != QStringLiteral("Глава 3") || document->childCount() == 0)
        return nullptr;
    QAccessibleInterface *heading = document->child(0);
    return heading && heading->role() == QAccessible::Heading ? document : nullptr;
}

void tst_ScreenReaderStart::pageReachesALateScreenReader_data()
{
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<bool>("openFirst");
    QTest::addRow("screen reader starts, chapter open") << Flags << true;
    QTest::addRow("screen reader's flag alone, chapter open") << QStringList{Flags[0]} << true;
    QTest::addRow("other assistive technology, chapter open") << QStringList{Flags[1]} << true;
    QTest::addRow("screen reader starts, chapter opened after") << Flags << false;
}

void tst_ScreenReaderStart::pageReachesALateScreenReader()
{
    QFETCH(QStringList, flags);
    QFETCH(bool, openFirst);
    if (openFirst) {
        openChapter3();
        // The renderer has laid the page out and answered: a tree it built
        // would have come with that.
        QWebEnginePage *page = m_form->WebBrowser1->View()->page();
        bool answered = false;
        page->runJavaScript(QStringLiteral("document.body.getBoundingClientRect().height"),
                            [&answered](const QVariant &) { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, Reader::EngineTimeout);
        QVERIFY(!QAccessible::isActive());
        QVERIFY(!chapter3());
    }

    for (const QString &flag : std::as_const(flags))
        QVERIFY(setFlag(flag, true));
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), Reader::EngineTimeout);
    if (!openFirst)
        openChapter3();
    QTRY_VERIFY_WITH_TIMEOUT(chapter3(), Reader::EngineTimeout);

    // It quits and the desktop's accessibility is turned off (the bus turns
    // IsEnabled on with a screen reader and leaves it on): off again.
    for (const QString &flag : Flags)
        QVERIFY(setFlag(flag, false));
    QTRY_VERIFY_WITH_TIMEOUT(!QAccessible::isActive(), Reader::EngineTimeout);
}

void tst_ScreenReaderStart::handlersAfterTheWindowsStayInPlace()
{
    for (const QString &flag : Flags)
        QVERIFY(setFlag(flag, true));
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), Reader::EngineTimeout);
    // The window's handler, installed with the window, hands every event on
    // and leaves the handlers around it where they are.
    eventsCounted = 0;
    handlerBelow = QAccessible::installUpdateHandler(countEvent);
    for (int n = 1; n <= 2; ++n) {
        QAccessibleEvent event(Reader::entry(*m_form, n), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    const QAccessible::UpdateHandler last = QAccessible::installUpdateHandler(handlerBelow);
    QVERIFY(handlerBelow);
    QVERIFY(last == countEvent);
    QCOMPARE(eventsCounted, 2);
}

TALMENO_TEST_MAIN(tst_ScreenReaderStart)
#include "tst_screenreaderstart.moc"
