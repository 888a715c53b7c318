#pragma once

#include "ui/Speaker.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

class QThread;

// The desktop's speech service through QTextToSpeech: the speech-dispatcher engine when present,
// else the first engine. The engine's default voice is kept unless it speaks another language than
// the text (Chinese text, English voice); then the first Chinese voice is used.
// The engine lives on a thread of its own: starting it reads the service's whole voice list, which
// takes seconds, and the window must not wait for that. A speech-dispatcher server that the
// engine's start brought up (none answered before) is ended when the speaker goes.
class SystemSpeaker : public QObject, public Speaker
{
    Q_OBJECT

public:
    explicit SystemSpeaker(QObject *parent = nullptr);
    ~SystemSpeaker() override;

    bool isSpeaking() const override;
    void stop() override;
    void say(const QString &text) override;

    // The engine to use among those available: "speechd" when listed, else the first; empty for none.
    static QString preferredEngine(const QStringList &engines);
    // The language a text is in for choosing a voice: Chinese when it holds Han characters, else
    // nothing in particular (the default voice is kept).
    static std::optional<QLocale::Language> languageOf(const QString &text);
    // The locale to speak a text in: the current one when it fits the text's language, else the first
    // available one of that language, else the current one.
    static QLocale localeFor(const QString &text, const QLocale &current, const QList<QLocale> &available);

    static QString noEngineMessage();
    static QString failureMessage(const QString &reason);

private:
    class Engine;
    struct Shared;
    void report(const QString &problem);
    void endStartedServer();

    QThread *m_thread = nullptr;
    Engine *m_engine = nullptr; // lives on m_thread
    std::shared_ptr<Shared> m_shared;
};
