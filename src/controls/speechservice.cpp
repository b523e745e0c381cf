#include "speechservice.h"

#include "speechworker.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#ifdef Q_OS_UNIX
#include <pthread.h>
#include <signal.h>
#endif

namespace Controls {

namespace {

// How long the application's end waits for the service's thread (ms); a
// thread held by a hung service is left to the process's exit.
constexpr int ThreadEndWait = 1000;

} // namespace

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

