/*
 * Opens the reader's window on a site, drives it as a user would and reads back what its web pages
 * hold. openWindow() fills m_form, which the other steps dereference, so it has to run before
 * them; closeWindow() ends the test and empties it again. A chapter goes from choose(), which
 * clicks and waits out the slide, to showing(), which showChapter() polls; js() and followLink()
 * then act on the page in sight.
 */
#include "readerfixture.h"

#include "pages.h"
#include "reader.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

std::unique_ptr<TestSite> ReaderFixture::chapterSite()
{
    auto site = std::make_unique<TestSite>();
    site->addChapters();
    return site->start() ? std::move(site) : nullptr;
}

void ReaderFixture::openWindow(const QUrl &site, Wait wait, Strays strays)
{
    m_form = std::make_unique<TForm2>(site);
    // The watch starts before the window is shown, so the time of showing is covered too.
    if (strays == Strays::Fail)
        m_strays = std::make_unique<StrayWindowWatch>(m_form.get());
    QVERIFY(Reader::showActive(m_form.get()));
    if (wait == Wait::EngineUp)
        QTRY_VERIFY_WITH_TIMEOUT(view(), Reader::EngineTimeout);
}

void ReaderFixture::closeWindow()
{
    // A failed check returns from expectNoStrayWindows() only, so the two resets below still run.
    // The watch was made on the form's pointer and goes before the form.
    expectNoStrayWindows();
    m_strays.reset();
    m_form.reset();
}

void ReaderFixture::expectNoStrayWindows()
{
    if (m_strays)
        QVERIFY2(m_strays->seen().isEmpty(), qPrintable(m_strays->seen().join(u", ")));
}

QWebEngineView *ReaderFixture::view() const
{
    return m_form->WebBrowser1->View();
}

QUrl ReaderFixture::chapterUrl(int chapter) const
{
    return Catalogue::chapterUrl(m_form->site(), chapter);
}

void ReaderFixture::choose(int chapter)
{
    if (m_form->TabControl1->TabIndex() != 0)
        Reader::pressHeader(*m_form, 0);
    Reader::entry(*m_form, chapter)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_form->TabControl1->IsSliding(), Reader::EngineTimeout);
}

bool ReaderFixture::showing(int chapter) const
{
    if (!Reader::shows(*m_form, chapterUrl(chapter)))
        return false;
    // A reason means the window has no keyboard, and then the focus is not asked for.
    return Reader::keyboardSkipReason(m_form.get()) || (view()->focusProxy() && view()->focusProxy()->hasFocus());
}

void ReaderFixture::showChapter(int chapter)
{
    choose(chapter);
    QTRY_VERIFY_WITH_TIMEOUT(showing(chapter), Reader::EngineTimeout);
}

QWebEnginePage *ReaderFixture::pageGiven(int chapter) const
{
    const QUrl url = chapterUrl(chapter);
    const auto pages = m_form->WebBrowser1->findChildren<QWebEnginePage *>();
    for (QWebEnginePage *page : pages) {
        // Either address counts: a page on its way may have only the requested one, a page led
        // there by a link only the current one.
        if (page->requestedUrl() == url || page->url() == url)
            return page;
    }
    return nullptr;
}

QWebEnginePage *ReaderFixture::loadedAhead(int chapter) const
{
    QWebEnginePage *page = pageGiven(chapter);
    // pageGiven() also accepts a page that was merely asked for the address, hence the second look
    // at url().
    return page && page->url() == chapterUrl(chapter) && !page->isLoading() ? page : nullptr;
}

QString ReaderFixture::pagesNow() const
{
    QStringList pages;
    const auto found = m_form->WebBrowser1->findChildren<QWebEnginePage *>();
    for (const QWebEnginePage *page : found) {
        pages.append(QStringLiteral("%1 at %2%3%4")
                         .arg(page->requestedUrl().path(), page->url().path(),
                              page->isLoading() ? QStringLiteral(", loading") : QString(),
                              view() && page == view()->page() ? QStringLiteral(", in sight") : QString()));
    }
    return pages.join(QStringLiteral("; "));
}

bool ReaderFixture::needsKeyboard()
{
    if (const char *reason = Reader::keyboardSkipReason(m_form.get())) {
        // QSKIP ends in a plain return, which a function returning bool cannot have, so qSkip() is
        // called directly.
        QTest::qSkip(reason, __FILE__, __LINE__);
        return false;
    }
    return true;
}

void ReaderFixture::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

QVariant ReaderFixture::js(const QString &script) const
{
    return Reader::evaluate(view()->page(), script);
}

void ReaderFixture::followLink()
{
    const QVariantList centre = js(QStringLiteral("var r = document.getElementById('next').getBoundingClientRect();"
                                                  "[r.left + r.width / 2, r.top + r.height / 2]"))
                                    .toList();
    // The script's point is in CSS pixels: at zoom 1.5 a centre of (40, 100) is clicked at (60,
    // 150).
    QCOMPARE(centre.size(), 2);
    // From CSS pixels to the widget's.
    const QPoint at = (QPointF(centre.at(0).toDouble(), centre.at(1).toDouble()) * view()->page()->zoomFactor()).toPoint();
    QTest::mouseClick(view()->focusProxy(), Qt::LeftButton, {}, at);
}
