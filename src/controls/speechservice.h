#pragma once

#include <QObject>
#include <QString>

class QThread;

namespace Controls {

class SpeechWorker;

// The desktop's speech service (speech-dispatcher, through Qt's text to
// speech), reached on a thread of its own: every call into the service is a
// round trip that a hung service never answers, and starting it takes a
// moment. One for the process; every call returns at once and the answer
// comes as a signal.
class SpeechService final : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Ready, NoService, NoVoice };
    Q_ENUM(Outcome)

    // The process's service, made on first use (with the application object).
    static SpeechService *instance();
    ~SpeechService() override;

    // Connects to the service (starting it, as desktops do), if not yet.
    void prepare();
    // Chooses a voice for the language (a BCP 47 tag, such as "ru"): opened() tells.
    void open(const QString &language);
    // Says text at rate (-1 slowest, 0 normal, 1 fastest): ended() or
    // failed() with id follows. What was being said is cut off.
    void say(int id, const QString &text, double rate);
    // Cuts off what is being said.
    void stop();
    // Drops the connection: the next prepare() or open() connects anew.
    void reset();
    // Leaves the connection to a service that does not answer, with the
    // thread held in it, and goes on with a new one.
    void abandon();

Q_SIGNALS:
    void opened(Controls::SpeechService::Outcome outcome, const QString &language);
    void ended(int id);
    // The service did not take the sentence: gone, or (noService) not to be started.
    void failed(int id, bool noService);

private:
    explicit SpeechService(QObject *parent);
    void startWorker();

    QThread *m_thread = nullptr;
    SpeechWorker *m_worker = nullptr;
};

} // namespace Controls
