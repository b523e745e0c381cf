// A chapter chosen the moment the window is there, while the web engine is
// starting. The engine starts once a process, so this is a program of its own
// with this one test.

#include "Unit2.h"
#include "reader.h"
#include "readerfixture.h"
#include "testmain.h"
#include "testsite.h"

#include <QEvent>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <memory>

namespace {

// Clicks chapter n's entry on the event loop's turn after the window's first
// paint, the first moment a reader could, and notes whether the engine was
// up then. (The engine starts on a turn after that paint too, queued after
// this click: of two watches of the paint, the one put in last sees it first.)
class ClickAtFirstPaint final : public QObject
{
public:
    ClickAtFirstPaint(TForm2 *form, int chapter)
        : m_form(form)
        , m_chapter(chapter)
    {
        form->installEventFilter(this);
    }

    bool clicked() const { return m_clicked; }
    bool engineWasUp() const { return m_engineWasUp; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                m_engineWasUp = m_form->WebBrowser1->View();
                Reader::openChapter(*m_form, m_chapter);
                m_clicked = true;
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TForm2 *m_form;
    int m_chapter;
    bool m_clicked = false;
    bool m_engineWasUp = false;
};

} // namespace

class tst_EngineStart final : public ReaderFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void chapterChosenBeforeTheEngineIsUp();

private:
    std::unique_ptr<TestSite> m_site;
};

void tst_EngineStart::init()
{
    QVERIFY((m_site = chapterSite()));
}

void tst_EngineStart::cleanup()
{
    closeWindow();
}

void tst_EngineStart::chapterChosenBeforeTheEngineIsUp()
{
    // The slide comes at once, and the chapter, once the engine is up, with
    // the keyboard focus in it as for any chapter. The window is made here,
    // not by openWindow(): the click comes as it is first painted, and the
    // window is asked to be active before, so that it has the keyboard by
    // the time the chapter's page is made.
    m_form = std::make_unique<TForm2>(m_site->baseUrl());
    const ClickAtFirstPaint click(m_form.get(), 3);
    m_form->show();
    m_form->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(click.clicked(), Reader::EngineTimeout);
    QVERIFY2(!click.engineWasUp(), "the engine was up before the click");
    QCOMPARE(m_form->TabControl1->TabIndex(), 1);
    QVERIFY(Reader::entry(*m_form, 3)->isHidden());
    QVERIFY(Reader::showActive(m_form.get()));
    if (!needsKeyboard())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(view(), Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(view()->title(), QStringLiteral("Глава 3"), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(view()->focusProxy() && view()->focusProxy()->hasFocus(), Reader::EngineTimeout);
    QCOMPARE(m_site->requests().count(Reader::pagePath(3)), 1);
}

TALMENO_TEST_MAIN(tst_EngineStart)
#include "tst_enginestart.moc"
