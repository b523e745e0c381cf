// Reading a chapter aloud, against a speech-dispatcher of the test's own
// (speech/session.sh) whose output module writes down each text it is given:
// what is read and in which order, from the page's context menu too, the
// highlight over the sentence read, and the sentence far down brought into
// view. (Its controls and its end: tst_readaloudcontrols.)

#include "Unit2.h"
#include "pages.h"
#include "readaloudfixture.h"
#include "reader.h"
#include "testmain.h"

#include <QApplication>
#include <QHash>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>

#include <algorithm>

namespace {

// The highlight's yellow tint, over the page's grey text or ground, light or dark.
bool tinted(const QColor &c)
{
    return c.red() - c.blue() > 60 && c.green() - c.blue() > 40;
}

// How many pixels within a rectangle are tinted: none where there is no highlight.
int highlightPixels(const QImage &image, const QRect &within)
{
    int found = 0;
    const QRect area = within.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            found += tinted(image.pixelColor(x, y)) ? 1 : 0;
    }
    return found;
}

// Whether the ground within a rectangle (its commonest colour) is tinted:
// the highlight is seen, not only the text under it.
bool groundTinted(const QImage &image, const QRect &within)
{
    QHash<QRgb, int> counts;
    const QRect area = within.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    }
    const auto most = std::max_element(counts.cbegin(), counts.cend());
    return most != counts.cend() && tinted(QColor(most.key()));
}

} // namespace

class tst_ReadAloud final : public ReadAloudFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void readsInOrder_data();
    void readsInOrder();
    void contextMenuReadsAloud();
    void highlightsTheSentenceRead_data();
    void highlightsTheSentenceRead();
    void keptInSight_data();
    void keptInSight();
};

void tst_ReadAloud::initTestCase()
{
    startSite();
}

void tst_ReadAloud::init()
{
    openReader();
}

void tst_ReadAloud::cleanup()
{
    closeReader();
}

void tst_ReadAloud::readsInOrder_data()
{
    QTest::addColumn<QString>("setUp"); // run in the page before Ctrl+Shift+U
    QTest::addColumn<QStringList>("expected");
    QTest::addRow("from the top") << QString() << ChapterOneSentences;
    QTest::addRow("from the paragraph in sight")
        << QStringLiteral("document.getElementById('p2').scrollIntoView(); scrollY > 0") << ChapterOneSentences.mid(4);
    // From the middle of a sentence to the caption's end.
    QTest::addRow("from the selection")
        << QStringLiteral("const t = document.getElementById('p2').firstChild;"
                          "const r = document.createRange(); r.setStart(t, t.data.indexOf('время'));"
                          "r.setEnd(document.getElementById('caption').firstChild, 31);"
                          "getSelection().removeAllRanges(); getSelection().addRange(r); true")
        << QStringList{QStringLiteral("время пробега звука."), ChapterOneSentences.at(5), ChapterOneSentences.at(6)};
}

void tst_ReadAloud::readsInOrder()
{
    QFETCH(QString, setUp);
    QFETCH(QStringList, expected);
    if (!needsKeyboard())
        return;
    openChapter(1);
    if (!setUp.isEmpty())
        QCOMPARE(js(setUp).toBool(), true);
    readAloudKey();
    QTRY_COMPARE_WITH_TIMEOUT(said().size(), expected.size(), Reader::EngineTimeout);
    QCOMPARE(said(), expected);
    // Read to its end: the bar came and went (a short reading may be over
    // between two looks), and nothing more is said.
    QTRY_VERIFY_WITH_TIMEOUT(barShows() == 1 && !barShown(), Reader::EngineTimeout);
    QCOMPARE(said(), expected);
}

// "Читать вслух" in the page's context menu, from a right click on the page.
void tst_ReadAloud::contextMenuReadsAloud()
{
    if (!needsKeyboard())
        return;
    openChapter(1);
    const QRect heading = rectOf(QStringLiteral("document.getElementById('h')"));
    QTest::mouseClick(view()->focusProxy(), Qt::RightButton, {}, heading.center());
    QMenu *menu = nullptr;
    QAction *item = nullptr;
    const auto findItem = [&menu, &item] {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            auto *m = qobject_cast<QMenu *>(w);
            const auto actions = m && m->isVisible() ? m->actions() : QList<QAction *>();
            for (QAction *a : actions) {
                if (a->text() == QStringLiteral("Читать вслух")) {
                    menu = m;
                    item = a;
                }
            }
        }
        return item != nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(findItem(), Reader::EngineTimeout);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QTRY_COMPARE_WITH_TIMEOUT(said(), ChapterOneSentences, Reader::EngineTimeout);
}

void tst_ReadAloud::highlightsTheSentenceRead_data()
{
    QTest::addColumn<QString>("ground"); // the page's own colours
    QTest::addRow("light page") << QString();
    QTest::addRow("dark page") << QStringLiteral("background: #1e1e1e; color: #ddd");
}

void tst_ReadAloud::highlightsTheSentenceRead()
{
    QFETCH(QString, ground);
    if (!needsKeyboard())
        return;
    openChapter(1);
    if (!ground.isEmpty())
        QVERIFY(js(QStringLiteral("document.body.style.cssText = '%1'; true").arg(ground)).toBool());
    const QString text = js(QStringLiteral("document.body.innerText")).toString();
    const int history = js(QStringLiteral("history.length")).toInt();
    readHeld();
    QCOMPARE(said(), ChapterOneSentences.mid(0, 1));
    const QRect heading = rectOf(QStringLiteral("(() => { const r = document.createRange();"
                                                "r.selectNodeContents(document.getElementById('h')); return r; })()"));
    const QRect link = rectOf(QStringLiteral("document.getElementById('next')"));
    const auto image = [this] { return m_form->WebBrowser1->grab().toImage(); };
    QTRY_VERIFY_WITH_TIMEOUT(groundTinted(image(), heading), Reader::EngineTimeout);
    QCOMPARE(highlightPixels(image(), link), 0);
    // The next sentence: the highlight goes with it.
    key(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(said(), ChapterOneSentences.mid(0, 2), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(groundTinted(image(), link) && highlightPixels(image(), heading) == 0,
                             Reader::EngineTimeout);
    // The page as it was: its text, its history, and its scripts see nothing of the reading.
    QCOMPARE(js(QStringLiteral("document.body.innerText")).toString(), text);
    QCOMPARE(js(QStringLiteral("history.length")).toInt(), history);
    QCOMPARE(js(QStringLiteral("typeof window.talmenoReadAloud")).toString(), QStringLiteral("undefined"));
    // Escape stops: the bar and the highlight go.
    key(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!barShown(), Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(highlightPixels(image(), image().rect()), 0, Reader::EngineTimeout);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('html > div').length")).toInt(), 0);
}

void tst_ReadAloud::keptInSight_data()
{
    QTest::addColumn<bool>("scrolledByHand");
    QTest::addRow("scrolled to the sentence read") << false;
    QTest::addRow("left where the reader scrolled") << true;
}

// The paragraph far down, reached sentence by sentence: brought into view,
// unless the reader has just scrolled the page by hand.
void tst_ReadAloud::keptInSight()
{
    QFETCH(bool, scrolledByHand);
    if (!needsKeyboard())
        return;
    openChapter(1);
    hold(true);
    readAloudKey();
    const int far = int(ChapterOneSentences.indexOf(QStringLiteral("Дальний абзац внизу страницы.")));
    for (int at = 1; at <= far; ++at) {
        QTRY_COMPARE_WITH_TIMEOUT(said().size(), at, Reader::EngineTimeout);
        if (at == far - 1 && scrolledByHand) {
            Reader::wheel(view()->focusProxy(), -1, Qt::NoModifier);
            QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("scrollY")).toDouble() > 0, Reader::EngineTimeout);
        }
        // The bar's button: the keyboard focus may be where the reader scrolled.
        auto *next = bar()->findChild<QToolButton *>(QStringLiteral("readAloudNext"));
        QVERIFY(next);
        QTest::mouseClick(next, Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(said().size(), far + 1, Reader::EngineTimeout);
    QCOMPARE(said(), ChapterOneSentences.mid(0, far + 1));
    // The highlight is drawn before the sentence is asked for: a script run now comes after it.
    const QString inView = QStringLiteral("(() => { const r = document.getElementById('far').getBoundingClientRect();"
                                          "return r.top >= 0 && r.bottom <= innerHeight; })()");
    if (scrolledByHand)
        QCOMPARE(js(inView).toBool(), false);
    else
        QTRY_VERIFY_WITH_TIMEOUT(js(inView).toBool(), Reader::EngineTimeout);
}

TALMENO_TEST_MAIN(tst_ReadAloud)
#include "tst_readaloud.moc"
