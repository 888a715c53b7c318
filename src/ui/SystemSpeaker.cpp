#include "ui/SystemSpeaker.h"

#include "ui/SpeechService.h"

#include <QCoreApplication>
#include <QMutex>
#include <atomic>
#include <QPointer>
#include <QTextToSpeech>
#include <QThread>

using namespace Qt::StringLiterals;

// What the engine's thread and the speaker share.
struct SystemSpeaker::Shared
{
    std::atomic<bool> speaking{false};
    QMutex lock;
    QString startedServer; // the socket of the speech server the engine's start brought up, if any
};

// The engine's side, on the speaker's thread.
class SystemSpeaker::Engine : public QObject
{
public:
    Engine(QPointer<SystemSpeaker> owner, std::shared_ptr<Shared> shared)
        : m_owner(std::move(owner)), m_shared(std::move(shared))
    {
    }

    void say(const QString &text)
    {
        if (!ensure()) {
            tell(noEngineMessage());
            return;
        }
        // A new utterance replaces the running one instead of queueing behind it.
        m_speech->stop(QTextToSpeech::BoundaryHint::Immediate);
        // Starts from the default locale, not the one set last, so a switch lasts for one text:
        // with an English default, "你好" selects the first Chinese locale and a following "hello"
        // goes back to English.
        const QLocale locale = localeFor(text, m_defaultLocale, m_speech->availableLocales());
        if (locale != m_speech->locale())
            m_speech->setLocale(locale);
        if (m_speech->state() == QTextToSpeech::Error) {
            // An engine that failed to start (no speech service, no audio device) reports nothing more.
            tell(failureMessage(m_speech->errorString()));
            return;
        }
        m_speech->say(text);
    }

    void stop()
    {
        if (m_speech)
            m_speech->stop(QTextToSpeech::BoundaryHint::Immediate);
    }

private:
    bool ensure()
    {
        if (m_speech)
            return true;
        if (m_tried)
            return false;
        m_tried = true;
        const QString engine = preferredEngine(QTextToSpeech::availableEngines());
        if (engine.isEmpty())
            return false;
        // The client library starts a server of its own when none answers; that one is the
        // application's, to end when it quits.
        if (engine == u"speechd"_s) {
            const QString socket = SpeechService::defaultSocket();
            if (!socket.isEmpty() && !SpeechService::isRunning(socket)) {
                const QMutexLocker locker(&m_shared->lock);
                m_shared->startedServer = socket;
            }
        }
        m_speech = new QTextToSpeech(engine, this);
        m_defaultLocale = m_speech->locale();
        connect(m_speech, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
            m_shared->speaking.store(state == QTextToSpeech::Speaking);
        });
        connect(m_speech, &QTextToSpeech::errorOccurred, this,
                [this](QTextToSpeech::ErrorReason, const QString &reason) { tell(failureMessage(reason)); });
        return true;
    }

    void tell(const QString &problem)
    {
        // The owner is tested when the queued call runs, not when it is posted, so a message that
        // arrives after the speaker was deleted is dropped.
        QMetaObject::invokeMethod(
            qApp, [owner = m_owner, problem] {
                if (owner)
                    owner->report(problem);
            },
            Qt::QueuedConnection);
    }

    QPointer<SystemSpeaker> m_owner;
    std::shared_ptr<Shared> m_shared;
    QTextToSpeech *m_speech = nullptr;
    QLocale m_defaultLocale;
    bool m_tried = false;
};

SystemSpeaker::SystemSpeaker(QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_thread = new QThread;
    m_thread->setObjectName(u"Velto speech"_s);
    m_engine = new Engine(QPointer<SystemSpeaker>(this), m_shared);
    m_engine->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_engine, &QObject::deleteLater);
    m_thread->start();
}

SystemSpeaker::~SystemSpeaker()
{
    Engine *engine = m_engine;
    QMetaObject::invokeMethod(engine, [engine] { engine->stop(); }, Qt::QueuedConnection);
    m_thread->quit();
    // An idle engine closes its connection at once. One that waits for the server does not: a
    // server whose output module hangs (no audio device) never answers a stop, and the voice list
    // of a server being started takes seconds to read.
    bool ended = m_thread->wait(250);
    // The server the engine brought up ends with the application; its end also releases an engine
    // waiting for it.
    endStartedServer();
    if (!ended) {
        ended = m_thread->wait(2000);
        endStartedServer(); // one that came up meanwhile
    }
    // Otherwise the thread is left to end with the process.
    if (ended)
        delete m_thread;
}

void SystemSpeaker::endStartedServer()
{
    QString socket;
    {
        const QMutexLocker locker(&m_shared->lock);
        socket = m_shared->startedServer;
    }
    if (!socket.isEmpty())
        SpeechService::end(socket);
}

void SystemSpeaker::report(const QString &problem)
{
    if (onProblem)
        onProblem(problem);
}

QString SystemSpeaker::noEngineMessage()
{
    return u"没有可用的朗读引擎，请安装 speech-dispatcher 与语音。"_s;
}

QString SystemSpeaker::failureMessage(const QString &reason)
{
    if (reason.trimmed().isEmpty())
        return u"无法朗读，请检查语音服务与音频设备。"_s;
    return u"无法朗读，请检查语音服务与音频设备：%1"_s.arg(reason.trimmed());
}

QString SystemSpeaker::preferredEngine(const QStringList &engines)
{
    if (engines.contains(u"speechd"_s))
        return u"speechd"_s;
    // value(0) yields an empty string for an empty list, which ensure() reads as "no engine".
    return engines.value(0);
}

std::optional<QLocale::Language> SystemSpeaker::languageOf(const QString &text)
{
    // Full code points are needed because rarer Han characters, such as U+20000, take two UTF-16
    // units. One Han character is enough: "OK 好" counts as Chinese.
    const QList<uint> codePoints = text.toUcs4();
    for (const uint c : codePoints) {
        if (QChar::script(char32_t(c)) == QChar::Script_Han)
            return QLocale::Chinese;
    }
    return std::nullopt;
}

QLocale SystemSpeaker::localeFor(const QString &text, const QLocale &current, const QList<QLocale> &available)
{
    const std::optional<QLocale::Language> language = languageOf(text);
    // A current voice of the right language wins over the list, so zh_TW is kept even if zh_CN is
    // listed first.
    if (!language || current.language() == *language)
        return current;
    for (const QLocale &locale : available) {
        if (locale.language() == *language)
            return locale;
    }
    return current;
}

bool SystemSpeaker::isSpeaking() const
{
    return m_shared->speaking.load();
}

void SystemSpeaker::stop()
{
    // Marked at once, so a new utterance right after never sees the old one as still speaking.
    m_shared->speaking.store(false);
    Engine *engine = m_engine;
    QMetaObject::invokeMethod(engine, [engine] { engine->stop(); }, Qt::QueuedConnection);
}

// Returns before anything is spoken; isSpeaking() turns true once the engine reports the Speaking
// state.
void SystemSpeaker::say(const QString &text)
{
    Engine *engine = m_engine;
    QMetaObject::invokeMethod(engine, [engine, text] { engine->say(text); }, Qt::QueuedConnection);
}
