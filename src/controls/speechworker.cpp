#include "speechworker.h"

#include <QLocale>

#include <utility>

namespace Controls {

namespace {

// Qt's plug-in for speech-dispatcher.
const QString Engine = QStringLiteral("speechd");

// After a sentence is cut off before its beginning was told, how long the
// service must stay silent before the events of it count as not coming, and
// the longest a cut-off may hold the next sentence back (ms).
constexpr int QuietAfterCut = 150;
constexpr int SettleAtMost = 1000;

} // namespace

SpeechWorker::SpeechWorker(QObject *parent)
    : QObject(parent)
    , m_quiet(this)
    , m_settleLimit(this)
{
    // Children, so that they move to the worker's thread with it.
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(QuietAfterCut);
    connect(&m_quiet, &QTimer::timeout, this, &SpeechWorker::settled);
    m_settleLimit.setSingleShot(true);
    m_settleLimit.setInterval(SettleAtMost);
    connect(&m_settleLimit, &QTimer::timeout, this, &SpeechWorker::settled);
}

void SpeechWorker::prepare()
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

void SpeechWorker::open(const QString &language)
{
    m_language = language;
    Q_EMIT opened(choose(), language);
}

void SpeechWorker::say(int id, const QString &text, double rate)
{
    // Qt's plug-in cuts off what it knows to be spoken only: a sentence not
    // told to have begun would go on, and the new one wait behind it.
    if (m_current >= 0)
        cutOff();
    if (m_settling) {
        m_next = Sentence{id, text, rate};
        return;
    }
    sayNow({id, text, rate});
}

void SpeechWorker::sayNow(const Sentence &sentence)
{
    // A service gone since the last sentence refuses the next at once:
    // connected anew (which starts it again), once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_speech && choose() != SpeechService::Outcome::Ready) {
            m_current = -1;
            Q_EMIT failed(sentence.id, true);
            return;
        }
        // Qt reads the rate back before setting it, which crashes in
        // libspeechd on a connection whose service has died: a new rate is
        // set on a connection of its own, made now.
        if (sentence.rate != m_rate) {
            reset();
            if (choose() != SpeechService::Outcome::Ready) {
                Q_EMIT failed(sentence.id, true);
                return;
            }
            m_speech->setRate(sentence.rate);
            m_rate = sentence.rate;
        }
        m_current = sentence.id;
        m_begun = false;
        m_refused = false;
        m_speech->say(sentence.text);
        if (!m_refused)
            return;
        reset();
    }
    Q_EMIT failed(sentence.id, false);
}

void SpeechWorker::stop()
{
    m_next.reset();
    if (m_current >= 0)
        cutOff();
}

// Cuts off the sentence said last; the next waits for its end to be told (it
// had begun), or for a silence that tells no event of it is coming.
void SpeechWorker::cutOff()
{
    m_current = -1;
    if (!m_speech)
        return;
    m_settleOnReady = m_speech->state() == QTextToSpeech::Speaking;
    m_speech->stop();
    m_settling = true;
    m_settleLimit.start();
    if (!m_settleOnReady)
        m_quiet.start();
}

void SpeechWorker::settled()
{
    m_quiet.stop();
    m_settleLimit.stop();
    m_settling = false;
    if (m_next)
        sayNow(*std::exchange(m_next, std::nullopt));
}

void SpeechWorker::reset()
{
    m_current = -1;
    m_rate = 0.0;
    // A new connection hears nothing of the old one's sentences.
    m_quiet.stop();
    m_settleLimit.stop();
    m_settling = false;
    m_next.reset();
    // Qt's plug-in tells every connection's events to every engine still
    // there: the old one is gone before a new one is made.
    if (m_speech)
        m_speech->disconnect(this);
    delete std::exchange(m_speech, nullptr);
}

// Connects if need be and sets the voice for m_language.
SpeechService::Outcome SpeechWorker::choose()
{
    prepare();
    // Asked of the service itself: its voices. With no locale set up in the
    // environment the engine reports an error although it is connected.
    const QList<QLocale> locales = m_speech ? m_speech->availableLocales() : QList<QLocale>();
    // No voice at all: no service to speak with (none, or one that failed as
    // it was reached); the next reading connects anew.
    if (locales.isEmpty()) {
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

void SpeechWorker::stateChanged(QTextToSpeech::State state)
{
    if (m_settling) {
        if (m_settleOnReady && state == QTextToSpeech::Ready)
            settled();
        else if (!m_settleOnReady)
            m_quiet.start();
        return;
    }
    if (m_current < 0)
        return;
    if (state == QTextToSpeech::Speaking) {
        m_begun = true;
    } else if (state == QTextToSpeech::Ready && m_begun) {
        Q_EMIT ended(std::exchange(m_current, -1));
    }
}

} // namespace Controls
