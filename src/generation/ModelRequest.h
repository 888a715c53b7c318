#pragma once

#include <QByteArray>
#include <QHash>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>

class Conversation;

// The process environment as captured by the store: variable name to value. A variable is
// present when the map holds its name, whatever the value.
using VeltoEnvironment = QHash<QString, QString>;

// One ready provider request.
class ModelRequest
{
public:
    enum class WireFormat { responses, chatCompletions };

    // Builds the request for the conversation's next answer; throws VeltoError on every refusal.
    // Pure: reads nothing but its arguments and, without VELTO_TARGET_LANGUAGE, the user's locale.
    ModelRequest(const Conversation &conversation, const VeltoEnvironment &environment);
    ModelRequest(QNetworkRequest urlRequest, QByteArray body, WireFormat format);

    QNetworkRequest urlRequest; // endpoint, headers, transfer timeout (method is always POST)
    QByteArray body;            // the JSON body
    WireFormat format = WireFormat::responses;

    static constexpr int timeoutMs = 120000;
    static const QString openAIEndpoint;

    // The target language without VELTO_TARGET_LANGUAGE: the native name of the first preferred
    // language ("zh-Hans" when there is none), or "中文" when it has no name.
    static QString defaultTargetLanguage(const QStringList &preferredLanguages);

private:
    static QString expand(const QString &templateText, const QString &input, const QString &language);
};
