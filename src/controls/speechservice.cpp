#include "speechservice.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTextToSpeech>
#include <QThread>

#include <utility>

#ifdef Q_OS_UNIX
#include <pthread.h>
#include <signal.h>
#endif

namespace Controls {

namespace {

// Qt's plug-in for speech-dispatcher.
const QString Engine = QStringLiteral("speechd");

// How long the application's end waits for the service's thread (ms); a
// thread held by a hung service is left to the process's exit.
constexpr int ThreadEndWait = 1000;

} // namespace

// The thread's side: owns the connection (a QTextToSpeech) and tells which
// sentence began and ended. The engine tells its state only, not of which
// message: a state change counts for the sentence said last once it has
// begun (the cut-off one's end comes before the new one's beginning).
class SpeechWorker final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void prepare()
    {
        if (m_speech || !QTextToSpeech::availableEngines().contains(Engine))
            return;
        m_speech = new QTextToSpeech(Engine, this);
        connect(m_speech, &QTextToSpeech::stateChanged, this, &SpeechWorker::stateChanged);
        connect(m_speech, &QTextToSpeech::errorOccurred, this, [this](QTextToSpeech::ErrorReason reason) {
            if (reason == QTextToSpeech::ErrorReason::Input)
                m_refused = true;
        });
    }

    void open(const QString &language)
    {
        m_language = language;
        Q_EMIT opened(choose(), language);
    }

    void say(int id, const QString &text, double rate)
    {
        // A service gone since the last sentence refuses the next at once:
        // connected anew (which starts it again), once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!m_speech && choose() != SpeechService::Outcome::Ready) {
                m_current = -1;
                Q_EMIT failed(id, true);
                return;
            }
            // Qt reads the rate back before setting it, which crashes in
            // libspeechd on a connection whose service has died: a new rate
            // is set on a connection of its own, made now.
            if (rate != m_rate) {
                reset();
                if (choose() != SpeechService::Outcome::Ready) {
                    Q_EMIT failed(id, true);
                    return;
                }
                m_speech->setRate(rate);
                m_rate = rate;
            }
            m_current = id;
            m_begun = false;
            m_refused = false;
            m_speech->say(text);
            if (!m_refused)
                return;
            reset();
        }
        Q_EMIT failed(id, false);
    }

    void stop()
    {
        m_current = -1;
        if (m_speech)
            m_speech->stop();
    }

    void reset()
    {
        m_current = -1;
        m_rate = 0.0;
        // Qt's plug-in tells every connection's events to every engine still
        // there: the old one is gone before a new one is made.
        if (m_speech)
            m_speech->disconnect(this);
        delete std::exchange(m_speech, nullptr);
    }

Q_SIGNALS:
    void opened(Controls::SpeechService::Outcome outcome, const QString &language);
    void ended(int id);
    void failed(int id, bool noService);

private:
    // Connects if need be and sets the voice for m_language.
    SpeechService::Outcome choose()
    {
        prepare();
        // Asked of the service itself: its voices. With no locale set up in
        // the environment the engine reports an error although it is connected.
        const QList<QLocale> locales = m_speech ? m_speech->availableLocales() : QList<QLocale>();
        if (locales.isEmpty() && (!m_speech || m_speech->errorReason() == QTextToSpeech::ErrorReason::Initialization)) {
            reset();
            return SpeechService::Outcome::NoService;
        }
        const QLocale wanted(m_language);
        const QLocale *chosen = nullptr;
        for (const QLocale &locale : locales) {
            if (locale.language() == wanted.language() && (!chosen || locale == wanted))
                chosen = &locale;
        }
        if (!chosen)
            return SpeechService::Outcome::NoVoice;
        m_speech->setLocale(*chosen);
        return SpeechService::Outcome::Ready;
    }

    void stateChanged(QTextToSpeech::State state)
    {
        if (m_current < 0)
            return;
        if (state == QTextToSpeech::Speaking) {
            m_begun = true;
        } else if (state == QTextToSpeech::Ready && m_begun) {
            Q_EMIT ended(std::exchange(m_current, -1));
        }
    }

    QTextToSpeech *m_speech = nullptr;
    QString m_language;
    double m_rate = 0.0;    // the connection's rate (a new one starts at the normal rate)
    int m_current = -1;     // the sentence said last, until it ends
    bool m_begun = false;
    bool m_refused = false; // the service did not take the sentence
};

SpeechService *SpeechService::instance()
{
    static QPointer<SpeechService> service;
    if (!service && QCoreApplication::instance())
        service = new SpeechService(QCoreApplication::instance());
    return service;
}

SpeechService::SpeechService(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<Controls::SpeechService::Outcome>();
    startWorker();
}

void SpeechService::startWorker()
{
    m_thread = new QThread;
    m_worker = new SpeechWorker;
    m_thread->setObjectName(QStringLiteral("Speech service"));
    m_worker->moveToThread(m_thread);
#ifdef Q_OS_UNIX
    // A service that has died makes the next write to its socket raise
    // SIGPIPE: on this thread (and the connection's own, which inherits it)
    // it stays blocked, and the write fails instead.
    connect(m_thread, &QThread::started, m_worker, [] {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    }, Qt::DirectConnection);
#endif
    // Deleted on its own thread, as the thread ends.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &SpeechWorker::opened, this, &SpeechService::opened);
    connect(m_worker, &SpeechWorker::ended, this, &SpeechService::ended);
    connect(m_worker, &SpeechWorker::failed, this, &SpeechService::failed);
    m_thread->start();
}

SpeechService::~SpeechService()
{
    m_thread->quit();
    if (m_thread->wait(ThreadEndWait)) {
        delete m_thread;
        return;
    }
    // Held in a call to a service that does not answer: left running (and
    // allocated) until the process ends, as deleting a running thread aborts.
    qWarning("The speech service does not answer; its thread is left to the program's exit");
}

void SpeechService::abandon()
{
    // The old worker tells nothing more; its thread ends (and is deleted)
    // once the call it is held in returns, if ever.
    m_worker->disconnect(this);
    QThread *old = m_thread;
    connect(old, &QThread::finished, old, &QObject::deleteLater);
    QMetaObject::invokeMethod(m_worker, &SpeechWorker::reset, Qt::QueuedConnection);
    old->quit();
    startWorker();
}

void SpeechService::prepare()
{
    QMetaObject::invokeMethod(m_worker, &SpeechWorker::prepare, Qt::QueuedConnection);
}

void SpeechService::open(const QString &language)
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, language] { worker->open(language); }, Qt::QueuedConnection);
}

void SpeechService::say(int id, const QString &text, double rate)
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, id, text, rate] { worker->say(id, text, rate); },
                              Qt::QueuedConnection);
}

void SpeechService::stop()
{
    QMetaObject::invokeMethod(m_worker, &SpeechWorker::stop, Qt::QueuedConnection);
}

void SpeechService::reset()
{
    QMetaObject::invokeMethod(m_worker, &SpeechWorker::reset, Qt::QueuedConnection);
}

} // namespace Controls

#include "speechservice.moc"
