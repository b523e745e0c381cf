// The demo site's chapters as the web engine lays them out: in the chapter
// view's 320 x 452 area (and in a wide window) no page needs horizontal
// scrolling, nothing inside a page scrolls sideways, and every picture loads.
// The files themselves (well-formed HTML, links that resolve) are checked by
// demosite_check.py.

#include "reader.h"
#include "testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

#ifndef TALMENO_DEMO_SITE_DIR
#error "TALMENO_DEMO_SITE_DIR must name the demo site's directory"
#endif

namespace {

// What a page reports about its own layout once it has loaded.
const QString LayoutScript = QStringLiteral(R"JS(
(() => {
    const root = document.documentElement;
    const sideways = [];
    for (const e of document.querySelectorAll('*')) {
        const overflow = getComputedStyle(e).overflowX;
        if ((overflow === 'auto' || overflow === 'scroll') && e.scrollWidth > e.clientWidth)
            sideways.push(e.tagName.toLowerCase() + (e.className ? '.' + e.className : '') + ' ' +
                          e.scrollWidth + '>' + e.clientWidth + ': ' + e.textContent.trim().slice(0, 40));
    }
    const broken = [...document.images]
        .filter(i => !i.complete || i.naturalWidth === 0)
        .map(i => i.getAttribute('src'));
    return JSON.stringify({
        scrollWidth: root.scrollWidth, clientWidth: root.clientWidth, innerWidth: window.innerWidth,
        sideways: sideways, broken: broken, images: document.images.length,
        ready: document.readyState
    });
})()
)JS");

QUrl chapterFile(int chapter)
{
    return QUrl::fromLocalFile(QDir(QStringLiteral(TALMENO_DEMO_SITE_DIR)).filePath(Catalogue::pagePath(chapter).mid(1)));
}

} // namespace

class tst_DemoSite final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void fitsTheView_data();
    void fitsTheView();

private:
    std::unique_ptr<QWebEngineView> m_view;
};

void tst_DemoSite::initTestCase()
{
    for (int n = 1; n <= Catalogue::ChapterCount; ++n)
        QVERIFY2(QFileInfo::exists(chapterFile(n).toLocalFile()), qPrintable(chapterFile(n).toLocalFile()));
}

void tst_DemoSite::init()
{
    m_view = std::make_unique<QWebEngineView>();
}

void tst_DemoSite::cleanup()
{
    m_view.reset();
}

void tst_DemoSite::fitsTheView_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QSize>("size");
    // The chapter view of the reader's window: 320 x 480 less the 28-px tab headers.
    const QSize chapterView(320, 452);
    const QSize wide(1024, 700);
    for (int n = 1; n <= Catalogue::ChapterCount; ++n) {
        QTest::addRow("chapter %d, 320x452", n) << n << chapterView;
        QTest::addRow("chapter %d, 1024x700", n) << n << wide;
    }
}

void tst_DemoSite::fitsTheView()
{
    QFETCH(int, chapter);
    QFETCH(QSize, size);

    m_view->resize(size);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));

    QSignalSpy loaded(m_view.get(), &QWebEngineView::loadFinished);
    m_view->load(chapterFile(chapter));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, Reader::EngineTimeout);
    QVERIFY2(loaded.first().first().toBool(), "the page did not load");

    // Shared with the callback, which may outlive this function if it fails.
    const auto report = std::make_shared<QString>();
    m_view->page()->runJavaScript(LayoutScript, [report](const QVariant &result) { *report = result.toString(); });
    QTRY_VERIFY_WITH_TIMEOUT(!report->isEmpty(), Reader::EngineTimeout);
    const QByteArray text = report->toUtf8();
    const QJsonObject layout = QJsonDocument::fromJson(text).object();

    // The page laid out at the view's width (meta viewport), not at a desktop width.
    QCOMPARE(layout.value(QStringLiteral("innerWidth")).toInt(), size.width());
    QCOMPARE(layout.value(QStringLiteral("ready")).toString(), QStringLiteral("complete"));
    // No horizontal scrolling: the document is no wider than its viewport
    // (the view, less a vertical scroll bar if one shows).
    QVERIFY2(layout.value(QStringLiteral("scrollWidth")).toInt() <= layout.value(QStringLiteral("clientWidth")).toInt(),
             text.constData());
    QVERIFY2(layout.value(QStringLiteral("sideways")).toArray().isEmpty(), text.constData());
    // Every chapter has figures, and every one of them arrived and decoded.
    QVERIFY2(layout.value(QStringLiteral("images")).toInt() > 0, text.constData());
    QVERIFY2(layout.value(QStringLiteral("broken")).toArray().isEmpty(), text.constData());
}

TALMENO_TEST_MAIN(tst_DemoSite)
#include "tst_demosite.moc"
