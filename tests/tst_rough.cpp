// Rough handling: a few hundred random presses, clicks anywhere, keys and
// resizes down to tiny sizes, against a site whose every chapter misbehaves,
// each round ended by closing the window at a random moment (often during a
// slide). The reader must never die, and every close must end the
// application with 0.
//
// Each run is drawn from a seed. The suite runs a fixed set of seeds, one row
// each, so that every run of it does the same; a failing row names its seed.
// TALMENO_ROUGH_SEED=<n> runs seed n alone (a replay); TALMENO_ROUGH_SEED=random
// draws a fresh seed and prints it.

#include "Unit2.h"
#include "guards.h"
#include "reader.h"
#include "testmain.h"
#include "testsite.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

constexpr int RoundsPerSeed = 6;

// The seeds the suite runs by default.
constexpr quint32 FixedSeeds[] = {20261215u, 1603u, 4242u};
constexpr int ActionsPerRound = 50;

enum class Action { Header, ClickAnywhere, Entry, Key, Resize, Count };

struct Key
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const Key Keys[] = {
    {Qt::Key_Tab, Qt::NoModifier},
    {Qt::Key_Backtab, Qt::ShiftModifier},
    {Qt::Key_Space, Qt::NoModifier},
    {Qt::Key_Return, Qt::NoModifier},
    {Qt::Key_Tab, Qt::ControlModifier},
    {Qt::Key_Escape, Qt::NoModifier},
};

// One round: a window on the given site, driven by random actions from its
// own event loop, and closed at the end.
class Round final : public QObject
{
public:
    Round(const QUrl &site, QRandomGenerator &random)
        : m_random(random)
        , m_form(std::make_unique<TForm2>(site))
        , m_closeAfter(random.bounded(ActionsPerRound / 2, ActionsPerRound + 1))
    {
    }

    TForm2 &form() { return *m_form; }
    QStringList log() const { return m_log; }

    // Runs the application's loop until the window is closed; its status.
    int run()
    {
        QTimer::singleShot(0, this, [this] { step(); });
        // A round is at most ActionsPerRound actions, a few of them slides.
        const Watchdog watchdog(3 * Reader::EngineTimeout);
        return QApplication::exec();
    }

private:
    void step()
    {
        if (m_done >= m_closeAfter) {
            close();
            return;
        }
        ++m_done;
        // The next action is due whether or not this one returns soon (a
        // click on an entry waits for its slide).
        QTimer::singleShot(m_random.bounded(40), this, [this] { step(); });
        act(Action(m_random.bounded(int(Action::Count))));
    }

    void act(Action action)
    {
        TForm2 &form = *m_form;
        switch (action) {
        case Action::Header: {
            const int tab = m_random.bounded(form.TabControl1->TabCount());
            m_log.append(QStringLiteral("header %1").arg(tab));
            Reader::pressHeader(form, tab);
            break;
        }
        case Action::ClickAnywhere: {
            const QPoint at(m_random.bounded(qMax(1, form.width())), m_random.bounded(qMax(1, form.height())));
            QWidget *target = form.childAt(at);
            if (!target)
                target = &form;
            m_log.append(QStringLiteral("click %1,%2 on %3").arg(at.x()).arg(at.y()).arg(QLatin1String(target->metaObject()->className())));
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&form, at));
            break;
        }
        case Action::Entry: {
            const int chapter = 1 + m_random.bounded(Catalogue::ChapterCount);
            m_log.append(QStringLiteral("entry %1").arg(chapter));
            // Through the button, as a click does, also when it is out of sight.
            Reader::entry(form, chapter)->click();
            break;
        }
        case Action::Key: {
            const Key &key = Keys[m_random.bounded(int(std::size(Keys)))];
            QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
            m_log.append(QStringLiteral("key %1/%2 on %3").arg(int(key.key)).arg(int(key.modifiers)).arg(QLatin1String(target->metaObject()->className())));
            QTest::keyClick(target, key.key, key.modifiers);
            break;
        }
        case Action::Resize: {
            // Tiny sizes as often as ordinary ones.
            const int most = m_random.bounded(2) ? 40 : 700;
            const QSize size(1 + m_random.bounded(most), 1 + m_random.bounded(most));
            m_log.append(QStringLiteral("resize %1x%2").arg(size.width()).arg(size.height()));
            form.resize(size);
            break;
        }
        case Action::Count:
            break;
        }
    }

    // Closes the window now, or opens a chapter first and closes it at a
    // random moment of the slide.
    void close()
    {
        TForm2 &form = *m_form;
        if (!form.TabControl1->IsSliding() && m_random.bounded(2)) {
            const int delay = m_random.bounded(TTabControl::SlideDuration + 20);
            m_log.append(QStringLiteral("close %1 ms into a slide").arg(delay));
            QTimer::singleShot(delay, &form, &QWidget::close);
            // From the table of contents, so that there is a slide.
            Reader::pressHeader(form, 0);
            Reader::entry(form, 1 + m_random.bounded(Catalogue::ChapterCount))->click();
            return;
        }
        m_log.append(QStringLiteral("close"));
        form.close();
    }

    QRandomGenerator &m_random;
    std::unique_ptr<TForm2> m_form;
    int m_closeAfter;
    int m_done = 0;
    QStringList m_log;
};

} // namespace

class tst_Rough final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void roughHandling_data();
    void roughHandling();

private:
    TestSite m_site;
};

void tst_Rough::initTestCase()
{
    // Chapter n misbehaves in the n-th way.
    m_site.addFaults();
    QVERIFY(m_site.start());
}

void tst_Rough::roughHandling_data()
{
    QTest::addColumn<quint32>("seed");
    const QString asked = qEnvironmentVariable("TALMENO_ROUGH_SEED");
    if (asked.isEmpty()) {
        for (const quint32 seed : FixedSeeds)
            QTest::addRow("seed %u", seed) << seed;
        return;
    }
    bool given = false;
    quint32 seed = asked.toUInt(&given);
    if (asked == QStringLiteral("random")) {
        seed = QRandomGenerator::global()->generate();
        given = true;
    }
    if (!given)
        qFatal("TALMENO_ROUGH_SEED must be a number or \"random\", not \"%s\"", qPrintable(asked));
    qInfo("seed %u (TALMENO_ROUGH_SEED=%u replays this run)", seed, seed);
    QTest::addRow("seed %u", seed) << seed;
}

void tst_Rough::roughHandling()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    for (int round = 0; round < RoundsPerSeed; ++round) {
        // Every third round the site is not there at all.
        const QUrl site = round % 3 == 2 ? TestSite::refusingUrl() : m_site.baseUrl();
        Round r(site, random);
        QVERIFY(Reader::showExposed(&r.form()));
        StrayWindowWatch strays(&r.form());
        const int status = r.run();
        const QString where = QStringLiteral("seed %1, round %2, after: %3")
                                  .arg(seed)
                                  .arg(round)
                                  .arg(r.log().mid(qMax(0, int(r.log().size()) - 5)).join(QStringLiteral("; ")));
        QVERIFY2(status == 0, qPrintable(QStringLiteral("exit status %1; ").arg(status) + where));
        QVERIFY2(!r.form().isVisible(), qPrintable(where));
        QVERIFY2(!r.form().TabControl1->IsSliding(), qPrintable(where));
        QVERIFY2(strays.seen().isEmpty(), qPrintable(strays.seen().join(u", ") + QStringLiteral("; ") + where));
    }
}

TALMENO_TEST_MAIN(tst_Rough)
#include "tst_rough.moc"
