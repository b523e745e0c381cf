#pragma once

#include "readaloudbar.h"
#include "speechservice.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QWebEnginePage;

namespace Controls {

// Reads a page aloud, sentence by sentence, through the desktop's speech
// service, with the sentence read highlighted in the page (readaloudscript.*)
// and the bar showing where it is. Pausing cuts the sentence off and says it
// again on resuming (speech-dispatcher pauses only between messages).
class ReadAloud final : public QObject
{
    Q_OBJECT

public:
    ReadAloud(ReadAloudBar *bar, QObject *parent);
    ~ReadAloud() override;

    // Reads page aloud from its selection, or else from its first paragraph
    // in sight; while it is read, pauses or resumes.
    void toggle(QWebEnginePage *page);
    // Whether the bar is up (reading, paused, or a line saying why not).
    bool isActive() const;
    void act(ReadAloudBar::Action action);
    // Stops reading, removes the highlight and hides the bar.
    void stop();

    // The longest a sentence may take to end, from its request (ms), before
    // the service counts as gone: generous for the slowest rate.
    static int limitFor(const QString &sentence, double rate);

Q_SIGNALS:
    // The reading ended (stopped, or its last sentence said).
    void stopped();

private:
    enum class State { Idle, Starting, Reading, Paused, Told };

    void start(QWebEnginePage *page);
    void collected(int generation, const QVariant &result);
    void opened(SpeechService::Outcome outcome);
    void speak();
    void ended(int id);
    void end(const QString &line);
    void tell(const QString &line);
    void go(int at);
    void setRate(double rate);
    void showState();
    void runInPage(const QString &call);

    ReadAloudBar *m_bar = nullptr;
    QPointer<SpeechService> m_service; // the process's
    QPointer<QWebEnginePage> m_page;
    State m_state = State::Idle;
    QStringList m_sentences;
    QString m_language;
    int m_at = 0;
    double m_rate = 0.0;
    int m_generation = 0; // the reading; answers for an earlier one are dropped
    int m_said = 0;       // the id of the sentence asked for last
    QTimer m_limit;       // the service not started or a sentence not ended by then: it is gone
};

} // namespace Controls
