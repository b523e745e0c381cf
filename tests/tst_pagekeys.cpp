// The chapter view's keys: zoom, back and forward, reload; the page's own
// handlers coming first, and nothing of it on the table of contents. (Find
// in the page: tst_findinpage.)

#include "Unit2.h"
#include "pages.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cmath>
#include <memory>

namespace {

using Reader::entry;
using Reader::pagePath;

// Chapter 2 has a text field and links to chapter 3. Chapter 3 takes some
// keys itself: it keeps them from the browser (preventDefault) and names the
// last one in its title. The others are the site's plain chapters, each
// linking to the next.
const QByteArray ChapterTwo = R"(<!DOCTYPE html><html lang="ru"><head><meta charset="utf-8"><title>Глава 2</title></head><body>
<h1>Глава 2</h1>
<p><input id="field" value="abc"></p>
<p><a id="next" href="/Talm3.html">дальше</a></p>
)" + QByteArray(TestSite::PaintedScript)
                              + "</body></html>";

const QByteArray ChapterThree = R"(<!DOCTYPE html><html lang="ru"><head><meta charset="utf-8"><title>Глава 3</title></head><body>
<h1>Глава 3</h1>
<script>
document.addEventListener('keydown', function (e) {
    var name = (e.ctrlKey ? 'Ctrl+' : '') + (e.altKey ? 'Alt+' : '') + e.key;
    if (['Ctrl+f', 'Ctrl++', 'Ctrl+=', 'F5', 'Alt+ArrowLeft'].indexOf(name) >= 0) {
        e.preventDefault();
        document.title = 'taken ' + name;
    }
});
</script>
)" + QByteArray(TestSite::PaintedScript)
                                + "</body></html>";

enum class Input { Keys, Mouse };

} // namespace

Q_DECLARE_METATYPE(Input)

class tst_PageKeys final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void nothingOnTheTableOfContents();
    void zoomStepsAndLimits();
    void zoomInputs_data();
    void zoomInputs();
    void zoomHoldsForLaterChapters_data();
    void zoomHoldsForLaterChapters();
    void backAndForward_data();
    void backAndForward();
    void backspaceGoesNowhere_data();
    void backspaceGoesNowhere();
    void reloadKeys_data();
    void reloadKeys();
    void pageTakesItsKeysFirst_data();
    void pageTakesItsKeysFirst();

private:
    void wheel(int notches);
    qreal zoom() const { return view()->page()->zoomFactor(); }
    // The engine keeps a zoom as a power of 1.2: the level set comes back
    // within rounding.
    bool zoomIs(qreal expected) const { return std::abs(zoom() - expected) < 1e-9; }
    QByteArray zoomText() const { return QByteArray::number(zoom(), 'g', 17); }
    bool findBarShown() const
    {
        const auto *bar = m_form->WebBrowser1->findChild<QWidget *>(QStringLiteral("findBar"));
        return bar && bar->isVisible();
    }

    TestSite m_site;
};

void tst_PageKeys::initTestCase()
{
    m_site.addChapters();
    m_site.setPage(pagePath(2), ChapterTwo);
    m_site.setPage(pagePath(3), ChapterThree);
    QVERIFY(m_site.start());
}

void tst_PageKeys::init()
{
    // The engine up: a chapter opened before that shows, but its page does
    // not get the keyboard.
    openWindow(m_site.baseUrl());
    m_site.clearRequests();
}

void tst_PageKeys::cleanup()
{
    closeWindow();
}

// Turns the mouse wheel over the page with Ctrl held, by whole notches (up
// when positive).
void tst_PageKeys::wheel(int notches)
{
    QWidget *page = view()->focusProxy();
    QVERIFY(page);
    Reader::wheel(page, notches, Qt::ControlModifier);
}

void tst_PageKeys::nothingOnTheTableOfContents()
{
    if (!needsKeyboard())
        return;
    showChapter(1);
    Reader::pressHeader(*m_form, 0);
    QCOMPARE(QApplication::focusWidget(), entry(*m_form, 2));
    m_site.clearRequests();
    const QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys{
        {Qt::Key_F, Qt::ControlModifier},    {Qt::Key_F3, Qt::NoModifier},   {Qt::Key_Plus, Qt::ControlModifier},
        {Qt::Key_Minus, Qt::ControlModifier}, {Qt::Key_F5, Qt::NoModifier},   {Qt::Key_R, Qt::ControlModifier},
        {Qt::Key_Left, Qt::AltModifier},
    };
    for (const auto &[k, modifiers] : keys)
        key(k, modifiers);
    // (Alt+Left, as Left, moves the focus between the entries.)
    QCOMPARE(m_form->TabControl1->TabIndex(), 0);
    QVERIFY(m_form->TabItem1->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(!findBarShown());
    // Back in the chapter: the same page, not zoomed, not reloaded.
    Reader::pressHeader(*m_form, 1);
    QCOMPARE(js(QStringLiteral("1")).toInt(), 1);
    QVERIFY2(zoomIs(1.0), zoomText().constData());
    QCOMPARE(view()->url(), m_site.url(pagePath(1)));
    QCOMPARE(m_site.requests().count(pagePath(1)), 0);
}

void tst_PageKeys::zoomStepsAndLimits()
{
    if (!needsKeyboard())
        return;
    showChapter(1);
    QVERIFY2(zoomIs(1.0), zoomText().constData());
    // Up to 500 %; a step further stays there (the step down from it then
    // goes to 400 %).
    const QList<qreal> up{1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0, 5.0, 4.0};
    for (int i = 0; i < up.size(); ++i) {
        key(i + 1 < up.size() ? Qt::Key_Plus : Qt::Key_Minus, Qt::ControlModifier);
        QTRY_VERIFY2_WITH_TIMEOUT(zoomIs(up.at(i)), zoomText().constData(), Reader::EngineTimeout);
    }
    // The page is laid out for it: a quarter of the view's width, in CSS pixels.
    QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("window.innerWidth")).toInt(), qRound(view()->width() / 4.0),
                              Reader::EngineTimeout);
    // Ctrl+0 back to 100 %.
    key(Qt::Key_0, Qt::ControlModifier);
    QTRY_VERIFY2_WITH_TIMEOUT(zoomIs(1.0), zoomText().constData(), Reader::EngineTimeout);
    // Down to 25 %, and the same at that end.
    const QList<qreal> down{0.9, 0.8, 0.75, 2.0 / 3, 0.5, 1.0 / 3, 0.25, 0.25, 1.0 / 3};
    for (int i = 0; i < down.size(); ++i) {
        key(i + 1 < down.size() ? Qt::Key_Minus : Qt::Key_Plus, Qt::ControlModifier);
        QTRY_VERIFY2_WITH_TIMEOUT(zoomIs(down.at(i)), zoomText().constData(), Reader::EngineTimeout);
    }
    // The level shows in the view's corner, within the view.
    const auto *level = m_form->WebBrowser1->findChild<QLabel *>(QStringLiteral("zoomLevel"));
    QVERIFY(level);
    QCOMPARE(level->text(), QStringLiteral("33\u00A0%"));
    QTRY_VERIFY_WITH_TIMEOUT(!level->isVisible(), Reader::EngineTimeout);
}

void tst_PageKeys::zoomInputs_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("notches"); // the wheel's, when there is no key
    QTest::addColumn<qreal>("expected");
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    QTest::addRow("Ctrl+plus") << Qt::Key_Plus << ctrl << 0 << 1.1;
    QTest::addRow("Ctrl+=") << Qt::Key_Equal << ctrl << 0 << 1.1;
    QTest::addRow("Ctrl+keypad plus") << Qt::Key_Plus << (ctrl | Qt::KeypadModifier) << 0 << 1.1;
    QTest::addRow("Ctrl+minus") << Qt::Key_Minus << ctrl << 0 << 0.9;
    QTest::addRow("Ctrl+keypad minus") << Qt::Key_Minus << (ctrl | Qt::KeypadModifier) << 0 << 0.9;
    QTest::addRow("Ctrl+wheel up") << Qt::Key_unknown << ctrl << 1 << 1.1;
    QTest::addRow("Ctrl+wheel down") << Qt::Key_unknown << ctrl << -1 << 0.9;
    QTest::addRow("Ctrl+wheel, two notches at once") << Qt::Key_unknown << ctrl << 2 << 1.25;
}

void tst_PageKeys::zoomInputs()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, notches);
    QFETCH(qreal, expected);
    if (key != Qt::Key_unknown && !needsKeyboard())
        return;
    showChapter(1);
    if (key != Qt::Key_unknown)
        this->key(key, modifiers);
    else
        wheel(notches);
    QTRY_VERIFY2_WITH_TIMEOUT(zoomIs(expected), zoomText().constData(), Reader::EngineTimeout);
}

void tst_PageKeys::zoomHoldsForLaterChapters_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<bool>("ahead");
    QTest::addRow("zoomed with the keys") << Input::Keys << false;
    QTest::addRow("zoomed with the wheel") << Input::Mouse << false;
    QTest::addRow("the next chapter loaded ahead") << Input::Mouse << true;
}

void tst_PageKeys::zoomHoldsForLaterChapters()
{
    QFETCH(Input, input);
    QFETCH(bool, ahead);
    if (input == Input::Keys && !needsKeyboard())
        return;
    showChapter(1);
    for (int i = 0; i < 3; ++i) {
        if (input == Input::Keys)
            key(Qt::Key_Plus, Qt::ControlModifier);
        else
            wheel(1);
    }
    QTRY_VERIFY2_WITH_TIMEOUT(zoomIs(1.5), zoomText().constData(), Reader::EngineTimeout);
    const int zoomedWidth = qRound(view()->width() / 1.5);
    QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("window.innerWidth")).toInt(), zoomedWidth, Reader::EngineTimeout);
    // The next chapter, in a page of its own (loaded ahead of the click, as
    // when the pointer rests on its entry, or not), and a link followed from
    // there.
    if (ahead) {
        m_form->WebBrowser1->Anticipate(m_site.url(pagePath(2)));
        QTRY_COMPARE_WITH_TIMEOUT(m_site.requests().count(pagePath(2)), 1, Reader::EngineTimeout);
    }
    QWebEnginePage *first = view()->page();
    showChapter(2);
    // Asked for once, ahead or not (once it shows, any second request has been made).
    QTRY_VERIFY_WITH_TIMEOUT(showing(2), Reader::EngineTimeout);
    QCOMPARE(m_site.requests().count(pagePath(2)), 1);
    QVERIFY(view()->page() != first);
    QVERIFY2(zoomIs(1.5), zoomText().constData());
    QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("window.innerWidth")).toInt(), zoomedWidth, Reader::EngineTimeout);
    view()->page()->runJavaScript(QStringLiteral("document.getElementById('next').click()"));
    QTRY_VERIFY_WITH_TIMEOUT(showing(3), Reader::EngineTimeout);
    QVERIFY2(zoomIs(1.5), zoomText().constData());
    QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("window.innerWidth")).toInt(), zoomedWidth, Reader::EngineTimeout);
}

void tst_PageKeys::backAndForward_data()
{
    QTest::addColumn<Input>("input");
    QTest::addRow("Alt+Left, Alt+Right") << Input::Keys;
    QTest::addRow("the mouse's back and forward buttons") << Input::Mouse;
}

void tst_PageKeys::backAndForward()
{
    QFETCH(Input, input);
    // Both click links: a page that takes the focus from a click, on a
    // compositor that gave the window no keyboard, crashes Qt 6.4's Wayland
    // client (see Reader::showActive).
    if (!needsKeyboard())
        return;
    const auto go = [this, input](bool back) {
        if (input == Input::Keys) {
            key(back ? Qt::Key_Left : Qt::Key_Right, Qt::AltModifier);
        } else {
            QWidget *page = view()->focusProxy();
            QTest::mouseClick(page, back ? Qt::BackButton : Qt::ForwardButton, {}, QPoint(10, page->height() - 10));
        }
    };
    // Chapter 4, and two links on from it: three entries.
    showChapter(4);
    followLink();
    QTRY_VERIFY_WITH_TIMEOUT(showing(5), Reader::EngineTimeout);
    followLink();
    QTRY_VERIFY_WITH_TIMEOUT(showing(6), Reader::EngineTimeout);
    // A step at a time (not two for one press).
    go(true);
    QTRY_VERIFY_WITH_TIMEOUT(showing(5), Reader::EngineTimeout);
    go(true);
    QTRY_VERIFY_WITH_TIMEOUT(showing(4), Reader::EngineTimeout);
    // The chapter is the first entry (no blank page before it): one more
    // step back goes nowhere, and a step forward goes to the first link.
    QWebEngineHistory *history = view()->page()->history();
    QCOMPARE(history->count(), 3);
    QCOMPARE(history->currentItemIndex(), 0);
    go(true);
    go(false);
    QTRY_VERIFY_WITH_TIMEOUT(showing(5), Reader::EngineTimeout);
    go(false);
    QTRY_VERIFY_WITH_TIMEOUT(showing(6), Reader::EngineTimeout);
    QCOMPARE(js(QStringLiteral("document.title")).toString(), QStringLiteral("Глава 6"));
}

void tst_PageKeys::backspaceGoesNowhere_data()
{
    QTest::addColumn<bool>("inField");
    QTest::addRow("in a text field") << true;
    QTest::addRow("on the page") << false;
}

void tst_PageKeys::backspaceGoesNowhere()
{
    QFETCH(bool, inField);
    if (!needsKeyboard())
        return;
    showChapter(1);
    followLink();
    QTRY_VERIFY_WITH_TIMEOUT(showing(2), Reader::EngineTimeout);
    // Keys for the page go to it once it has been drawn (see pageTakesItsKeysFirst).
    QVERIFY(Reader::waitUntilPainted(view()));
    if (inField)
        QCOMPARE(js(QStringLiteral("var f = document.getElementById('field'); f.focus(); f.selectionStart = 3;"
                                   "document.activeElement === f"))
                     .toBool(),
                 true);
    key(Qt::Key_Backspace);
    // The field is edited (or left alone), and the page stays.
    QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("document.getElementById('field').value")).toString(),
                              inField ? QStringLiteral("ab") : QStringLiteral("abc"), Reader::EngineTimeout);
    QCOMPARE(view()->url(), m_site.url(pagePath(2)));
    QCOMPARE(view()->page()->history()->currentItemIndex(), 1);
}

void tst_PageKeys::reloadKeys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addRow("F5") << Qt::Key_F5 << Qt::KeyboardModifiers();
    QTest::addRow("Ctrl+R") << Qt::Key_R << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::addRow("Shift+F5") << Qt::Key_F5 << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

void tst_PageKeys::reloadKeys()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    if (!needsKeyboard())
        return;
    showChapter(1);
    QTRY_COMPARE_WITH_TIMEOUT(m_site.requests().count(pagePath(1)), 1, Reader::EngineTimeout);
    QSignalSpy loaded(view(), &QWebEngineView::loadFinished);
    this->key(key, modifiers);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Reader::EngineTimeout);
    QCOMPARE(loaded.at(0).at(0).toBool(), true);
    QCOMPARE(m_site.requests().count(pagePath(1)), 2);
    QCOMPARE(view()->page()->history()->count(), 1);
}

void tst_PageKeys::pageTakesItsKeysFirst_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("name");
    QTest::addRow("Ctrl+F") << Qt::Key_F << Qt::KeyboardModifiers(Qt::ControlModifier) << QStringLiteral("Ctrl+f");
    QTest::addRow("Ctrl+=") << Qt::Key_Equal << Qt::KeyboardModifiers(Qt::ControlModifier) << QStringLiteral("Ctrl+=");
    QTest::addRow("F5") << Qt::Key_F5 << Qt::KeyboardModifiers() << QStringLiteral("F5");
    QTest::addRow("Alt+Left") << Qt::Key_Left << Qt::KeyboardModifiers(Qt::AltModifier) << QStringLiteral("Alt+ArrowLeft");
}

void tst_PageKeys::pageTakesItsKeysFirst()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, name);
    if (!needsKeyboard())
        return;
    // Chapter 3 after a link from chapter 2: there is somewhere to go back to.
    showChapter(2);
    followLink();
    QTRY_VERIFY_WITH_TIMEOUT(showing(3), Reader::EngineTimeout);
    // The engine passes over a page's input until it has first drawn it,
    // which on a busy machine can be after its load has finished: a key
    // sent before would come back to the reader as one the page left.
    QVERIFY(Reader::waitUntilPainted(view()));
    m_site.clearRequests();
    this->key(key, modifiers);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("taken ") + name, Reader::EngineTimeout);
    // Whatever the reader would have done with it, it has not (a round trip
    // to the page first, after which a key left to the reader would be done).
    QCOMPARE(js(QStringLiteral("1")).toInt(), 1);
    QVERIFY(!findBarShown());
    QVERIFY2(zoomIs(1.0), zoomText().constData());
    QCOMPARE(view()->url(), m_site.url(pagePath(3)));
    QCOMPARE(m_site.requests().count(pagePath(3)), 0);
}

TALMENO_TEST_MAIN(tst_PageKeys)
#include "tst_pagekeys.moc"
