#include "ui/SystemSpeaker.h"

#include <QTextToSpeech>
#include <QVoice>

using namespace Qt::StringLiterals;

SystemSpeaker::SystemSpeaker(QObject *parent) : QObject(parent) {}

SystemSpeaker::~SystemSpeaker()
{
    if (m_engine)
        m_engine->stop(QTextToSpeech::BoundaryHint::Immediate);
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
    return engines.value(0);
}

std::optional<QLocale::Language> SystemSpeaker::languageOf(const QString &text)
{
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
    if (!language || current.language() == *language)
        return current;
    for (const QLocale &locale : available) {
        if (locale.language() == *language)
            return locale;
    }
    return current;
}

bool SystemSpeaker::ensureEngine()
{
    if (m_engine)
        return true;
    if (m_triedEngine)
        return false;
    m_triedEngine = true;
    const QString engine = preferredEngine(QTextToSpeech::availableEngines());
    if (engine.isEmpty())
        return false;
    m_engine = new QTextToSpeech(engine, this);
    m_defaultLocale = m_engine->locale();
    connect(m_engine, &QTextToSpeech::errorOccurred, this,
            [this](QTextToSpeech::ErrorReason, const QString &reason) {
                if (onProblem)
                    onProblem(failureMessage(reason));
            });
    return true;
}

bool SystemSpeaker::isSpeaking() const
{
    return m_engine && m_engine->state() == QTextToSpeech::Speaking;
}

void SystemSpeaker::stop()
{
    if (m_engine)
        m_engine->stop(QTextToSpeech::BoundaryHint::Immediate);
}

void SystemSpeaker::say(const QString &text)
{
    if (!ensureEngine()) {
        if (onProblem)
            onProblem(noEngineMessage());
        return;
    }
    const QLocale locale = localeFor(text, m_defaultLocale, m_engine->availableLocales());
    if (locale != m_engine->locale())
        m_engine->setLocale(locale);
    if (m_engine->state() == QTextToSpeech::Error) {
        // An engine that failed to start (no speech service, no audio device) reports nothing more.
        if (onProblem)
            onProblem(failureMessage(m_engine->errorString()));
        return;
    }
    m_engine->say(text);
}
