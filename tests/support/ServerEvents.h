#pragma once

#include "support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

// Server-sent event bodies in the two formats the model service reads (chat completions and
// Responses), for the loopback server to send:
//
//   server.route(path, ServerEvents::eventStream().write(ServerEvents::chatPiece(u"你好"_s))
//                          .write(ServerEvents::chatStop).write(ServerEvents::done));
namespace ServerEvents {

// A 200 response that streams the events written into it: "text/event-stream", chunked.
inline LoopbackHttpServer::Response eventStream()
{
    return LoopbackHttpServer::Response(200).header("Content-Type", "text/event-stream").chunked();
}

// A chat-completions event whose delta carries `content` between the JSON string's quotes as it
// stands: escapes, or bytes that are not UTF-8, reach the client unchanged.
inline QByteArray rawChatPiece(const QByteArray &content)
{
    return "data: {\"choices\":[{\"delta\":{\"content\":\"" + content + "\"},\"finish_reason\":null}]}\n\n";
}

// A chat-completions event whose delta carries `text`.
inline QByteArray chatPiece(const QString &text)
{
    const QByteArray quoted = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact); // ["…"]
    return rawChatPiece(quoted.mid(2, quoted.size() - 4));
}

// A Responses "response.output_text.delta" event, its delta taken as it stands like rawChatPiece's.
inline QByteArray rawDeltaEvent(const QByteArray &content)
{
    return "data: {\"type\":\"response.output_text.delta\",\"delta\":\"" + content + "\"}\n\n";
}

// The chat-completions event that ends an answer.
inline const QByteArray chatStop = R"(data: {"choices":[{"delta":{},"finish_reason":"stop"}]})" "\n\n";
// The Responses event that ends an answer.
inline const QByteArray completed = R"(data: {"type":"response.completed","response":{}})" "\n\n";
// The chat-completions stream's closing line.
inline const QByteArray done = "data: [DONE]\n\n";

} // namespace ServerEvents
