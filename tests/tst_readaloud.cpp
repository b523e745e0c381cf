// Reading a chapter aloud, against a speech-dispatcher of the test's own
// (speech/session.sh) whose output module writes down each text it is given:
// what is read and in which order, the highlight, the bar's controls, the
// reading's end on every way of leaving the page, and a service that dies or
// is missing.

#include "Unit2.h"
#include "pages.h"
#include "reader.h"
#include "testmain.h"
#include "testsite.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>

#include <memory>

#include <signal.h>

namespace {

using Reader::entry;
using Reader::pagePath;

// Chapter 1: a heading, a link to chapter 2, paragraphs with abbreviations,
// a figure's caption and a table, which are read; a script, a style, hidden
// and invisible text, which are not; a paragraph far down.
const QByteArray ChapterOne = R"(<!DOCTYPE html><html lang="ru"><head><meta charset="utf-8"><title>Глава 1</title>
<style>body { margin: 8px; font: 20px sans-serif; color: black; background: white }
.gone { display: none } .unseen { visibility: hidden } #far { margin-top: 3000px }</style></head><body>
<h1 id="h">Промер глубин</h1>
<p><a id="next" href="/Talm2.html">Дальше</a></p>
<p id="p1">Глубину измеряют лотом, т. е. грузом на размеченном тросе. Его показания видны на рис. 2 ниже!</p>
<p id="p2">Эхолот измеряет время пробега звука. Скорость звука зависит от температуры воды?</p>
<figure><figcaption id="caption">Рисунок 2 — ручной лот на тросе</figcaption></figure>
<table><tr><th>Глубина</th><td>5 м</td></tr></table>
<p class="gone">Скрытый текст.</p><p class="unseen">Невидимый текст.</p>
<script>var said = "Текст сценария.";</script>
<p id="far">Дальний абзац внизу страницы. Он читается последним.</p>
)" + QByteArray(TestSite::PaintedScript) + "</body></html>";

const QStringList ChapterOneSentences{
    QStringLiteral("Промер глубин"),
    QStringLiteral("Дальше"),
    QStringLiteral("Глубину измеряют лотом, т. е. грузом на размеченном тросе."),
    QStringLiteral("Его показания видны на рис. 2 ниже!"),
    QStringLiteral("Эхолот измеряет время пробега звука."),
    QStringLiteral("Скорость звука зависит от температуры воды?"),
    QStringLiteral("Рисунок 2 — ручной лот на тросе"),
    QStringLiteral("Глубина"),
    QStringLiteral("5 м"),
    QStringLiteral("Дальний абзац внизу страницы."),
    QStringLiteral("Он читается последним."),
};

// Chapter 2 links back to chapter 1; chapter 3 is in French, which the test's
// service has no voice for.
const QByteArray ChapterTwo = R"(<!DOCTYPE html><html lang="ru"><head><meta charset="utf-8"><title>Глава 2</title></head><body>
<p>Вторая глава начинается.</p>
<p><a id="next" href="/Talm1.html">Назад</a></p>
)" + QByteArray(TestSite::PaintedScript) + "</body></html>";
const QString ChapterTwoFirst = QStringLiteral("Вторая глава начинается.");

const QByteArray ChapterThree = R"(<!DOCTYPE html><html lang="fr"><head><meta charset="utf-8"><title>Chapitre 3</title></head><body>
<p>Le sondage commence ici.</p>
)" + QByteArray(TestSite::PaintedScript) + "</body></html>";

const QString GoneLine = QStringLiteral("Служба речи перестала отвечать, чтение остановлено");
const QString NoServiceLine = QStringLiteral("Чтение вслух недоступно: нет службы речи (speech-dispatcher)");

// The highlight: its yellow over the white page.
int highlightPixels(const QImage &image, const QRect &within)
{
    int found = 0;
    const QRect area = within.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 230 && c.green() > 200 && c.green() < 250 && c.blue() < 180)
                ++found;
        }
    }
    return found;
}

enum class Leave { AnotherChapter, Link, Back, Forward, Reload, TableOfContents, WindowClosed };
enum class Using { PageKeys, BarByKeyboard };

} // namespace

Q_DECLARE_METATYPE(Leave)
Q_DECLARE_METATYPE(Using)

class tst_ReadAloud final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void readsInOrder_data();
    void readsInOrder();
    void contextMenuReadsAloud();
    void highlightsTheSentenceRead();
    void keptInSight_data();
    void keptInSight();
    void pauseResumeNextPrevious_data();
    void pauseResumeNextPrevious();
    void stopsOnLeaving_data();
    void stopsOnLeaving();
    void serviceKilledMidSentence();
    void noVoiceOrNoService_data();
    void noVoiceOrNoService();

private:
    bool ready();
    void makeForm();
    void openChapter(int chapter);
    bool showing(int chapter) const;
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void followLink();
    QVariant js(const QString &script) { return Reader::evaluate(view()->page(), script); }
    QWebEngineView *view() const { return m_form->WebBrowser1->View(); }
    QWidget *bar() const { return m_form->WebBrowser1->findChild<QWidget *>(QStringLiteral("readAloudBar")); }
    bool barShown() const { return bar() && bar()->isVisible(); }
    QString barLine() const
    {
        const auto *label = m_form ? m_form->WebBrowser1->findChild<QLabel *>(QStringLiteral("readAloudStatus")) : nullptr;
        return label && label->isVisible() ? label->text() : QString();
    }
    QRect rectOf(const QString &script);
    QStringList said() const;
    void hold(bool on);
    QString speech(const QString &name) const { return QDir(m_speech).filePath(name); }
    void killService();

    TestSite m_site;
    std::unique_ptr<TForm2> m_form;
    QString m_speech; // the test's speech-dispatcher's folder
};

void tst_ReadAloud::initTestCase()
{
    m_speech = qEnvironmentVariable("TALMENO_TEST_SPEECH");
    if (m_speech.isEmpty())
        QSKIP("run through tests/speech/session.sh, which starts a speech service of the test's own");
    m_site.addChapters();
    m_site.setPage(pagePath(1), ChapterOne);
    m_site.setPage(pagePath(2), ChapterTwo);
    m_site.setPage(pagePath(3), ChapterThree);
    QVERIFY(m_site.start());
}

void tst_ReadAloud::init()
{
    QFile::remove(speech(QStringLiteral("said")));
    makeForm();
}

void tst_ReadAloud::makeForm()
{
    m_form = std::make_unique<TForm2>(m_site.baseUrl());
    QVERIFY(Reader::showActive(m_form.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_form->WebBrowser1->View(), Reader::EngineTimeout);
}

void tst_ReadAloud::cleanup()
{
    m_form.reset();
    hold(false);
    QFile::remove(speech(QStringLiteral("no-service")));
}

// Whether the window gets the keys; skips the test if not.
bool tst_ReadAloud::ready()
{
    if (const char *reason = Reader::keyboardSkipReason(m_form.get())) {
        QTest::qSkip(reason, __FILE__, __LINE__);
        return false;
    }
    return true;
}

bool tst_ReadAloud::showing(int chapter) const
{
    return Reader::shows(*m_form, m_site.url(pagePath(chapter))) && view()->focusProxy()
           && view()->focusProxy()->hasFocus();
}

// Opens chapter n from the table of contents; returns once it is drawn and has the keys.
void tst_ReadAloud::openChapter(int chapter)
{
    if (m_form->TabControl1->TabIndex() != 0)
        Reader::pressHeader(*m_form, 0);
    entry(*m_form, chapter)->click();
    QTRY_VERIFY_WITH_TIMEOUT(showing(chapter), Reader::EngineTimeout);
    QVERIFY(Reader::waitUntilPainted(view()));
}

void tst_ReadAloud::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

void tst_ReadAloud::followLink()
{
    const QRect link = rectOf(QStringLiteral("document.getElementById('next')"));
    QVERIFY(!link.isEmpty());
    QTest::mouseClick(view()->focusProxy(), Qt::LeftButton, {}, link.center());
}

// The box of what script finds (an element or a range), in the view's pixels.
QRect tst_ReadAloud::rectOf(const QString &script)
{
    const QVariantList box = js(QStringLiteral("(function () { const r = (%1).getBoundingClientRect();"
                                               "return [r.left, r.top, r.width, r.height]; })()")
                                    .arg(script))
                                 .toList();
    if (box.size() != 4)
        return {};
    return QRectF(box.at(0).toDouble(), box.at(1).toDouble(), box.at(2).toDouble(), box.at(3).toDouble()).toRect();
}

// The texts the service was asked to speak, in order.
QStringList tst_ReadAloud::said() const
{
    QFile file(speech(QStringLiteral("said")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (const qsizetype space = line.indexOf(' '); space > 0)
            texts.append(QString::fromUtf8(line.mid(space + 1)));
    }
    return texts;
}

// While on, each text stays "being spoken" until it is cut off.
void tst_ReadAloud::hold(bool on)
{
    QFile file(speech(QStringLiteral("hold")));
    if (on)
        QVERIFY(file.open(QIODevice::WriteOnly));
    else
        file.remove();
}

void tst_ReadAloud::killService()
{
    QFile pid(speech(QStringLiteral("pid")));
    if (pid.open(QIODevice::ReadOnly))
        ::kill(pid.readAll().trimmed().toInt(), SIGKILL);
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
    if (!ready())
        return;
    openChapter(1);
    if (!setUp.isEmpty())
        QCOMPARE(js(setUp).toBool(), true);
    key(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(barShown(), Reader::EngineTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(said().size(), expected.size(), Reader::EngineTimeout);
    QCOMPARE(said(), expected);
    // Read to its end: the bar goes, and nothing more is said.
    QTRY_VERIFY_WITH_TIMEOUT(!barShown(), Reader::EngineTimeout);
    QCOMPARE(said(), expected);
}

// "Читать вслух" in the page's context menu, from a right click on the page.
void tst_ReadAloud::contextMenuReadsAloud()
{
    if (!ready())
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

void tst_ReadAloud::highlightsTheSentenceRead()
{
    if (!ready())
        return;
    openChapter(1);
    const QString text = js(QStringLiteral("document.body.innerText")).toString();
    const int history = js(QStringLiteral("history.length")).toInt();
    hold(true);
    key(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(said(), ChapterOneSentences.mid(0, 1), Reader::EngineTimeout);
    const QRect heading = rectOf(QStringLiteral("(() => { const r = document.createRange();"
                                                "r.selectNodeContents(document.getElementById('h')); return r; })()"));
    const QRect link = rectOf(QStringLiteral("document.getElementById('next')"));
    const auto image = [this] { return m_form->WebBrowser1->grab().toImage(); };
    QTRY_VERIFY_WITH_TIMEOUT(highlightPixels(image(), heading) > heading.width() * heading.height() / 4,
                             Reader::EngineTimeout);
    QCOMPARE(highlightPixels(image(), link), 0);
    // The next sentence: the highlight goes with it.
    key(Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(said(), ChapterOneSentences.mid(0, 2), Reader::EngineTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(highlightPixels(image(), link) > 0 && highlightPixels(image(), heading) == 0,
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
    if (!ready())
        return;
    openChapter(1);
    hold(true);
    key(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    const int far = int(ChapterOneSentences.indexOf(QStringLiteral("Дальний абзац внизу страницы.")));
    for (int at = 1; at <= far; ++at) {
        QTRY_COMPARE_WITH_TIMEOUT(said().size(), at, Reader::EngineTimeout);
        if (at == far - 1 && scrolledByHand) {
            QWidget *page = view()->focusProxy();
            const QPoint middle(page->width() / 2, page->height() / 2);
            QWheelEvent wheel(middle, page->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(page, &wheel);
            QTRY_VERIFY_WITH_TIMEOUT(js(QStringLiteral("scrollY")).toDouble() > 0, Reader::EngineTimeout);
        }
        // The bar's button: the keyboard focus may be where the reader scrolled.
        auto *next = bar()->findChild<QToolButton *>(QStringLiteral("readAloudNext"));
        QVERIFY(next);
        QTest::mouseClick(next, Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(said().size(), far + 1, Reader::EngineTimeout);
    QCOMPARE(said().constLast(), ChapterOneSentences.at(far));
    // The highlight is drawn before the sentence is asked for: a script run now comes after it.
    const QString inView = QStringLiteral("(() => { const r = document.getElementById('far').getBoundingClientRect();"
                                          "return r.top >= 0 && r.bottom <= innerHeight; })()");
    if (scrolledByHand)
        QCOMPARE(js(inView).toBool(), false);
    else
        QTRY_VERIFY_WITH_TIMEOUT(js(inView).toBool(), Reader::EngineTimeout);
}

void tst_ReadAloud::pauseResumeNextPrevious_data()
{
    QTest::addColumn<Using>("controls");
    QTest::addRow("keys in the page") << Using::PageKeys;
    QTest::addRow("the bar by keyboard alone") << Using::BarByKeyboard;
}

void tst_ReadAloud::pauseResumeNextPrevious()
{
    QFETCH(Using, controls);
    if (!ready())
        return;
    openChapter(1);
    hold(true);
    key(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(said().size(), 1, Reader::EngineTimeout);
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

void tst_ReadAloud::stopsOnLeaving_data()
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

void tst_ReadAloud::stopsOnLeaving()
{
    QFETCH(Leave, leave);
    QFETCH(int, readFirst);
    QFETCH(int, readNext);
    if (!ready())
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
    hold(true);
    key(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(said(), ChapterOneSentences.mid(0, 1), Reader::EngineTimeout);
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
        makeForm();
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
    key(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    const QString next = readNext == 2 ? ChapterTwoFirst : ChapterOneSentences.at(0);
    QTRY_VERIFY_WITH_TIMEOUT(said().size() >= 2, Reader::EngineTimeout);
    QCOMPARE(said().mid(0, 2), (QStringList{ChapterOneSentences.at(0), next}));
    // Read to its end, so that nothing of it is still on its way to the service.
    QTRY_VERIFY_WITH_TIMEOUT(!barShown(), Reader::EngineTimeout);
}

void tst_ReadAloud::serviceKilledMidSentence()
{
    if (!ready())
        return;
    openChapter(1);
    hold(true);
    key(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(said().size(), 1, Reader::EngineTimeout);
    killService();
    // Within the sentence's limit, with the window answering meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(barLine(), GoneLine, Reader::EngineTimeout);
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('html > div').length")).toInt(), 0);
    // The next reading starts the service again.
    hold(false);
    QFile::remove(speech(QStringLiteral("said")));
    key(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(said(), ChapterOneSentences, Reader::EngineTimeout);
}

void tst_ReadAloud::noVoiceOrNoService_data()
{
    QTest::addColumn<int>("chapter");
    QTest::addColumn<bool>("service");
    QTest::addColumn<QString>("line");
    QTest::addRow("no voice for the page's language")
        << 3 << true << QStringLiteral("Чтение вслух недоступно: нет голоса для языка страницы (français)");
    QTest::addRow("no service") << 1 << false << NoServiceLine;
}

void tst_ReadAloud::noVoiceOrNoService()
{
    QFETCH(int, chapter);
    QFETCH(bool, service);
    QFETCH(QString, line);
    if (!ready())
        return;
    if (!service) {
        QFile flag(speech(QStringLiteral("no-service")));
        QVERIFY(flag.open(QIODevice::WriteOnly));
        killService();
    }
    openChapter(chapter);
    const QString text = js(QStringLiteral("document.body.innerText")).toString();
    key(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(barLine(), line, Reader::EngineTimeout);
    // Nothing else: nothing said, the page as it was, and Escape closes the line.
    QVERIFY(said().isEmpty());
    QCOMPARE(js(QStringLiteral("document.body.innerText")).toString(), text);
    key(Qt::Key_Escape);
    QTRY_VERIFY(!barShown());
}

TALMENO_TEST_MAIN(tst_ReadAloud)
#include "tst_readaloud.moc"
