// Preloaded into the reader by the benchmark (LD_PRELOAD), never built with
// it: a precise 1 ms timer on the GUI thread, as the event-loop test's meter,
// and every gap of GapReported or more between two of its turns written to
// the file named by TALMENO_BENCH_LOOP, as "gap <end ns> <length ns>" on
// CLOCK_MONOTONIC (the clock of framegrab's input and frames).
//
// Both variables are taken out of the environment as the library loads,
// before any thread, so that the programs the reader starts (the engine's
// processes) run without it.

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int64_t GapReported = 5000000; // ns

int watchFile = -1;

int64_t now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class LoopWatch final : public QObject
{
public:
    LoopWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &LoopWatch::turn);
        m_last = now();
        dprintf(watchFile, "start %lld\n", static_cast<long long>(m_last));
        m_timer.start(1);
    }

private:
    void turn()
    {
        const int64_t t = now();
        if (t - m_last >= GapReported)
            dprintf(watchFile, "gap %lld %lld\n", static_cast<long long>(t), static_cast<long long>(t - m_last));
        m_last = t;
    }

    QTimer m_timer;
    int64_t m_last = 0;
};

// Called from the application object's constructor; the watch lasts as long
// as the process.
void startWatch()
{
    if (watchFile >= 0 && QCoreApplication::instance())
        new LoopWatch;
}

__attribute__((constructor)) void loaded()
{
    const char *path = std::getenv("TALMENO_BENCH_LOOP");
    if (path)
        watchFile = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    unsetenv("TALMENO_BENCH_LOOP");
    unsetenv("LD_PRELOAD");
    if (watchFile >= 0)
        qAddPreRoutine(startWatch);
}

} // namespace
