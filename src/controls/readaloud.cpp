#include "readaloud.h"

#include "readaloudscript.h"

#include <QLocale>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <cmath>

namespace Controls {

namespace {

// One step of slower or faster, on the service's scale (-1 … 1).
constexpr double RateStep = 0.2;

const QString NoServiceLine = QStringLiteral("Чтение вслух недоступно: нет службы речи (speech-dispatcher)");
const QString GoneLine = QStringLiteral("Служба речи перестала отвечать, чтение остановлено");
const QString SilentLine = QStringLiteral("Служба речи не отвечает, чтение не началось");

// The longest the service may take to start and tell its voices (ms): it is
// started on first use, which takes a moment or two.
constexpr int StartLimit = 10000;

} // namespace

ReadAloud::ReadAloud(ReadAloudBar *bar, QObject *parent)
    : QObject(parent)
    , m_bar(bar)
    , m_service(SpeechService::instance())
{
    m_limit.setSingleShot(true);
    // A service that does not answer in time is left, and the next reading connects anew.
    connect(&m_limit, &QTimer::timeout, this, [this] {
        if (m_state != State::Starting && m_state != State::Reading)
            return;
        const bool starting = m_state == State::Starting;
        m_service->abandon();
        end(starting ? SilentLine : GoneLine);
    });
    connect(m_bar, &ReadAloudBar::triggered, this, &ReadAloud::act);
    connect(m_service, &SpeechService::opened, this, [this](SpeechService::Outcome outcome, const QString &language) {
        if (m_state == State::Starting && language == m_language)
            opened(outcome);
    });
    connect(m_service, &SpeechService::ended, this, &ReadAloud::ended);
    connect(m_service, &SpeechService::failed, this, [this](int id, bool noService) {
        if (id == m_said && m_state == State::Reading)
            end(noService ? NoServiceLine : GoneLine);
    });
}

ReadAloud::~ReadAloud()
{
    // Told, not waited for: the window closes at once.
    if (m_state == State::Reading && m_service)
        m_service->stop();
    runInPage(QStringLiteral("clear()"));
}

int ReadAloud::limitFor(const QString &sentence, double rate)
{
    // About 15 characters a second at the normal rate; allowed a third of
    // that, and half as fast again at the slowest rate, plus the service's start.
    const double slower = rate < 0 ? 1.0 - rate : 1.0;
    return 8000 + int(sentence.size() * 200 * slower);
}

bool ReadAloud::isActive() const
{
    return m_state != State::Idle;
}

void ReadAloud::toggle(QWebEnginePage *page)
{
    switch (m_state) {
    case State::Reading:
    case State::Paused:
        if (page == m_page) {
            act(ReadAloudBar::Action::PauseOrResume);
            return;
        }
        break;
    case State::Starting:
        if (page == m_page)
            return;
        break;
    case State::Idle:
    case State::Told:
        break;
    }
    start(page);
}

void ReadAloud::start(QWebEnginePage *page)
{
    stop();
    m_page = page;
    m_state = State::Starting;
    const int generation = ++m_generation;
    // The service starts while the page is read.
    m_service->prepare();
    m_limit.start(StartLimit);
    m_bar->showLine(QStringLiteral("Подготовка к чтению…"));
    const QPointer<ReadAloud> self(this);
    // The script comes with the first call in a document; the later calls are short.
    page->runJavaScript(readAloudScript() + readAloudCall(QStringLiteral("collect(true)")),
                        QWebEngineScript::ApplicationWorld, [self, generation](const QVariant &result) {
                            if (self)
                                self->collected(generation, result);
                        });
}

void ReadAloud::collected(int generation, const QVariant &result)
{
    if (generation != m_generation || m_state != State::Starting)
        return;
    const QVariantMap found = result.toMap();
    m_sentences = found.value(QStringLiteral("sentences")).toStringList();
    m_language = found.value(QStringLiteral("language")).toString().trimmed();
    if (m_sentences.isEmpty()) {
        tell(QStringLiteral("Здесь нечего читать"));
        return;
    }
    // A page that names no language is read as the textbook is: in Russian.
    if (m_language.isEmpty())
        m_language = QStringLiteral("ru");
    m_service->open(m_language);
}

void ReadAloud::opened(SpeechService::Outcome outcome)
{
    switch (outcome) {
    case SpeechService::Outcome::Ready:
        m_at = 0;
        m_state = State::Reading;
        speak();
        break;
    case SpeechService::Outcome::NoService:
        tell(NoServiceLine);
        break;
    case SpeechService::Outcome::NoVoice:
        tell(QStringLiteral("Чтение вслух недоступно: нет голоса для языка страницы (%1)")
                 .arg(QLocale(m_language).nativeLanguageName()));
        break;
    }
}

// Says the sentence at m_at, highlighted.
void ReadAloud::speak()
{
    const QString &sentence = m_sentences.at(m_at);
    runInPage(QStringLiteral("show(%1)").arg(m_at));
    m_service->say(++m_said, sentence, m_rate);
    m_limit.start(limitFor(sentence, m_rate));
    showState();
}

void ReadAloud::ended(int id)
{
    if (id != m_said || m_state != State::Reading)
        return;
    m_limit.stop();
    if (m_at + 1 >= m_sentences.size()) {
        stop();
        return;
    }
    ++m_at;
    speak();
}

void ReadAloud::act(ReadAloudBar::Action action)
{
    if (m_state == State::Idle)
        return;
    // After a line (no service, a service gone), the reading's key tries again.
    if (m_state == State::Told && action == ReadAloudBar::Action::PauseOrResume && m_page) {
        start(m_page);
        return;
    }
    const bool reading = m_state == State::Reading || m_state == State::Paused;
    switch (action) {
    case ReadAloudBar::Action::None:
        break;
    case ReadAloudBar::Action::Stop:
        stop();
        break;
    case ReadAloudBar::Action::PauseOrResume:
        if (m_state == State::Reading) {
            m_state = State::Paused;
            ++m_said;
            m_limit.stop();
            m_service->stop();
            showState();
        } else if (m_state == State::Paused) {
            m_state = State::Reading;
            speak();
        }
        break;
    case ReadAloudBar::Action::Previous:
        if (reading)
            go(m_at - 1);
        break;
    case ReadAloudBar::Action::Next:
        if (reading)
            go(m_at + 1);
        break;
    case ReadAloudBar::Action::Slower:
        if (reading)
            setRate(m_rate - RateStep);
        break;
    case ReadAloudBar::Action::Faster:
        if (reading)
            setRate(m_rate + RateStep);
        break;
    }
}

void ReadAloud::go(int at)
{
    if (at < 0 || at >= m_sentences.size())
        return;
    m_at = at;
    if (m_state == State::Reading) {
        speak();
        return;
    }
    runInPage(QStringLiteral("show(%1)").arg(m_at));
    showState();
}

// Heard from the next sentence on.
void ReadAloud::setRate(double rate)
{
    m_rate = qBound(-1.0, std::round(rate / RateStep) * RateStep, 1.0);
    showState();
}

void ReadAloud::showState()
{
    m_bar->showReading(m_at + 1, int(m_sentences.size()), m_rate, m_state == State::Paused);
}

void ReadAloud::stop()
{
    const bool speaking = m_state == State::Reading;
    const bool was = m_state != State::Idle;
    m_state = State::Idle;
    ++m_generation;
    ++m_said;
    m_limit.stop();
    if (speaking)
        m_service->stop();
    runInPage(QStringLiteral("clear()"));
    m_page = nullptr;
    m_sentences.clear();
    m_bar->hide();
    if (was)
        Q_EMIT stopped();
}

// The reading ended with a line in the bar; the key starts it again.
void ReadAloud::end(const QString &line)
{
    const QPointer<QWebEnginePage> page = m_page;
    stop();
    m_page = page;
    tell(line);
}

// A line in the bar, and nothing read.
void ReadAloud::tell(const QString &line)
{
    m_limit.stop();
    runInPage(QStringLiteral("clear()"));
    m_state = State::Told;
    m_bar->showLine(line);
}

void ReadAloud::runInPage(const QString &call)
{
    if (m_page)
        m_page->runJavaScript(readAloudCall(call), QWebEngineScript::ApplicationWorld);
}

} // namespace Controls
