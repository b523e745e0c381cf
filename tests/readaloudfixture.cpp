/*
 * Prepares and steers the tests that listen to the reader. startSite() comes first, as it sets the
 * speech folder and starts the site; openReader() and closeReader() then bracket a test. Test and
 * speech service talk through files in that folder: said() reads the texts handed over, hold()
 * makes or removes an empty file, and killService() takes the process id from another. An event
 * filter on the application counts the bar's appearances.
 */
#include "readaloudfixture.h"

#include "pages.h"
#include "reader.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <signal.h>

namespace {

using Reader::pagePath;

// Change this together with ChapterOneSentences, which lists the text read from here. The full
// stops in "т. е." and "рис. 2" must not end a sentence, and the 3000 px margin puts the last
// paragraph out of sight.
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

const QByteArray ChapterTwo = R"(<!DOCTYPE html><html lang="ru"><head><meta charset="utf-8"><title>Глава 2</title></head><body>
<p>Вторая глава начинается.</p>
<p><a id="next" href="/Talm1.html">Назад</a></p>
)" + QByteArray(TestSite::PaintedScript) + "</body></html>";
const QByteArray ChapterThree = R"(<!DOCTYPE html><html lang="fr"><head><meta charset="utf-8"><title>Chapitre 3</title></head><body>
<p>Le sondage commence ici.</p>
)" + QByteArray(TestSite::PaintedScript) + "</body></html>";

} // namespace

// In page order. A heading, link, caption or table cell is an entry of its own even without a full
// stop; p1 gives two entries, split only after "тросе.".
const QStringList ReadAloudFixture::ChapterOneSentences{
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

const QString ReadAloudFixture::ChapterTwoFirst = QStringLiteral("Вторая глава начинается.");

void ReadAloudFixture::startSite()
{
    m_speech = qEnvironmentVariable("TALMENO_TEST_SPEECH");
    if (m_speech.isEmpty()) {
        QTest::qSkip("run through tests/speech/session.sh, which starts a speech service of the test's own", __FILE__,
                     __LINE__);
        // qSkip() only records the skip. Going on with no folder would make speech() name files in
        // the current directory.
        return;
    }
    m_site.addChapters();
    m_site.setPage(pagePath(1), ChapterOne);
    m_site.setPage(pagePath(2), ChapterTwo);
    m_site.setPage(pagePath(3), ChapterThree);
    QVERIFY(m_site.start());
}

void ReadAloudFixture::openReader()
{
    // Texts left by an earlier test would otherwise count in said().
    QFile::remove(speech(QStringLiteral("said")));
    m_barShows = 0;
    // Installed before the window is made, so that its bar's first showing is counted too.
    qApp->installEventFilter(this);
    // The page's context menu and the bar's tool tips are windows of their own.
    openWindow(m_site.baseUrl(), Wait::EngineUp, Strays::Allowed);
}

void ReadAloudFixture::closeReader()
{
    qApp->removeEventFilter(this);
    closeWindow();
    // A hold left on would keep the next test's texts being spoken.
    hold(false);
    QFile::remove(speech(QStringLiteral("no-service")));
    // A service that never answers goes, and the next connection starts the real one.
    if (QFile::remove(speech(QStringLiteral("silent"))))
        killService();
}

void ReadAloudFixture::openChapter(int chapter)
{
    showChapter(chapter);
    QVERIFY(Reader::waitUntilPainted(view()));
}

void ReadAloudFixture::readAloudKey()
{
    key(Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
}

void ReadAloudFixture::readHeld()
{
    // The hold comes before the key: otherwise the first sentence could end and a second be handed
    // over, and the count might pass 1 unnoticed.
    hold(true);
    readAloudKey();
    QTRY_COMPARE_WITH_TIMEOUT(said().size(), 1, Reader::EngineTimeout);
}

QWidget *ReadAloudFixture::bar() const
{
    return m_form->WebBrowser1->findChild<QWidget *>(QStringLiteral("readAloudBar"));
}

bool ReadAloudFixture::barShown() const
{
    return bar() && bar()->isVisible();
}

QString ReadAloudFixture::barLine() const
{
    const auto *label = m_form ? m_form->WebBrowser1->findChild<QLabel *>(QStringLiteral("readAloudStatus")) : nullptr;
    return label && label->isVisible() ? label->text() : QString();
}

QRect ReadAloudFixture::rectOf(const QString &script) const
{
    // The script is put in parentheses, so it must be an expression, such as
    // document.getElementById('p1'), not a statement. Left and top count from the viewport's
    // corner, so they turn negative for what has been scrolled past.
    const QVariantList box = js(QStringLiteral("(function () { const r = (%1).getBoundingClientRect();"
                                               "return [r.left, r.top, r.width, r.height]; })()")
                                    .arg(script))
                                 .toList();
    // A script that throws or finds nothing gives no list, hence a null rectangle.
    if (box.size() != 4)
        return {};
    return QRectF(box.at(0).toDouble(), box.at(1).toDouble(), box.at(2).toDouble(), box.at(3).toDouble()).toRect();
}

QStringList ReadAloudFixture::said() const
{
    QFile file(speech(QStringLiteral("said")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList texts;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Only the first space splits, so "x 5 м" gives "5 м". A line with no space is left out,
        // as is the empty piece after the last newline.
        if (const qsizetype space = line.indexOf(' '); space > 0)
            texts.append(QString::fromUtf8(line.mid(space + 1)));
    }
    return texts;
}

void ReadAloudFixture::hold(bool on)
{
    QFile file(speech(QStringLiteral("hold")));
    if (on)
        QVERIFY(file.open(QIODevice::WriteOnly));
    else
        file.remove();
}

QString ReadAloudFixture::speech(const QString &name) const
{
    return QDir(m_speech).filePath(name);
}

void ReadAloudFixture::killService()
{
    QFile pid(speech(QStringLiteral("pid")));
    // SIGKILL cannot be caught, so even a service that hangs goes.
    if (pid.open(QIODevice::ReadOnly))
        ::kill(pid.readAll().trimmed().toInt(), SIGKILL);
}

bool ReadAloudFixture::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("readAloudBar"))
        ++m_barShows;
    return ReaderFixture::eventFilter(watched, event);
}

bool ReadAloudFixture::serviceAnswers()
{
    // A client of its own (speech-dispatcher's spd-say), which starts the service if need be.
    QProcess client;
    client.start(QStringLiteral("spd-say"), {QStringLiteral("--list-synthesis-voices")});
    // A client that fails to start or outlasts the timeout counts as no answer.
    return client.waitForFinished(Reader::EngineTimeout) && client.exitCode() == 0 && client.readAllStandardOutput().contains("test-ru");
}
