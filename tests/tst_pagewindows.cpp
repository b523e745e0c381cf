// What a page of a misbehaving site asks for that would open a window of
// its own, and does not get: new windows open in the chapter view, its
// dialogs are answered without a window, a file chooser does not open, a
// download is refused and a password is not asked for.
//
// The test runs in a fresh, empty home directory (see main() below), so that
// a download kept anywhere there fails it.

#include "Unit2.h"
#include "freshhome.h"
#include "guards.h"
#include "pages.h"
#include "reader.h"
#include "readerfixture.h"
#include "showntext.h"
#include "testsite.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

using Fault = TestSite::Fault;

namespace {

using Reader::pagePath;
using Reader::pressHeader;

} // namespace

class tst_PageWindows final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void newWindowsOpenInTheView_data();
    void newWindowsOpenInTheView();
    void dialogsAreAnsweredWithoutAWindow();
    void downloadsAreRefused();
    void passwordIsNotAskedFor();

private:
    TestSite m_faulty; // chapter n misbehaves in the n-th way
};

void tst_PageWindows::initTestCase()
{
    m_faulty.addFaults();
    QVERIFY(m_faulty.start());
}

void tst_PageWindows::init()
{
    openWindow(m_faulty.baseUrl());
}

void tst_PageWindows::cleanup()
{
    closeWindow();
    m_faulty.clearRequests();
}

void tst_PageWindows::newWindowsOpenInTheView_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QString>("opens");
    QTest::addRow("link with a target") << TestSite::linkArea() << TestSite::openedByLink();
    QTest::addRow("window.open on a click") << TestSite::buttonArea() << TestSite::openedByClick();
}

void tst_PageWindows::newWindowsOpenInTheView()
{
    QFETCH(QRect, area);
    QFETCH(QString, opens);
    const int chapter = TestSite::chapterOf(Fault::NewWindows);
    Reader::openChapter(*m_form, chapter);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("New windows"), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(!view()->page()->isLoading(), Reader::EngineTimeout);
    QVERIFY(Reader::waitUntilPainted(view()));

    QTest::mouseClick(view()->focusProxy(), Qt::LeftButton, {}, area.center());
    QTRY_COMPARE_WITH_TIMEOUT(view()->url(), m_faulty.url(opens), Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), opens, Reader::EngineTimeout);
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    // The window the page opened by itself on load opened nowhere.
    QVERIFY(!m_faulty.requests().contains(TestSite::openedByScript()));
    QVERIFY2(strayWindows(m_form.get()).isEmpty(), qPrintable(strayWindows(m_form.get()).join(u", ")));

    // And the view goes on as before: the next chapter replaces the page.
    pressHeader(*m_form, 0);
    Reader::openChapter(*m_form, TestSite::chapterOf(Fault::Slow));
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Slow"), Reader::EngineTimeout);
    QCOMPARE(m_form->WebBrowser1->URL(), m_faulty.url(pagePath(TestSite::chapterOf(Fault::Slow))));
}

void tst_PageWindows::dialogsAreAnsweredWithoutAWindow()
{
    Reader::openChapter(*m_form, TestSite::chapterOf(Fault::Dialogs));
    // The alert is dismissed, the confirm and the prompt declined, at once.
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("confirm=false prompt=null"), Reader::EngineTimeout);
    QVERIFY(m_strays->seen().isEmpty());

    // A click on a file input asks for a file chooser; none opens.
    QVERIFY(Reader::waitUntilPainted(view()));
    view()->page()->runJavaScript(
        QStringLiteral("document.getElementById('file').addEventListener('click', () => { document.title = 'choosing'; })"));
    QTRY_VERIFY_WITH_TIMEOUT(!view()->page()->isLoading(), Reader::EngineTimeout);
    bool listening = false;
    view()->page()->runJavaScript(QStringLiteral("1"), [&listening](const QVariant &) { listening = true; });
    QTRY_VERIFY_WITH_TIMEOUT(listening, Reader::EngineTimeout);
    QTest::mouseClick(view()->focusProxy(), Qt::LeftButton, {}, TestSite::buttonArea().center());
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("choosing"), Reader::EngineTimeout);
    // The request for a chooser follows the click event; a round trip to the
    // page later it has been answered.
    bool answered = false;
    view()->page()->runJavaScript(QStringLiteral("2"), [&answered](const QVariant &) { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, Reader::EngineTimeout);
    QVERIFY2(m_strays->seen().isEmpty(), qPrintable(m_strays->seen().join(u", ")));
}

void tst_PageWindows::downloadsAreRefused()
{
    // The reader's own handler runs first; what it left is seen here.
    QList<QWebEngineDownloadRequest::DownloadState> states;
    connect(view()->page()->profile(), &QWebEngineProfile::downloadRequested, this,
            [&states](QWebEngineDownloadRequest *download) { states.append(download->state()); });
    Reader::openChapter(*m_form, TestSite::chapterOf(Fault::Download));
    QTRY_COMPARE_WITH_TIMEOUT(states.size(), 1, Reader::EngineTimeout);
    QCOMPARE(states.at(0), QWebEngineDownloadRequest::DownloadCancelled);
    // Nothing was saved where downloads go, nor anywhere else in the home
    // (checked as the program ends, see main()).
    QVERIFY(!QFileInfo::exists(QDir::homePath() + QStringLiteral("/Downloads/") + QLatin1String(TestSite::DownloadName)));
    // The chapter view goes on: the next chapter shows.
    pressHeader(*m_form, 0);
    Reader::openChapter(*m_form, TestSite::chapterOf(Fault::Slow));
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Slow"), Reader::EngineTimeout);
}

void tst_PageWindows::passwordIsNotAskedFor()
{
    QSignalSpy loaded(view(), &QWebEngineView::loadFinished);
    const int chapter = TestSite::chapterOf(Fault::PasswordAsked);
    Reader::openChapter(*m_form, chapter);
    // The site's own answer to a missing password shows.
    const ShownText shown(view()->page());
    QTRY_VERIFY_WITH_TIMEOUT(shown.text().contains(QLatin1String(TestSite::PasswordBody)), Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Reader::EngineTimeout);
    // Asked once, refused once: no second try with an empty password.
    QCOMPARE(m_faulty.requests().count(pagePath(chapter)), 1);
}

int main(int argc, char *argv[])
{
    return execInFreshHome<tst_PageWindows>(argc, argv);
}

#include "tst_pagewindows.moc"
