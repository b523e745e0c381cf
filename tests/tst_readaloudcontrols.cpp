// Reading aloud, its controls and its end, against the test's own
// speech-dispatcher (speech/session.sh): pause, resume, the next and the
// previous sentence, the rate, by the page's keys or the bar's buttons; the
// reading stopped on every way of leaving the page; a service that dies, never
// answers or is missing, and a page in a language with no voice.

#include "Unit2.h"
#include "pages.h"
#include "readaloudfixture.h"
#include "reader.h"
#include "testmain.h"
#include "testsite.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

using Reader::pagePath;

const QString GoneLine = QStringLiteral("Служба речи перестала отвечать, чтение остановлено");
const QString NoServiceLine = QStringLiteral("Чтение вслух недоступно: нет службы речи (speech-dispatcher)");
const QString SilentLine = QStringLiteral("Служба речи не отвечает, чтение не началось");

enum class Leave { AnotherChapter, Link, Back, Forward, Reload, TableOfContents, WindowClosed };
enum class Using { PageKeys, BarByKeyboard };

} // namespace

Q_DECLARE_METATYPE(Leave)
Q_DECLARE_METATYPE(Using)

class tst_ReadAloudControls final : public ReadAloudFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pauseResumeNextPrevious_data();
    void pauseResumeNextPrevious();
    void stopsOnLeaving_data();
    void stopsOnLeaving();
    void serviceKilledMidSentence();
    void serviceThatNeverAnswers();
    void noVoiceOrNoService_data();
    void noVoiceOrNoService();
};

void tst_ReadAloudControls::initTestCase()
{
    startSite();
}

void tst_ReadAloudControls::init()
{
    openReader();
}

void tst_ReadAloudControls::cleanup()
{
    closeReader();
}

void tst_ReadAloudControls::pauseResumeNextPrevious_data()
{
    QTest::addColumn<Using>("controls");
    QTest::addRow("keys in the page") << Using::PageKeys;
    QTest::addRow("the bar by keyboard alone") << Using::BarByKeyboard;
}

void tst_ReadAloudControls::pauseResumeNextPrevious()
{
    QFETCH(Using, controls);
    if (!needsKeyboard())
        return;
    openChapter(1);
    readHeld();
    const QString a1 = ChapterOneSentences.at(0);
    const QString a2 = ChapterOneSentences.at(1);
    // The bar's buttons in their order, for Tab and Shift+Tab.
    const QStringList buttons{QStringLiteral("Предыдущее предложение (Alt+Shift+Влево)"),
                              QStringLiteral("Пауза (Ctrl+Shift+U)"),
                              QStringLiteral("Следующее предложение (Alt+Shift+Вправо)"),
                              QStringLiteral("Медленнее (Alt+Shift+Вниз)"),
                              QStringLiteral("Быстрее (Alt+Shift+Вверх)"),
                              QStringLiteral("Остановить чтение (Esc)")};
    const auto place = [&buttons](const QString &name) {
        return name.startsWith(QStringLiteral("Продолжить")) ? 1 : int(buttons.indexOf(name));
    };
    const auto focusedName = [] {
        QWidget *focus = QApplication::focusWidget();
        QAccessibleInterface *a = focus ? QAccessible::queryAccessibleInterface(focus) : nullptr;
        return a ? a->text(QAccessible::Name) : QString();
    };
    // Each control: its key in the page, or Tab to its button in the bar and Space.
    const auto use = [&](Qt::Key pageKey, Qt::KeyboardModifiers modifiers, const QString &buttonName) {
        if (controls == Using::PageKeys) {
            key(pageKey, modifiers);
            return;
        }
        for (int tabs = 0; tabs < 12 && focusedName() != buttonName; ++tabs)
            key(Qt::Key_Tab, place(focusedName()) < place(buttonName) ? Qt::NoModifier : Qt::ShiftModifier);
        QCOMPARE(focusedName(), buttonName);
        key(Qt::Key_Space);
    };
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Qt::KeyboardModifiers altShift = Qt::AltModifier | Qt::ShiftModifier;
    if (controls == Using::BarByKeyboard) {
        key(Qt::Key_F6);
        QTRY_VERIFY(bar()->isAncestorOf(QApplication::focusWidget()));
    }
    use(Qt::Key_U, ctrlShift, QStringLiteral("Пауза (Ctrl+Shift+U)"));
    QTRY_VERIFY(barLine().startsWith(QStringLiteral("Пауза")));
    use(Qt::Key_Up, altShift, QStringLiteral("Быстрее (Alt+Shift+Вверх)"));
    QTRY_VERIFY(barLine().contains(QStringLiteral("скорость +20")));
    // Resumed: the sentence cut off is said again.
    use(Qt::Key_U, ctrlShift, QStringLiteral("Продолжить (Ctrl+Shift+U)"));
    QTRY_COMPARE_WITH_TIMEOUT(said(), (QStringList{a1, a1}), Reader::EngineTimeout);
    use(Qt::Key_Right, altShift, QStringLiteral("Следующее предложение (Alt+Shift+Вправо)"));
    QTRY_COMPARE_WITH_TIMEOUT(said(), (QStringList{a1, a1, a2}), Reader::EngineTimeout);
    QTRY_VERIFY(barLine().startsWith(QStringLiteral("Читается предложение 2 из 11")));
    use(Qt::Key_Left, altShift, QStringLiteral("Предыдущее предложение (Alt+Shift+Влево)"));
    QTRY_COMPARE_WITH_TIMEOUT(said(), (QStringList{a1, a1, a2, a1}), Reader::EngineTimeout);
    // Escape stops, from the bar too; the keyboard focus goes back to the page.
    key(Qt::Key_Escape);
    QTRY_VERIFY(!barShown());
    QTRY_VERIFY(view()->focusProxy()->hasFocus());
}

void tst_ReadAloudControls::stopsOnLeaving_data()
{
    QTest::addColumn<Leave>("leave");
    QTest::addColumn<int>("readFirst"); // the chapter opened before the one read
    QTest::addColumn<int>("readNext");  // the chapter read after leaving
    QTest::addRow("another chapter") << Leave::AnotherChapter << 0 << 2;
    QTest::addRow("a link") << Leave::Link << 0 << 2;
    QTest::addRow("Back") << Leave::Back << 2 << 2;
    QTest::addRow("Forward") << Leave::Forward << 1 << 2;
    QTest::addRow("reload") << Leave::Reload << 0 << 1;
    QTest::addRow("the table of contents") << Leave::TableOfContents << 0 << 2;
    QTest::addRow("the window closed") << Leave::WindowClosed << 0 << 2;
}

void tst_ReadAloudControls::stopsOnLeaving()
{
    QFETCH(Leave, leave);
    QFETCH(int, readFirst);
    QFETCH(int, readNext);
    if (!needsKeyboard())
        return;
    // Chapter 1 in sight, with somewhere to go back or forward to.
    if (readFirst == 2) {
        openChapter(2);
        followLink();
        QTRY_VERIFY_WITH_TIMEOUT(showing(1), Reader::EngineTimeout);
        QVERIFY(Reader::waitUntilPainted(view()));
    } else {
        openChapter(1);
        if (readFirst == 1) {
            followLink();
            QTRY_VERIFY_WITH_TIMEOUT(showing(2), Reader::EngineTimeout);
            key(Qt::Key_Left, Qt::AltModifier);
            QTRY_VERIFY_WITH_TIMEOUT(showing(1), Reader::EngineTimeout);
            QVERIFY(Reader::waitUntilPainted(view()));
        }
    }
    QWebEnginePage *read = view()->page();
    readHeld();
    QCOMPARE(said(), ChapterOneSentences.mid(0, 1));
    QTRY_VERIFY_WITH_TIMEOUT(barShown(), Reader::EngineTimeout);

    switch (leave) {
    case Leave::AnotherChapter:
        m_form->WebBrowser1->setURL(m_site.url(pagePath(2)));
        break;
    case Leave::Link:
        followLink();
        break;
    case Leave::Back:
        key(Qt::Key_Left, Qt::AltModifier);
        break;
    case Leave::Forward:
        key(Qt::Key_Right, Qt::AltModifier);
        break;
    case Leave::Reload:
        key(Qt::Key_F5);
        break;
    case Leave::TableOfContents:
        Reader::pressHeader(*m_form, 0);
        break;
    case Leave::WindowClosed:
        m_form.reset();
        break;
    }
    if (m_form) {
        QTRY_VERIFY_WITH_TIMEOUT(!barShown(), Reader::EngineTimeout);
        // The highlight gone from the page read, where it is still kept (for Back).
        if (leave == Leave::TableOfContents || leave == Leave::AnotherChapter)
            QTRY_COMPARE_WITH_TIMEOUT(
                Reader::evaluate(read, QStringLiteral("document.querySelectorAll('html > div').length")).toInt(), 0,
                Reader::EngineTimeout);
    } else {
        // As openReader() makes it, with what was said kept.
        openWindow(m_site.baseUrl(), Wait::EngineUp, Strays::Allowed);
    }
    hold(false);
    // Reading the next page shows that the first one's reading went no further.
    const QUrl nextUrl = m_site.url(pagePath(readNext));
    if (leave == Leave::WindowClosed || leave == Leave::TableOfContents)
        openChapter(readNext);
    QTRY_VERIFY_WITH_TIMEOUT(Reader::shows(*m_form, nextUrl), Reader::EngineTimeout);
    QVERIFY(Reader::waitUntilPainted(view()));
    view()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(showing(readNext), Reader::EngineTimeout);
    readAloudKey();
    const QString next = readNext == 2 ? ChapterTwoFirst : ChapterOneSentences.at(0);
    QTRY_VERIFY_WITH_TIMEOUT(said().size() >= 2, Reader::EngineTimeout);
    QCOMPARE(said().mid(0, 2), (QStringList{ChapterOneSentences.at(0), next}));
    // Read to its end, so that nothing of it is still on its way to the service.
    QTRY_VERIFY_WITH_TIMEOUT(!barShown(), Reader::EngineTimeout);
}

void tst_ReadAloudControls::serviceKilledMidSentence()
{
    if (!needsKeyboard())
        return;
    openChapter(1);
    readHeld();
    killService();
    // Within the sentence's limit, with the window answering meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(barLine(), GoneLine, Reader::EngineTimeout);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('html > div').length")).toInt(), 0);
    // The next reading starts the service again.
    hold(false);
    QFile::remove(speech(QStringLiteral("said")));
    readAloudKey();
    QTRY_COMPARE_WITH_TIMEOUT(said(), ChapterOneSentences, Reader::EngineTimeout);
}

void tst_ReadAloudControls::serviceThatNeverAnswers()
{
    // The service started takes the connection and never answers: the
    // reading ends with a line, the window answering all the while.
    if (!needsKeyboard())
        return;
    // First no service at all, which leaves the reader with no connection:
    // the next reading connects as it starts.
    QFile none(speech(QStringLiteral("no-service")));
    QVERIFY(none.open(QIODevice::WriteOnly));
    killService();
    openChapter(1);
    readAloudKey();
    QTRY_COMPARE_WITH_TIMEOUT(barLine(), NoServiceLine, Reader::EngineTimeout);
    QFile flag(speech(QStringLiteral("silent")));
    QVERIFY(flag.open(QIODevice::WriteOnly));
    QVERIFY(none.remove());
    readAloudKey();
    QTRY_COMPARE_WITH_TIMEOUT(barLine(), SilentLine, Reader::EngineTimeout);
    QVERIFY(said().isEmpty());
    // The service answering again, the reading's key connects anew and reads.
    QVERIFY(flag.remove());
    killService();
    QTRY_VERIFY_WITH_TIMEOUT(serviceAnswers(), Reader::EngineTimeout);
    readAloudKey();
    QTRY_COMPARE_WITH_TIMEOUT(said(), ChapterOneSentences, Reader::EngineTimeout);
}

void tst_ReadAloudControls::noVoiceOrNoService_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<bool>("service");
    QTest::addColumn<QString>("line");
    QTest::addRow("no voice for the page's language")
        << 3 << true << QStringLiteral("Чтение вслух недоступно: нет голоса для языка страницы (français)");
    QTest::addRow("no service") << 1 << false << NoServiceLine;
}

void tst_ReadAloudControls::noVoiceOrNoService()
{
    QFETCH(int, chapter);
    QFETCH(bool, service);
    QFETCH(QString, line);
    if (!needsKeyboard())
        return;
    if (!service) {
        QFile flag(speech(QStringLiteral("no-service")));
        QVERIFY(flag.open(QIODevice::WriteOnly));
        killService();
    }
    openChapter(chapter);
    const QString text = js(QStringLiteral("document.body.innerText")).toString();
    readAloudKey();
    QTRY_COMPARE_WITH_TIMEOUT(barLine(), line, Reader::EngineTimeout);
    // Nothing else: nothing said, the page as it was, and Escape closes the line.
    QVERIFY(said().isEmpty());
    QCOMPARE(js(QStringLiteral("document.body.innerText")).toString(), text);
    key(Qt::Key_Escape);
    QTRY_VERIFY(!barShown());
}

TALMENO_TEST_MAIN(tst_ReadAloudControls)
#include "tst_readaloudcontrols.moc"
