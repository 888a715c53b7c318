#pragma once

#include "generation/ModelRequest.h"

#include <QByteArrayView>
#include <QString>

// Reads one provider's answer, one event-stream line at a time, in either wire format.
class ModelEventParser
{
public:
    struct Event
    {
        enum class End { none, complete, failed };
        QString piece;   // text to deliver first (empty: nothing)
        End end = End::none;
        QString failure; // with End::failed: the message of the VeltoError to throw after the piece
    };

    explicit ModelEventParser(ModelRequest::WireFormat format);

    // Interprets one line. An invalid JSON payload throws PlatformError with the reader's error.
    Event parseLine(QByteArrayView line);

    bool delivered() const { return m_delivered; }

    static const QString noTextMessage;
    static const QString invalidDataMessage;

private:
    Event parseChatChunk(const QJsonObject &object);
    Event parseResponsesEvent(const QJsonObject &object);
    Event complete() const;
    Event withPiece(QString piece);

    ModelRequest::WireFormat m_format;
    bool m_delivered = false;
};
