// The places of the textbook's search are loaded ahead by the rules of an
// entry: the place the pointer rests on or a button goes down on, the
// keyboard's selection staying on one. The page loaded ahead finds the term
// and scrolls to its first match; chosen, it comes in as it is (scrolled
// there, at the height it has above the find bar), the find bar showing the
// term, and the site is not asked again. Nothing is loaded ahead
// while the chapters are still being read.

#include "Unit2.h"
#include "pages.h"
#include "reader.h"
#include "testmain.h"
#include "testsite.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

using Reader::entry;
using Reader::pagePath;

// The term is in chapter 2 twice and in chapter 5 once, far down each page.
const QString Term = QStringLiteral("глубин");
constexpr int Tall = 3000; // px of page before the match

QByteArray chapter(int n)
{
    QByteArray text = "Текст главы " + QByteArray::number(n) + ".";
    if (n == 2)
        text += "</p><div style=\"height: " + QByteArray::number(Tall) + "px\"></div><p>Глубина у мыса. Глубина у берега.";
    else if (n == 5)
        text += "</p><div style=\"height: " + QByteArray::number(Tall) + "px\"></div><p>Малая глубина.";
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Глава " + QByteArray::number(n)
           + "</title></head><body><p>" + text + "</p>" + TestSite::PaintedScript + "</body></html>";
}

// How the reader shows the place it is about to choose, and then chooses it.
enum class Intent {
    PointerRests,   // the pointer rests on the place; a click
    ButtonDown,     // the button goes down on it; it comes up
    SelectionStays, // Down from the field selects the first place; Enter
    Typed,          // the term typed into the field: its first place; Enter
};

} // namespace

Q_DECLARE_METATYPE(Intent)

class tst_SearchAhead final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void placeLoadedAheadIsTheOneShown_data();
    void placeLoadedAheadIsTheOneShown();
    void placeGlancedAtHoldsStill();
    void nothingAheadWhileChaptersAreRead();

private:
    TBookSearch *search() const { return m_form->SearchBox1; }
    QLineEdit *field() const { return search()->findChild<QLineEdit *>(QStringLiteral("bookSearchField")); }
    QListWidget *places() const { return search()->findChild<QListWidget *>(QStringLiteral("bookSearchPlaces")); }
    QWebEngineView *view() const { return m_form->WebBrowser1->View(); }
    bool allRead() const { return search()->IsOpen() && !search()->IsReading(); }
    int requestsOf(int chapter) const { return int(m_site.requests().count(pagePath(chapter))); }
    bool askedAhead(int chapter) const;
    bool requestAhead(int at) const;
    QByteArray asked() const;
    QWebEnginePage *pageGiven(int chapter) const;
    int rowOf(int chapter) const;
    bool restOnPlace(int chapter);

    TestSite m_site;
    std::unique_ptr<TForm2> m_form;
};

void tst_SearchAhead::initTestCase()
{
    for (int n = 1; n <= 11; ++n)
        m_site.setPage(pagePath(n), chapter(n));
    QVERIFY(m_site.start());
}

void tst_SearchAhead::init()
{
    m_form = std::make_unique<TForm2>(m_site.baseUrl());
    QVERIFY(Reader::showActive(m_form.get()));
    QTRY_VERIFY_WITH_TIMEOUT(view(), Reader::EngineTimeout);
    // The pointer starts off the places: where a test before left it, a place
    // of this window's list may come to lie under it and tell a rest.
    QVERIFY(Reader::moveOff(*m_form));
    m_site.clearRequests();
}

void tst_SearchAhead::cleanup()
{
    m_form.reset();
}

// Whether the last request for chapter n's page said it was loaded ahead.
bool tst_SearchAhead::askedAhead(int chapter) const
{
    return requestAhead(int(m_site.requests().lastIndexOf(pagePath(chapter))));
}

// Whether the request at index said it was loaded ahead.
bool tst_SearchAhead::requestAhead(int at) const
{
    return at >= 0 && m_site.requestHeads().value(at).toLower().contains("\r\nsec-purpose: prefetch;prerender\r\n");
}

// The pages asked for, in order, those loaded ahead marked: for a failure's message.
QByteArray tst_SearchAhead::asked() const
{
    QStringList said = m_site.requests();
    for (int i = 0; i < said.size(); ++i) {
        if (requestAhead(i))
            said[i] += QStringLiteral(" (ahead)");
    }
    return said.join(QStringLiteral(", ")).toUtf8();
}

QWebEnginePage *tst_SearchAhead::pageGiven(int chapter) const
{
    const QUrl url = m_site.url(pagePath(chapter));
    const auto pages = m_form->WebBrowser1->findChildren<QWebEnginePage *>();
    for (QWebEnginePage *page : pages) {
        if (page != view()->page() && page->url() == url && QWebEngineView::forPage(page))
            return page;
    }
    return nullptr;
}

int tst_SearchAhead::rowOf(int chapter) const
{
    for (int row = 0; row < places()->count(); ++row) {
        if (places()->item(row)->text() == entry(*m_form, chapter)->text())
            return row;
    }
    return -1;
}

// Brings the pointer to rest on chapter n's place, from the field first.
bool tst_SearchAhead::restOnPlace(int chapter)
{
    const int row = rowOf(chapter);
    return row >= 0 && Reader::movePointer(field(), QPoint(4, 4))
           && Reader::movePointer(places()->viewport(), places()->visualItemRect(places()->item(row)).center());
}

void tst_SearchAhead::placeLoadedAheadIsTheOneShown_data()
{
    QTest::addColumn<Intent>("intent");
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("count"); // the find bar's, once chosen
    QTest::addRow("pointer rests") << Intent::PointerRests << 5 << QStringLiteral("1 из 1");
    QTest::addRow("button goes down") << Intent::ButtonDown << 5 << QStringLiteral("1 из 1");
    QTest::addRow("selection stays") << Intent::SelectionStays << 2 << QStringLiteral("1 из 2");
    QTest::addRow("typed: the first place") << Intent::Typed << 2 << QStringLiteral("1 из 2");
}

void tst_SearchAhead::placeLoadedAheadIsTheOneShown()
{
    QFETCH(Intent, intent);
    QFETCH(int, chapter);
    QFETCH(QString, count);
    if (intent == Intent::SelectionStays || intent == Intent::Typed) {
        if (const char *reason = Reader::keyboardSkipReason(m_form.get()))
            QSKIP(reason);
    }
    search()->Open(intent == Intent::Typed ? QString() : Term);
    if (intent == Intent::Typed)
        Reader::typeText(field(), Term);
    QTRY_VERIFY_WITH_TIMEOUT(allRead() && rowOf(chapter) >= 0, Reader::EngineTimeout);
    const int read = 1; // by the search, which has read every chapter
    const QRect place = places()->visualItemRect(places()->item(rowOf(chapter)));
    // A button QTest holds stops its later moves of the pointer: it comes up
    // however the row ends.
    bool held = false;
    const auto release = qScopeGuard([&] {
        if (held)
            QTest::mouseRelease(places()->viewport(), Qt::LeftButton, {}, place.center());
    });
    switch (intent) {
    case Intent::PointerRests:
        QVERIFY(restOnPlace(chapter));
        break;
    case Intent::ButtonDown:
        QTest::mousePress(places()->viewport(), Qt::LeftButton, {}, place.center());
        held = true;
        break;
    case Intent::SelectionStays:
        QTest::keyClick(field(), Qt::Key_Down);
        QCOMPARE(places()->currentRow(), rowOf(chapter));
        break;
    case Intent::Typed:
        break;
    }
    // Asked for once more, said to be ahead, and scrolled to its match out of sight.
    QTRY_COMPARE_WITH_TIMEOUT(requestsOf(chapter), read + 1, Reader::EngineTimeout);
    QVERIFY2(askedAhead(chapter), asked().constData());
    QPointer<QWebEnginePage> ahead;
    QTRY_VERIFY_WITH_TIMEOUT((ahead = pageGiven(chapter)) && !ahead->isLoading(), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(Reader::evaluate(ahead, QStringLiteral("scrollY")).toInt() > Tall / 2, Reader::EngineTimeout);
    const int scrolled = Reader::evaluate(ahead, QStringLiteral("scrollY")).toInt();
    const int height = Reader::evaluate(ahead, QStringLiteral("innerHeight")).toInt();
    QCOMPARE(m_form->TabControl1->TabIndex(), 0);

    switch (intent) {
    case Intent::PointerRests:
        QTest::mouseClick(places()->viewport(), Qt::LeftButton, {}, place.center());
        break;
    case Intent::ButtonDown:
        QTest::mouseRelease(places()->viewport(), Qt::LeftButton, {}, place.center());
        held = false;
        break;
    case Intent::SelectionStays:
        QTest::keyClick(places(), Qt::Key_Return);
        break;
    case Intent::Typed:
        QTest::keyClick(field(), Qt::Key_Return);
        break;
    }
    // That page comes in where it was, the find bar showing what it found;
    // the site is not asked again.
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    QCOMPARE(view()->page(), ahead.data());
    auto *bar = m_form->WebBrowser1->findChild<QLineEdit *>(QStringLiteral("findField"));
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->text(), Term);
    QCOMPARE(m_form->WebBrowser1->findChild<QLabel *>(QStringLiteral("findCount"))->text(), count);
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->TabControl1->IsSliding(), Reader::EngineTimeout);
    // Laid out ahead at the height it has above the find bar.
    QCOMPARE(Reader::evaluate(view()->page(), QStringLiteral("scrollY")).toInt(), scrolled);
    QCOMPARE(Reader::evaluate(view()->page(), QStringLiteral("innerHeight")).toInt(), height);
    QVERIFY2(requestsOf(chapter) == read + 1, asked().constData());
    // The next match is the find bar's next step.
    if (count == QStringLiteral("1 из 2")) {
        QTest::keyClick(bar, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(m_form->WebBrowser1->findChild<QLabel *>(QStringLiteral("findCount"))->text(),
                                  QStringLiteral("2 из 2"), Reader::EngineTimeout);
    }
}

void tst_SearchAhead::placeGlancedAtHoldsStill()
{
    // The pointer rests on a place and goes on to the field: the page loaded
    // ahead, found, holds still. Escape then closes the search; chosen from
    // its entry, the chapter is loaded anew, at its top.
    search()->Open(Term);
    QTRY_VERIFY_WITH_TIMEOUT(allRead() && rowOf(5) >= 0, Reader::EngineTimeout);
    QVERIFY(restOnPlace(5));
    QPointer<QWebEnginePage> ahead;
    QTRY_VERIFY_WITH_TIMEOUT((ahead = pageGiven(5)) && !ahead->isLoading(), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(Reader::evaluate(ahead, QStringLiteral("scrollY")).toInt() > Tall / 2, Reader::EngineTimeout);
    QVERIFY(Reader::movePointer(field(), QPoint(4, 4)));
    QTRY_COMPARE_WITH_TIMEOUT(ahead->lifecycleState(), QWebEnginePage::LifecycleState::Frozen, Reader::EngineTimeout);
    search()->Dismiss();
    TButton *button = entry(*m_form, 5);
    QVERIFY(Reader::movePointer(button, button->rect().center()));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, m_site.url(pagePath(5))), Reader::EngineTimeout);
    QVERIFY(view()->page() != ahead.data());
    QCOMPARE(Reader::evaluate(view()->page(), QStringLiteral("scrollY")).toInt(), 0);
}

void tst_SearchAhead::nothingAheadWhileChaptersAreRead()
{
    // Chapter 10 is read late. The pointer rests on a place before it comes:
    // the place is loaded ahead only once every chapter has been read.
    m_site.setFault(pagePath(10), TestSite::Fault::Slow);
    const auto served = qScopeGuard([this] { m_site.setPage(pagePath(10), chapter(10)); });
    search()->Open(Term);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(5) >= 0, Reader::EngineTimeout);
    QVERIFY(search()->IsReading());
    QVERIFY(restOnPlace(5));
    bool aheadWhileReading = false;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 aheadWhileReading = aheadWhileReading || (search()->IsReading() && askedAhead(5));
                                 return allRead();
                             }()),
                             Reader::EngineTimeout);
    QVERIFY(!aheadWhileReading);
    QTRY_VERIFY_WITH_TIMEOUT(askedAhead(5), Reader::EngineTimeout);
    QCOMPARE(requestsOf(5), 2);
}

TALMENO_TEST_MAIN(tst_SearchAhead)
#include "tst_searchahead.moc"
