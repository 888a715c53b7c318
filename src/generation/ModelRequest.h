#pragma once

#include <QByteArray>
#include <QHash>
#include <QNetworkRequest>
#include <QString>

struct Conversation;

// The process environment as captured by the store: variable name to value. A variable is
// present when the map holds its name, whatever the value.
using VeltoEnvironment = QHash<QString, QString>;

// One ready provider request.
class ModelRequest
{
public:
    enum class WireFormat { responses, chatCompletions };

    // Builds the request for the conversation's next answer; throws VeltoError on every refusal.
    ModelRequest(const Conversation &conversation, const VeltoEnvironment &environment);
    ModelRequest(QNetworkRequest urlRequest, QByteArray body, WireFormat format);

    QNetworkRequest urlRequest; // endpoint, headers, transfer timeout (method is always POST)
    QByteArray body;            // the JSON body
    WireFormat format = WireFormat::responses;
};
