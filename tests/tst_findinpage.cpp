// Find in the page: the find bar's count of matches, whatever their case,
// its next and previous matches, wrapping, Escape, and the bar closed for
// another page.

#include "Unit2.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWebEngineView>

#include <tuple>

namespace {

using Reader::pagePath;

// Chapter 1 names the depth in four letter cases ("глубина" four times) and
// the lead line twice ("лот", in "лотом" and "эхолотом"), in large type so
// that the highlights show; it links to chapter 2. The others are the site's
// plain chapters, each linking to the next.
const QByteArray ChapterOne = R"(<!DOCTYPE html><html lang="ru"><head><meta charset="utf-8"><title>Глава 1</title>
<style>body { margin: 8px; font: 24px sans-serif; color: black; background: white }</style></head><body>
<h1>Глубина</h1>
<p>Глубина измеряется лотом или эхолотом.</p>
<p>Малая глубина у берега, ГЛУБИНА фарватера больше.</p>
<p><a id="next" href="/Talm2.html">дальше</a></p>
</body></html>)";

// Highlighted matches in an image of the page: the engine paints the
// current one orange and the others yellow, colours the page has none of.
int highlightPixels(const QImage &image)
{
    int found = 0;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 100 && c.blue() < 100)
                ++found;
        }
    }
    return found;
}

} // namespace

class tst_FindInPage final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void findCountsMatches_data();
    void findCountsMatches();
    void nextAndPreviousWrap();
    void escapeClosesClearsAndReturnsFocus();
    void findBarClosesForAnotherPage_data();
    void findBarClosesForAnotherPage();

private:
    QWidget *findBar() const { return m_form->WebBrowser1->findChild<QWidget *>(QStringLiteral("findBar")); }
    bool findBarShown() const { return findBar() && findBar()->isVisible(); }
    QLineEdit *findField() const { return m_form->WebBrowser1->findChild<QLineEdit *>(QStringLiteral("findField")); }
    QString count() const
    {
        const auto *label = m_form->WebBrowser1->findChild<QLabel *>(QStringLiteral("findCount"));
        return label ? label->text() : QString();
    }
    void search(const QString &text);

    TestSite m_site;
};

void tst_FindInPage::initTestCase()
{
    m_site.addChapters();
    m_site.setPage(pagePath(1), ChapterOne);
    QVERIFY(m_site.start());
}

void tst_FindInPage::init()
{
    openWindow(m_site.baseUrl());
}

void tst_FindInPage::cleanup()
{
    closeWindow();
}

// Opens the find bar with Ctrl+F from the page and types text.
void tst_FindInPage::search(const QString &text)
{
    key(Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(findBarShown() && findField()->hasFocus(), Reader::EngineTimeout);
    Reader::typeText(findField(), text);
    QCOMPARE(findField()->text(), text);
}

void tst_FindInPage::findCountsMatches_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("count");
    QTest::addRow("lower case finds every case") << QStringLiteral("глубина") << QStringLiteral("1 из 4");
    QTest::addRow("upper case finds every case") << QStringLiteral("ГЛУБИНА") << QStringLiteral("1 из 4");
    QTest::addRow("part of a word") << QStringLiteral("лот") << QStringLiteral("1 из 2");
    QTest::addRow("one match") << QStringLiteral("эхолот") << QStringLiteral("1 из 1");
    QTest::addRow("none") << QStringLiteral("сонар") << QStringLiteral("Не найдено");
}

void tst_FindInPage::findCountsMatches()
{
    QFETCH(QString, text);
    QFETCH(QString, count);
    if (!needsKeyboard())
        return;
    showChapter(1);
    QVERIFY(!findBarShown());
    search(text);
    QTRY_COMPARE_WITH_TIMEOUT(this->count(), count, Reader::EngineTimeout);
    QCOMPARE(findField()->accessibleDescription(), count);
    // Emptied: no count.
    findField()->clear();
    QTRY_COMPARE_WITH_TIMEOUT(this->count(), QString(), Reader::EngineTimeout);
}

void tst_FindInPage::nextAndPreviousWrap()
{
    if (!needsKeyboard())
        return;
    showChapter(1);
    search(QStringLiteral("глубина"));
    QTRY_COMPARE_WITH_TIMEOUT(count(), QStringLiteral("1 из 4"), Reader::EngineTimeout);
    // Each step waits for its count: the next key goes from there.
    const QList<std::tuple<Qt::Key, Qt::KeyboardModifiers, QString>> steps{
        {Qt::Key_Return, Qt::NoModifier, QStringLiteral("2 из 4")},
        {Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("3 из 4")},
        {Qt::Key_F3, Qt::NoModifier, QStringLiteral("4 из 4")},
        {Qt::Key_Return, Qt::NoModifier, QStringLiteral("1 из 4")}, // wraps to the first
        {Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("4 из 4")}, // and back to the last
        {Qt::Key_F3, Qt::ShiftModifier, QStringLiteral("3 из 4")},
    };
    for (const auto &[k, modifiers, expected] : steps) {
        QTest::keyClick(findField(), k, modifiers);
        QTRY_COMPARE_WITH_TIMEOUT(count(), expected, Reader::EngineTimeout);
    }
    // F3 from the page, with the bar open, goes on too; the focus stays.
    view()->setFocus();
    QTRY_VERIFY(view()->focusProxy()->hasFocus());
    key(Qt::Key_F3);
    QTRY_COMPARE_WITH_TIMEOUT(count(), QStringLiteral("4 из 4"), Reader::EngineTimeout);
    QVERIFY(view()->focusProxy()->hasFocus());
}

void tst_FindInPage::escapeClosesClearsAndReturnsFocus()
{
    if (!needsKeyboard())
        return;
    showChapter(1);
    const int fullHeight = view()->height();
    QVERIFY(highlightPixels(m_form->WebBrowser1->grab().toImage()) == 0);
    search(QStringLiteral("глубина"));
    QTRY_COMPARE_WITH_TIMEOUT(count(), QStringLiteral("1 из 4"), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(highlightPixels(m_form->WebBrowser1->grab().toImage()) > 0, Reader::EngineTimeout);
    // Open, the bar takes its room below the page.
    QCOMPARE(view()->height() + findBar()->height(), fullHeight);
    QVERIFY(findBar()->geometry().top() >= view()->geometry().bottom());

    QTest::keyClick(findField(), Qt::Key_Escape);
    QVERIFY(!findBarShown());
    QCOMPARE(QApplication::focusWidget(), view()->focusProxy());
    QTRY_COMPARE(view()->height(), fullHeight);
    QTRY_COMPARE_WITH_TIMEOUT(highlightPixels(m_form->WebBrowser1->grab().toImage()), 0, Reader::EngineTimeout);

    // F3 opens it again with the last text, and searches.
    key(Qt::Key_F3);
    QTRY_VERIFY_WITH_TIMEOUT(findBarShown() && findField()->hasFocus(), Reader::EngineTimeout);
    QCOMPARE(findField()->text(), QStringLiteral("глубина"));
    QTRY_VERIFY_WITH_TIMEOUT(count().endsWith(QStringLiteral(" из 4")), Reader::EngineTimeout);
}

void tst_FindInPage::findBarClosesForAnotherPage_data()
{
    QTest::addColumn<bool>("chapter");
    QTest::addRow("another chapter opened") << true;
    QTest::addRow("a link followed") << false;
}

void tst_FindInPage::findBarClosesForAnotherPage()
{
    QFETCH(bool, chapter);
    if (!needsKeyboard())
        return;
    showChapter(1);
    search(QStringLiteral("глубина"));
    QTRY_COMPARE_WITH_TIMEOUT(count(), QStringLiteral("1 из 4"), Reader::EngineTimeout);
    if (chapter) {
        showChapter(2);
    } else {
        followLink();
        QTRY_COMPARE_WITH_TIMEOUT(view()->url(), m_site.url(pagePath(2)), Reader::EngineTimeout);
    }
    QVERIFY(!findBarShown());
    QCOMPARE(count(), QString());
    // The new page has the keyboard, all of the view, and no highlights.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), view()->focusProxy(), Reader::EngineTimeout);
    QCOMPARE(view()->height(), m_form->WebBrowser1->height());
}

TALMENO_TEST_MAIN(tst_FindInPage)
#include "tst_findinpage.moc"
