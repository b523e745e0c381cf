// Find in the whole textbook: the term as typed, found in every chapter's
// text (read once, out of sight, two pages at a time, as ordinary requests),
// the places listed, one opened at its match; Escape gives the table of
// contents back as it was, and nothing is written.
//
// The test runs in a fresh, empty home directory (see main() below).

#include "Unit2.h"
#include "freshhome.h"
#include "pages.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

namespace {

using Reader::entry;
using Reader::pagePath;

// The chapters' texts. Chapter 11 is not served (the connection is reset).
const QStringList Texts = {
    QStringLiteral("Глубина измеряется лотом. Малая глубина у берега."),
    QStringLiteral("Поправка за осадку судна. Вторая поправка — за уровень воды."),
    QStringLiteral("Глубина фарватера."),
    QStringLiteral("Ёлка на берегу. Ещё одна ёлка."),
    QStringLiteral("Берег и мыс."),
    QStringLiteral("Текст шестой главы."),
    QStringLiteral("Текст седьмой главы."),
    QStringLiteral("Текст восьмой главы."),
    QStringLiteral("Текст девятой главы."),
    QStringLiteral("Текст десятой главы."),
    QStringLiteral("Недоступная глава."),
};
constexpr int Unserved = 11;

QByteArray chapter(int n)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Глава " + QByteArray::number(n)
           + "</title></head><body><p>" + Texts.at(n - 1).toUtf8() + "</p><p>" + TestSite::Marker + "</p>"
           + TestSite::PaintedScript + "</body></html>";
}

} // namespace

class tst_BookSearch final : public ReaderFixture
{
    Q_OBJECT

public:
    explicit tst_BookSearch(const FreshHome &home)
        : m_home(home)
    {
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void placesOfATerm_data();
    void placesOfATerm();
    void enterOpensTheFirstPlace_data();
    void enterOpensTheFirstPlace();
    void eachChapterIsAskedForOnce();
    void keyboardAndScreenReader();
    void escapeGivesTheTableBack();
    void listFollowsTheReadingOutOfSight();
    void textFollowsTheZoom_data();
    void textFollowsTheZoom();

private:
    TBookSearch *search() const { return m_form->SearchBox1; }
    QLineEdit *field() const { return search()->findChild<QLineEdit *>(QStringLiteral("bookSearchField")); }
    QListWidget *places() const { return search()->findChild<QListWidget *>(QStringLiteral("bookSearchPlaces")); }
    QString said() const;
    // Every chapter has been read, or found unreadable.
    bool allRead() const { return search()->IsOpen() && !search()->IsReading(); }

    const FreshHome &m_home;
    TestSite m_site;
};

QString tst_BookSearch::said() const
{
    const auto *count = search()->findChild<QLabel *>(QStringLiteral("bookSearchCount"));
    return count ? count->text() : QString();
}

void tst_BookSearch::initTestCase()
{
    for (int n = 1; n <= 11; ++n)
        m_site.setPage(pagePath(n), chapter(n));
    m_site.setFault(pagePath(Unserved), TestSite::Fault::Reset);
    QVERIFY(m_site.start());
}

void tst_BookSearch::init()
{
    openWindow(m_site.baseUrl());
    m_site.clearRequests();
}

void tst_BookSearch::cleanup()
{
    closeWindow();
}

void tst_BookSearch::placesOfATerm_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QList<int>>("chapters"); // where it is found, in order
    QTest::addColumn<QStringList>("counts");
    QTest::addRow("in one chapter") << QStringLiteral("поправк") << QList<int>{2} << QStringList{QStringLiteral("2 совпадения")};
    QTest::addRow("in several") << QStringLiteral("глубин") << QList<int>{1, 3}
                                << QStringList{QStringLiteral("2 совпадения"), QStringLiteral("1 совпадение")};
    QTest::addRow("in none") << QStringLiteral("сонар") << QList<int>{} << QStringList{};
    QTest::addRow("in upper case") << QStringLiteral("ГЛУБИН") << QList<int>{1, 3}
                                   << QStringList{QStringLiteral("2 совпадения"), QStringLiteral("1 совпадение")};
    QTest::addRow("ё typed as е") << QStringLiteral("елка") << QList<int>{4} << QStringList{QStringLiteral("2 совпадения")};
    QTest::addRow("е typed as ё") << QStringLiteral("берёг") << QList<int>{1, 4, 5}
                                  << QStringList{QStringLiteral("1 совпадение"), QStringLiteral("1 совпадение"),
                                                 QStringLiteral("1 совпадение")};
    QTest::addRow("in the chapter not served") << QStringLiteral("недоступн") << QList<int>{} << QStringList{};
}

void tst_BookSearch::placesOfATerm()
{
    QFETCH(QString, term);
    QFETCH(QList<int>, chapters);
    QFETCH(QStringList, counts);
    search()->Open(term);
    QTRY_VERIFY_WITH_TIMEOUT(allRead(), Reader::EngineTimeout);
    // Each chapter with the term once, with its caption, count and an
    // extract; then a line for the chapter that could not be read.
    QList<int> found;
    QStringList foundCounts;
    QStringList failed;
    for (int row = 0; row < places()->count(); ++row) {
        const QListWidgetItem *item = places()->item(row);
        const QString name = item->data(Qt::AccessibleTextRole).toString();
        if (!(item->flags() & Qt::ItemIsEnabled)) {
            failed.append(item->text());
            continue;
        }
        for (int n = 1; n <= 11; ++n) {
            if (item->text() == entry(*m_form, n)->text())
                found.append(n);
        }
        QVERIFY2(name.startsWith(item->text() + QStringLiteral(", ")), qPrintable(name));
        foundCounts.append(name.section(QStringLiteral(", "), 1).section(u':', 0, 0));
    }
    QCOMPARE(found, chapters);
    QCOMPARE(foundCounts, counts);
    QCOMPARE(failed, QStringList{QStringLiteral("«%1»: страница не прочитана").arg(entry(*m_form, Unserved)->text())});
    QCOMPARE(said(), chapters.isEmpty() ? QStringLiteral("Не найдено") : QString::number(chapters.size()) + u' '
                                                                              + (chapters.size() == 1 ? QStringLiteral("глава")
                                                                                                      : QStringLiteral("главы")));
}

void tst_BookSearch::enterOpensTheFirstPlace_data()
{
    QTest::addColumn<bool>("openedBefore");
    QTest::addRow("a chapter not opened yet") << false;
    QTest::addRow("a chapter opened before, its entry hidden") << true;
}

void tst_BookSearch::enterOpensTheFirstPlace()
{
    QFETCH(bool, openedBefore);
    if (const char *reason = Reader::keyboardSkipReason(m_form.get()))
        QSKIP(reason);
    if (openedBefore) {
        entry(*m_form, 2)->click();
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site.url(pagePath(2))), Reader::EngineTimeout);
        entry(*m_form, 5)->click(); // and another after it
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site.url(pagePath(5))), Reader::EngineTimeout);
        Reader::pressHeader(*m_form, 0);
    }
    search()->Open(QStringLiteral("поправк"));
    QTRY_COMPARE_WITH_TIMEOUT(places()->count() > 0 && places()->item(0)->text() == entry(*m_form, 2)->text(), true,
                              Reader::EngineTimeout);
    QTest::keyClick(field(), Qt::Key_Return);
    // Opened as its entry opens it: the slide, the entry hidden.
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    QVERIFY(entry(*m_form, 2)->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site.url(pagePath(2))), Reader::EngineTimeout);
    // The chapter view's find bar holds the term, its first match highlighted.
    QLineEdit *find = m_form->WebBrowser1->findChild<QLineEdit *>(QStringLiteral("findField"));
    QTRY_VERIFY_WITH_TIMEOUT(find && find->isVisible(), Reader::EngineTimeout);
    QCOMPARE(find->text(), QStringLiteral("поправк"));
    const auto *count = m_form->WebBrowser1->findChild<QLabel *>(QStringLiteral("findCount"));
    QTRY_COMPARE_WITH_TIMEOUT(count->text(), QStringLiteral("1 из 2"), Reader::EngineTimeout);
}

void tst_BookSearch::eachChapterIsAskedForOnce()
{
    // Chapter 3 is open before the search; two searches follow.
    entry(*m_form, 3)->click();
    QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site.url(pagePath(3))), Reader::EngineTimeout);
    Reader::pressHeader(*m_form, 0);
    // The pages read for text, out of sight: never more than two at once.
    int mostRead = 0;
    QTimer sample;
    connect(&sample, &QTimer::timeout, this, [this, &mostRead] {
        int reading = 0;
        const auto pages = m_form->WebBrowser1->findChildren<QWebEnginePage *>();
        for (const QWebEnginePage *page : pages) {
            if (page != view()->page() && !QWebEngineView::forPage(page) && page->requestedUrl().isValid())
                ++reading;
        }
        mostRead = qMax(mostRead, reading);
    });
    sample.start(5);
    search()->Open(QStringLiteral("глубин"));
    QTRY_VERIFY_WITH_TIMEOUT(allRead(), Reader::EngineTimeout);
    search()->Dismiss();
    search()->Open(QStringLiteral("берег"));
    QVERIFY(allRead());
    QCOMPARE(places()->count(), 3 + 1); // three places and the chapter not served
    sample.stop();
    QVERIFY2(mostRead <= 2, qPrintable(QString::number(mostRead)));
    // Every chapter asked for once, chapter 3 only when it was opened; none
    // of it said to be loaded ahead.
    for (int n = 1; n <= 11; ++n)
        QCOMPARE(m_site.requests().count(pagePath(n)), 1);
    const auto heads = m_site.requestHeads();
    for (const QByteArray &head : heads)
        QVERIFY2(!head.toLower().contains("sec-purpose"), head.constData());
}

void tst_BookSearch::keyboardAndScreenReader()
{
    if (const char *reason = Reader::keyboardSkipReason(m_form.get()))
        QSKIP(reason);
    TButton *first = entry(*m_form, 1);
    first->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(first->hasFocus());
    QTest::keyClick(first, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(search()->IsOpen() && field()->hasFocus(), Reader::EngineTimeout);
    QCOMPARE(field()->accessibleName(), QStringLiteral("Найти в учебнике"));
    Reader::typeText(field(), QStringLiteral("глубин"));
    QTRY_VERIFY_WITH_TIMEOUT(allRead() && places()->count() == 3, Reader::EngineTimeout);
    QCOMPARE(field()->accessibleDescription(), QStringLiteral("2 главы"));
    // Down into the list, onto the first place; Tab back to the field and on
    // to the list again, never to the entries under the search.
    QTest::keyClick(field(), Qt::Key_Down);
    QVERIFY(places()->hasFocus());
    QCOMPARE(places()->currentRow(), 0);
    QTest::keyClick(places(), Qt::Key_Tab);
    QVERIFY(field()->hasFocus());
    QTest::keyClick(field(), Qt::Key_Tab);
    QVERIFY(places()->hasFocus());
    // Each place, to a screen reader: a list item named by its chapter's
    // caption, its count and its extract.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(places());
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::List);
    QAccessibleInterface *item = list->child(0);
    QVERIFY(item);
    QCOMPARE(item->role(), QAccessible::ListItem);
    const QString name = item->text(QAccessible::Name);
    QVERIFY2(name.startsWith(QStringLiteral("%1, 2 совпадения: Глубина измеряется лотом. Малая глубина")
                                 .arg(first->text())),
             qPrintable(name));
    // The second place (chapter 3), by Down and Enter.
    QTest::keyClick(places(), Qt::Key_Down);
    QTest::keyClick(places(), Qt::Key_Return);
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site.url(pagePath(3))), Reader::EngineTimeout);
}

void tst_BookSearch::escapeGivesTheTableBack()
{
    if (const char *reason = Reader::keyboardSkipReason(m_form.get()))
        QSKIP(reason);
    TButton *fourth = entry(*m_form, 4);
    fourth->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(fourth->hasFocus());
    QList<QRect> before;
    for (int n = 1; n <= 11; ++n)
        before.append(entry(*m_form, n)->isVisible() ? entry(*m_form, n)->geometry() : QRect());
    QTest::keyClick(fourth, Qt::Key_F3);
    QTRY_VERIFY_WITH_TIMEOUT(search()->IsOpen() && field()->hasFocus(), Reader::EngineTimeout);
    Reader::typeText(field(), QStringLiteral("глубин"));
    QTRY_VERIFY_WITH_TIMEOUT(allRead(), Reader::EngineTimeout);
    QTest::keyClick(field(), Qt::Key_Escape);
    QVERIFY(!search()->isVisible());
    QVERIFY(fourth->hasFocus());
    for (int n = 1; n <= 11; ++n)
        QCOMPARE(entry(*m_form, n)->isVisible() ? entry(*m_form, n)->geometry() : QRect(), before.at(n - 1));
    QCOMPARE(m_form->TabControl1->TabIndex(), 0);
    m_form.reset();
    const QStringList written = m_home.written();
    QVERIFY2(written.isEmpty(), qPrintable(written.join(u", ")));
}

void tst_BookSearch::listFollowsTheReadingOutOfSight()
{
    // Chapter 10 is read late; a place is chosen before it comes.
    m_site.setFault(pagePath(10), TestSite::Fault::Slow);
    const auto served = qScopeGuard([this] { m_site.setPage(pagePath(10), chapter(10)); });
    QSignalSpy read(m_form->WebBrowser1, &TWebBrowser::TextRead);
    search()->Open(QStringLiteral("глубин"));
    QTRY_COMPARE_WITH_TIMEOUT(places()->count() >= 2 && places()->item(1)->text() == entry(*m_form, 3)->text(), true,
                              Reader::EngineTimeout);
    QVERIFY(!allRead());
    QTest::keyClick(field(), Qt::Key_Return);
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    const auto readAll = [&read, this] {
        for (int n = 1; n <= 11; ++n) {
            const QUrl url = m_site.url(pagePath(n));
            if (std::none_of(read.cbegin(), read.cend(), [&url](const QList<QVariant> &r) { return r.at(0) == url; }))
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(readAll(), Reader::EngineTimeout);
    // Back on the contents, the list is complete at once.
    Reader::pressHeader(*m_form, 0);
    QCOMPARE(said(), QStringLiteral("2 главы"));
    QCOMPARE(places()->count(), 2 + 1); // and the chapter not served
}

void tst_BookSearch::textFollowsTheZoom_data()
{
    QTest::addColumn<bool>("inPixels"); // the desktop's font is sized in pixels, not points
    QTest::addRow("points") << false;
    QTest::addRow("pixels") << true;
}

void tst_BookSearch::textFollowsTheZoom()
{
    QFETCH(bool, inPixels);
    const QFont desktop = QApplication::font();
    const auto restored = qScopeGuard([&desktop] { QApplication::setFont(desktop); });
    if (inPixels) {
        QFont font = desktop;
        font.setPixelSize(16);
        QApplication::setFont(font);
    }
    // Zoomed to 125 % in the chapter view (Ctrl+wheel, two notches).
    entry(*m_form, 1)->click();
    QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site.url(pagePath(1))), Reader::EngineTimeout);
    QWidget *page = view()->focusProxy();
    const QPoint at = page->rect().center();
    QWheelEvent wheel(at, page->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(page, &wheel);
    Reader::pressHeader(*m_form, 0);
    search()->Open(QStringLiteral("глубин"));
    if (inPixels)
        QCOMPARE(field()->font().pixelSize(), 20);
    else
        QCOMPARE(field()->font().pointSizeF(), QApplication::font(search()).pointSizeF() * 1.25);
    QCOMPARE(places()->font(), field()->font());
}

int main(int argc, char *argv[])
{
    const FreshHome home;
    if (!home.isValid())
        return 1;
    Reader::TestApplication application(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    tst_BookSearch test(home);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_booksearch.moc"
