// Rough handling: a few hundred random presses, clicks anywhere, keys and
// resizes down to tiny sizes, against a site whose every chapter misbehaves,
// each round ended by closing the window at a random moment (often during a
// slide). The reader must never die, and every close must end the
// application with 0.
//
// The run is drawn from a seed, printed at the start; TALMENO_ROUGH_SEED=<n>
// replays it.

#include "Unit2.h"
#include "guards.h"
#include "testsite.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <memory>

using Fault = TestSite::Fault;

namespace {

constexpr int Rounds = 12;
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
        const Watchdog watchdog(60000);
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
            auto *bar = form.TabControl1->findChild<QTabBar *>();
            const int tab = m_random.bounded(bar->count());
            m_log.append(QStringLiteral("header %1").arg(tab));
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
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
            const int chapter = 1 + m_random.bounded(11);
            auto *button = form.TabItem1->findChild<TButton *>(QStringLiteral("Button%1").arg(chapter));
            m_log.append(QStringLiteral("entry %1").arg(chapter));
            // Through the button, as a click does, also when it is out of sight.
            button->click();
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
            auto *bar = form.TabControl1->findChild<QTabBar *>();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
            auto *button = form.TabItem1->findChild<TButton *>(QStringLiteral("Button%1").arg(1 + m_random.bounded(11)));
            button->click();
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
    void roughHandling();

private:
    TestSite m_site;
    quint32 m_seed = 0;
};

void tst_Rough::initTestCase()
{
    bool given = false;
    m_seed = qEnvironmentVariable("TALMENO_ROUGH_SEED").toUInt(&given);
    if (!given)
        m_seed = QRandomGenerator::global()->generate();
    qInfo("seed %u (TALMENO_ROUGH_SEED=%u replays this run)", m_seed, m_seed);

    // Chapter n misbehaves in the n-th way.
    for (int f = int(Fault::Silent); f < int(Fault::Refused); ++f)
        m_site.setFault(QStringLiteral("/Talm%1.html").arg(f + 1), Fault(f));
    QVERIFY(m_site.start());
}

void tst_Rough::roughHandling()
{
    QRandomGenerator random(m_seed);
    for (int round = 0; round < Rounds; ++round) {
        // Every third round the site is not there at all.
        const QUrl site = round % 3 == 2 ? TestSite::refusingUrl() : m_site.baseUrl();
        Round r(site, random);
        r.form().show();
        QVERIFY(QTest::qWaitForWindowExposed(&r.form()));
        StrayWindowWatch strays(&r.form());
        const int status = r.run();
        const QString where = QStringLiteral("seed %1, round %2, after: %3")
                                  .arg(m_seed)
                                  .arg(round)
                                  .arg(r.log().mid(qMax(0, int(r.log().size()) - 5)).join(QStringLiteral("; ")));
        QVERIFY2(status == 0, qPrintable(QStringLiteral("exit status %1; ").arg(status) + where));
        QVERIFY2(!r.form().isVisible(), qPrintable(where));
        QVERIFY2(!r.form().TabControl1->IsSliding(), qPrintable(where));
        QVERIFY2(strays.seen().isEmpty(), qPrintable(strays.seen().join(u", ") + QStringLiteral("; ") + where));
    }
}

QTEST_MAIN(tst_Rough)
#include "tst_rough.moc"
