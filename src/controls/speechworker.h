#pragma once

#include "speechservice.h"

#include <QObject>
#include <QString>
#include <QTextToSpeech>
#include <QTimer>

#include <optional>

namespace Controls {

// The speech service's thread side: owns the connection (a QTextToSpeech) and
// tells which sentence ended. The engine tells its state only, not of which
// message: a sentence is said only once the events of one cut off before it
// have come, so that every state change after it is its own.
class SpeechWorker final : public QObject
{
    Q_OBJECT

public:
    explicit SpeechWorker(QObject *parent = nullptr);

    void prepare();
    void open(const QString &language);
    void say(int id, const QString &text, double rate);
    void stop();
    void reset();

Q_SIGNALS:
    void opened(Controls::SpeechService::Outcome outcome, const QString &language);
    void ended(int id);
    void failed(int id, bool noService);

private:
    struct Sentence
    {
        int id;
        QString text;
        double rate;
    };

    SpeechService::Outcome choose();
    void sayNow(const Sentence &sentence);
    void cutOff();
    void settled();
    void stateChanged(QTextToSpeech::State state);

    QTextToSpeech *m_speech = nullptr;
    QString m_language;
    double m_rate = 0.0;    // the connection's rate (a new one starts at the normal rate)
    int m_current = -1;     // the sentence said last, until it ends
    bool m_begun = false;
    bool m_refused = false; // the service did not take the sentence
    // After a cut-off: its events may still come; the next sentence waits.
    bool m_settling = false;
    bool m_settleOnReady = false; // the cut-off one had begun: its end is awaited
    std::optional<Sentence> m_next;
    QTimer m_quiet; // no event for a while: none is coming
    QTimer m_settleLimit;
};

} // namespace Controls
