// Opening chapters: the page requested from the site, the chapter view
// brought to the front, the entry taken out of the table of contents, the
// pages kept for Back out of reach, and Ctrl+Tab between the tabs. (The
// slide itself: tst_slide.)

#include "Unit2.h"
#include "pages.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

namespace {

using Reader::entry;
using Reader::pagePath;
using Reader::pressHeader;

} // namespace

class tst_Chapters final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void openingChapterFive();
    void everyChapterHasItsAddress_data();
    void everyChapterHasItsAddress();
    void assigningTheSameAddressNavigatesAgain();
    void chapterViewIsEmptyBeforeAnyChapter();
    void unreachablePagesStillSlideAndHide_data();
    void unreachablePagesStillSlideAndHide();
    void windowIsNotRecreatedForTheWebView();
    void openingAllElevenLeavesABlankTable();
    void followingALinkLeavesTheTableAlone();
    void chapterViewKeepsItsPage();
    void earlierChaptersRestAndEveryPageGoesWithTheWindow();
    void pagesOutOfSightStayOutOfReach();
    void ctrlTabStepsThroughTabs_data();
    void ctrlTabStepsThroughTabs();
    void ctrlTabFromInsideThePage();

private:
    void openChapter(int chapter);

    // A new site for each test, so that a late request of an earlier test's
    // page cannot show up in this test's log.
    std::unique_ptr<TestSite> m_site;
};

void tst_Chapters::init()
{
    QVERIFY((m_site = chapterSite()));
    // The tests wait for the engine where they need it: a chapter opens before it is up.
    openWindow(m_site->baseUrl(), Wait::WindowShown);
}

void tst_Chapters::cleanup()
{
    closeWindow();
}

void tst_Chapters::openChapter(int chapter)
{
    Reader::openChapter(*m_form, chapter);
}

void tst_Chapters::openingChapterFive()
{
    QSignalSpy tabChanged(m_form->TabControl1, &TTabControl::TabIndexChanged);
    openChapter(5);
    // The handler returns only after the slide: the chapter view is active and
    // the entry is gone by then.
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    QCOMPARE(tabChanged.count(), 1);
    QVERIFY(entry(*m_form, 5)->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requests().value(0), pagePath(5), Reader::EngineTimeout);
    QCOMPARE(m_form->WebBrowser1->URL(), m_site->url(pagePath(5)));

    pressHeader(*m_form, 0);
    QCOMPARE(m_form->TabControl1->TabIndex(), 0);
    QCOMPARE(Reader::column(*m_form), (QList<int>{1, 2, 3, 4, 6, 7, 8, 9, 10, 11}));
}

void tst_Chapters::everyChapterHasItsAddress_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<QString>("path");
    // Written out: the one place the tests state the page paths themselves
    // rather than asking the catalogue.
    const char *const paths[] = {"/Talm1.html", "/Talm2.html", "/Talm3.html", "/Talm4.html",
                                 "/Talm5.html", "/Talm6.html", "/Talm7.html", "/Talm8.html",
                                 "/Talm9.html", "/Talm10.html", "/Talm11.html"};
    static_assert(std::size(paths) == Catalogue::ChapterCount);
    for (int n = 1; n <= Catalogue::ChapterCount; ++n)
        QTest::addRow("%d", n) << n << QString::fromLatin1(paths[n - 1]);
}

void tst_Chapters::everyChapterHasItsAddress()
{
    QFETCH(int, chapter);
    QFETCH(QString, path);
    // Through the button's binding to its handler.
    entry(*m_form, chapter)->click();
    QCOMPARE(m_form->WebBrowser1->URL().toString(), m_site->baseUrl().toString() + path);
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requests().value(0), path, Reader::EngineTimeout);
    QCOMPARE(Catalogue::pagePath(chapter), path);
    QCOMPARE(Catalogue::chapterUrl(QUrl(QStringLiteral("http://textbook.example")), chapter),
             QUrl(QStringLiteral("http://textbook.example") + path));
    // Only that entry is gone.
    for (int n = 1; n <= Catalogue::ChapterCount; ++n)
        QCOMPARE(entry(*m_form, n)->isHidden(), n == chapter);
}

void tst_Chapters::assigningTheSameAddressNavigatesAgain()
{
    const QUrl page = m_site->url(pagePath(2));
    m_form->WebBrowser1->setURL(page);
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requests().count(pagePath(2)), 1, Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(Reader::shownUrl(*m_form), page, Reader::EngineTimeout);
    m_form->WebBrowser1->setURL(page);
    QTRY_COMPARE_WITH_TIMEOUT(m_site->requests().count(pagePath(2)), 2, Reader::EngineTimeout);
}

void tst_Chapters::chapterViewIsEmptyBeforeAnyChapter()
{
    pressHeader(*m_form, 1);
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    QVERIFY(m_form->WebBrowser1->isVisible());
    QVERIFY(m_form->WebBrowser1->URL().isEmpty());
    // The engine is started once the window is up, but loads nothing.
    QTRY_VERIFY_WITH_TIMEOUT(m_form->WebBrowser1->View(), Reader::EngineTimeout);
    // One blank colour over the whole view, and nothing asked of the site.
    QVERIFY(Reader::isBlank(m_form->TabItem2->grab().toImage(), Reader::blankPage()));
    QVERIFY2(m_site->requests().isEmpty(), qPrintable(m_site->requests().join(u' ')));
}

void tst_Chapters::unreachablePagesStillSlideAndHide_data()
{
    QTest::addColumn<bool>("siteGone");
    QTest::addRow("page not found") << false;
    QTest::addRow("site gone") << true;
}

void tst_Chapters::unreachablePagesStillSlideAndHide()
{
    QFETCH(bool, siteGone);
    TestSite other;
    QVERIFY(other.start()); // serves no pages at all: every chapter is a 404
    const QUrl base = other.baseUrl();
    if (siteGone)
        other.stop();
    openWindow(base, Wait::WindowShown);
    m_form->WebBrowser1->Prepare();
    QSignalSpy loaded(m_form->WebBrowser1->View(), &QWebEngineView::loadFinished);

    entry(*m_form, 4)->click();
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    QVERIFY(entry(*m_form, 4)->isHidden());
    if (!siteGone)
        QTRY_COMPARE_WITH_TIMEOUT(other.requests().value(0), pagePath(4), Reader::EngineTimeout);
    // The engine shows its own page for the failure; the window stays usable.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Reader::EngineTimeout);
    pressHeader(*m_form, 0);
    QCOMPARE(m_form->TabControl1->TabIndex(), 0);
}

void tst_Chapters::windowIsNotRecreatedForTheWebView()
{
    const WId before = m_form->winId();
    QWindow *const handle = m_form->windowHandle();
    m_form->WebBrowser1->Prepare();
    QSignalSpy loaded(m_form->WebBrowser1->View(), &QWebEngineView::loadFinished);
    openChapter(1);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Reader::EngineTimeout);
    QCOMPARE(m_form->windowHandle(), handle);
    // Only X11 gives each window a native id of its own (Qt's Wayland client
    // has none to give); the same QWindow above is what holds there.
    if (QGuiApplication::platformName() != u"xcb")
        QSKIP("native window ids only mean something on X11");
    QCOMPARE(m_form->winId(), before);
}

void tst_Chapters::openingAllElevenLeavesABlankTable()
{
    for (int n = 1; n <= Catalogue::ChapterCount; ++n) {
        pressHeader(*m_form, 0);
        QCOMPARE(m_form->TabControl1->TabIndex(), 0);
        // The top entry is always the next chapter not yet opened.
        QCOMPARE(Reader::column(*m_form).value(0), n);
        openChapter(n);
        QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(Reader::shownUrl(*m_form), m_site->url(pagePath(11)), Reader::EngineTimeout);
    pressHeader(*m_form, 0);
    QCOMPARE(m_form->TabControl1->TabIndex(), 0);
    QVERIFY(Reader::column(*m_form).isEmpty());
    QVERIFY(Reader::isBlank(m_form->TabItem1->grab().toImage(), m_form->TabItem1->palette().color(QPalette::Window)));
    pressHeader(*m_form, 1);
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
}

void tst_Chapters::followingALinkLeavesTheTableAlone()
{
    m_form->WebBrowser1->Prepare();
    QWebEngineView *view = m_form->WebBrowser1->View();
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    openChapter(3);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Reader::EngineTimeout);
    view->page()->runJavaScript(QStringLiteral("document.getElementById('next').click()"));
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), m_site->url(pagePath(4)), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_site->requests().contains(pagePath(4)), Reader::EngineTimeout);
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    pressHeader(*m_form, 0);
    QCOMPARE(Reader::column(*m_form), (QList<int>{1, 2, 4, 5, 6, 7, 8, 9, 10, 11}));
}

void tst_Chapters::chapterViewKeepsItsPage()
{
    m_form->WebBrowser1->Prepare();
    QWebEngineView *view = m_form->WebBrowser1->View();
    // From before the click: the page's own load ends at a time of its
    // choosing, and must not be taken for a second one.
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    openChapter(9);
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, Reader::EngineTimeout);
    QCOMPARE(view->url(), m_site->url(pagePath(9)));
    const int requests = int(m_site->requests().size());
    pressHeader(*m_form, 0);
    pressHeader(*m_form, 1);
    pressHeader(*m_form, 0);
    pressHeader(*m_form, 1);
    QCOMPARE(view->url(), m_site->url(pagePath(9)));
    QCOMPARE(m_site->requests().size(), requests);
    // Once the switches have been handled, still the one load.
    bool answered = false;
    view->page()->runJavaScript(QStringLiteral("1"), [&answered](const QVariant &) { answered = true; });
    QTRY_VERIFY_WITH_TIMEOUT(answered, Reader::EngineTimeout);
    QCOMPARE(loaded.count(), 1);
}

void tst_Chapters::earlierChaptersRestAndEveryPageGoesWithTheWindow()
{
    // Each chapter gets a page of its own, kept for Back: the chapter just
    // before the one in sight keeps its renderer, frozen; pages further back
    // are discarded (no renderer) until the reader steps back to them. Every
    // page left is deleted with the window, each once and before the profile
    // it was made with (the engine warns of a profile released under a live page).
    QTest::failOnWarning(QRegularExpression(QStringLiteral("still not deleted")));
    using State = QWebEnginePage::LifecycleState;
    openChapter(1);
    QWebEngineView *view = m_form->WebBrowser1->View();
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), m_site->url(pagePath(1)), Reader::EngineTimeout);
    const QPointer<QWebEnginePage> first = view->page();
    pressHeader(*m_form, 0);
    openChapter(2);
    QVERIFY(view->page() != first);
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), m_site->url(pagePath(2)), Reader::EngineTimeout);
    const QPointer<QWebEnginePage> second = view->page();
    QVERIFY(first);
    QCOMPARE(first->lifecycleState(), State::Frozen);
    QVERIFY(first->renderProcessPid() > 0);

    // The window goes while the page made ready for the next chapter may be starting.
    pressHeader(*m_form, 0);
    openChapter(3);
    QVERIFY(view->page());
    QCOMPARE(second->lifecycleState(), State::Frozen);
    QCOMPARE(first->lifecycleState(), State::Discarded);
    QTRY_COMPARE_WITH_TIMEOUT(first->renderProcessPid(), 0, Reader::EngineTimeout);
    const auto pages = m_form->findChildren<QWebEnginePage *>();
    const QList<QPointer<QWebEnginePage>> alive(pages.cbegin(), pages.cend());
    QVERIFY(alive.size() >= 3);
    m_form.reset();
    for (const QPointer<QWebEnginePage> &page : alive)
        QVERIFY(!page);
}

void tst_Chapters::pagesOutOfSightStayOutOfReach()
{
    // Besides the page shown, the window holds the page made ready for the
    // next chapter and those of the chapters before, for Back. Those are pages
    // of the view's own profile, which keeps nothing on disk (a web view left
    // without a page makes one with the engine's default profile), and the
    // keyboard focus cannot be moved into them.
    openChapter(1);
    QWebEngineView *view = m_form->WebBrowser1->View();
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), m_site->url(pagePath(1)), Reader::EngineTimeout);
    const QWebEngineProfile *profile = view->page()->profile();
    QVERIFY(profile->isOffTheRecord());
    const auto pagesAreTheViews = [this, profile] {
        const auto pages = m_form->findChildren<QWebEnginePage *>();
        return std::all_of(pages.cbegin(), pages.cend(),
                           [profile](const QWebEnginePage *page) { return page->profile() == profile; });
    };
    const QPointer<QWebEnginePage> first = view->page();
    // Chapter 2 comes once the page for it has been made ready.
    QTRY_COMPARE_WITH_TIMEOUT(m_form->findChildren<QWebEnginePage *>().size(), 2, Reader::EngineTimeout);
    pressHeader(*m_form, 0);
    openChapter(2);
    QVERIFY(pagesAreTheViews());
    // That page, now shown, takes the keyboard focus as any chapter's does
    // (in a window that has the keyboard).
    if (!Reader::keyboardSkipReason(m_form.get()))
        QVERIFY(view->isAncestorOf(QApplication::focusWidget()));
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), m_site->url(pagePath(2)), Reader::EngineTimeout);
    // Out of sight, frozen, once the page for the next chapter has been made.
    QTRY_COMPARE_WITH_TIMEOUT(m_form->findChildren<QWebEnginePage *>().size(), 3, Reader::EngineTimeout);
    QCOMPARE(first->lifecycleState(), QWebEnginePage::LifecycleState::Frozen);
    QVERIFY(pagesAreTheViews());

    // What Tab and Shift+Tab can reach: nothing in another view than the
    // one shown.
    int reachable = 0;
    for (QWidget *w = m_form->nextInFocusChain(); w != m_form.get(); w = w->nextInFocusChain()) {
        if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        ++reachable;
        for (QWidget *up = w; up; up = up->parentWidget()) {
            if (auto *inside = qobject_cast<QWebEngineView *>(up))
                QCOMPARE(inside, view);
        }
    }
    QVERIFY(reachable > 0);
}

void tst_Chapters::ctrlTabStepsThroughTabs_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("back");
    QTest::addColumn<int>("to");
    QTest::addRow("Ctrl+Tab 0 -> 1") << 0 << false << 1;
    QTest::addRow("Ctrl+Tab 1 -> 0 wraps") << 1 << false << 0;
    QTest::addRow("Ctrl+Shift+Tab 1 -> 0") << 1 << true << 0;
    QTest::addRow("Ctrl+Shift+Tab 0 -> 1 wraps") << 0 << true << 1;
}

void tst_Chapters::ctrlTabStepsThroughTabs()
{
    QFETCH(int, from);
    QFETCH(bool, back);
    QFETCH(int, to);
    if (const char *reason = Reader::keyboardSkipReason(m_form.get()))
        QSKIP(reason);
    m_form->TabControl1->setTabIndex(from);
    // The focus on an entry (table of contents) or on the tab itself (empty view).
    QWidget *focus = from == 0 ? static_cast<QWidget *>(entry(*m_form, 1)) : m_form->TabItem2;
    focus->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(focus->hasFocus(), Reader::EngineTimeout);
    if (back)
        QTest::keyClick(focus, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    else
        QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(m_form->TabControl1->TabIndex(), to);
    QCOMPARE(m_form->TabControl1->ActiveTab()->isVisible(), true);
}

void tst_Chapters::ctrlTabFromInsideThePage()
{
    if (const char *reason = Reader::keyboardSkipReason(m_form.get()))
        QSKIP(reason);
    openChapter(1);
    QWebEngineView *view = m_form->WebBrowser1->View();
    QTRY_VERIFY_WITH_TIMEOUT(view->url() == m_site->url(pagePath(1)) && !view->page()->isLoading(), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(view->focusProxy() && view->focusProxy()->hasFocus(), Reader::EngineTimeout);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(m_form->TabControl1->TabIndex(), 0, Reader::EngineTimeout);
}

TALMENO_TEST_MAIN(tst_Chapters)
#include "tst_chapters.moc"
