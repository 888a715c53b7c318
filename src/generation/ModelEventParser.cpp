/*
 * Turns the lines of an event stream into Events that carry text, an end state and a failure
 * message. parseLine() takes off the "data:" prefix, deals with "[DONE]" and top-level errors
 * itself, and passes other objects to the parser for the format given at construction. Both
 * parsers send text through withPiece(), which records that something was delivered, and a normal
 * end through complete(), which reads that record. It is never reset, so each answer needs its own
 * instance.
 */
#include "generation/ModelEventParser.h"

#include "model/PlatformError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

using namespace Qt::StringLiterals;

const QString ModelEventParser::noTextMessage = u"模型没有返回文字内容，请检查模型配置后重试。"_s;
const QString ModelEventParser::invalidDataMessage = u"模型服务发送了无效的数据。"_s;

static const QString requestFailedMessage = u"模型请求失败。"_s;

namespace {

// A tab is a control character by category, so it is tested by itself; line breaks are controls
// too and are kept.
bool isTrimmable(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

// The payload after "data:", without surrounding tabs and space separators (line breaks stay).
// Usually a view into the line; a copy only when a non-ASCII separator is trimmed.
QByteArray trimmedPayload(QByteArrayView line)
{
    // Starts after the five bytes of "data:", so the caller must have checked the prefix.
    qsizetype begin = 5, end = line.size();
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t'))
        ++begin;
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
    // No bytes are copied here: the payload is valid only while the caller's line is.
    const QByteArray payload = QByteArray::fromRawData(line.data() + begin, end - begin);
    if (payload.isEmpty() || (uchar(payload.front()) < 0x80 && uchar(payload.back()) < 0x80))
        return payload;
    // Rare: a non-ASCII separator (no-break space, ideographic space) at an end.
    const QList<uint> ucs4 = QString::fromUtf8(payload).toUcs4();
    // Trimming goes by code points because a separator may take several bytes: U+3000 is E3 80 80
    // in UTF-8.
    qsizetype b = 0, e = ucs4.size();
    while (b < e && isTrimmable(ucs4[b]))
        ++b;
    while (e > b && isTrimmable(ucs4[e - 1]))
        --e;
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(ucs4.constData()) + b, e - b).toUtf8();
}

// A text message that is not blank: a server error without words gets the generic message.
QString messageText(const QJsonValue &value)
{
    if (!value.isString())
        return {};
    // The text is returned untrimmed; a null string tells the callers that there is no usable
    // message.
    QString text = value.toString();
    return text.trimmed().isEmpty() ? QString() : text;
}

ModelEventParser::Event failed(const QString &message)
{
    return {{}, ModelEventParser::Event::End::failed, message};
}

} // namespace

ModelEventParser::ModelEventParser(ModelRequest::WireFormat format) : m_format(format) {}

ModelEventParser::Event ModelEventParser::complete() const
{
    // An end without any delivered text becomes a failure, even if the service reported success.
    return m_delivered ? Event{{}, Event::End::complete, {}} : failed(noTextMessage);
}

ModelEventParser::Event ModelEventParser::withPiece(QString piece)
{
    // An empty piece, as from a chunk that only names the role, does not count as an answer.
    if (!piece.isEmpty())
        m_delivered = true;
    return {std::move(piece), Event::End::none, {}};
}

ModelEventParser::Event ModelEventParser::parseLine(QByteArrayView line)
{
    if (!line.startsWith("data:"))
        return {};
    QByteArray payload = trimmedPayload(line);
    // The body is UTF-8 text: an invalid byte reads as U+FFFD instead of failing the whole line.
    if (!QByteArrayView(payload).isValidUtf8())
        payload = QString::fromUtf8(payload).toUtf8();
    // The marker is not JSON, so it must be caught before the reader sees it.
    if (payload == "[DONE]")
        return complete();
    if (payload.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    // Broken syntax throws, while valid JSON that is no object, such as [1], ends with a failed
    // event.
    if (error.error != QJsonParseError::NoError)
        throw PlatformError(error.errorString());
    if (!document.isObject())
        return failed(invalidDataMessage);
    const QJsonObject object = document.object();
    const QJsonValue errorValue = object.value("error"_L1);
    // An "error" that is null or a plain string is passed over, and the object goes on to the
    // format's parser.
    if (errorValue.isObject()) {
        const QString message = messageText(errorValue.toObject().value("message"_L1));
        return failed(message.isNull() ? requestFailedMessage : message);
    }
    return m_format == ModelRequest::WireFormat::chatCompletions ? parseChatChunk(object)
                                                                  : parseResponsesEvent(object);
}

ModelEventParser::Event ModelEventParser::parseChatChunk(const QJsonObject &object)
{
    const QJsonValue choices = object.value("choices"_L1);
    if (!choices.isArray())
        return {};
    const QJsonArray array = choices.toArray();
    if (array.isEmpty())
        return {};
    // One choice that is not an object discards the whole chunk, although only the first choice is
    // read.
    for (const QJsonValue &choice : array)
        if (!choice.isObject())
            return {};
    const QJsonObject first = array.first().toObject();
    QString piece;
    const QJsonValue delta = first.value("delta"_L1);
    if (delta.isObject()) {
        const QJsonObject d = delta.toObject();
        const QJsonValue content = d.value("content"_L1);
        const QJsonValue refusal = d.value("refusal"_L1);
        // Content wins over a refusal even when it is an empty string; null content lets the
        // refusal through.
        if (content.isString())
            piece = content.toString();
        else if (refusal.isString())
            piece = refusal.toString();
    }
    const QJsonValue reason = first.value("finish_reason"_L1);
    // Must come before complete(), which reads the delivered flag: a lone chunk with "Hi" and
    // "stop" would otherwise fail as having no text.
    Event event = withPiece(std::move(piece));
    if (!reason.isString())
        return event;
    const QString why = reason.toString();
    const Event end = why == "stop"_L1
                          ? complete()
                          : failed(u"模型提前结束了回答（"_s + why + u"），可以继续生成。"_s);
    event.end = end.end;
    event.failure = end.failure;
    return event;
}

ModelEventParser::Event ModelEventParser::parseResponsesEvent(const QJsonObject &object)
{
    const QJsonValue typeValue = object.value("type"_L1);
    if (!typeValue.isString())
        return {};
    const QString type = typeValue.toString();
    if (type == "response.output_text.delta"_L1 || type == "response.refusal.delta"_L1) {
        const QJsonValue delta = object.value("delta"_L1);
        return delta.isString() ? withPiece(delta.toString()) : Event{};
    }
    if (type == "error"_L1 || type == "response.failed"_L1) {
        // toObject() gives an empty object for a missing value, so the chain needs no checks
        // between its steps. The nested message is preferred over the top-level one.
        QString message = messageText(
            object.value("response"_L1).toObject().value("error"_L1).toObject().value("message"_L1));
        if (message.isNull())
            message = messageText(object.value("message"_L1));
        return failed(message.isNull() ? requestFailedMessage : message);
    }
    if (type == "response.incomplete"_L1)
        return failed(u"服务端中断了回答，可以继续生成。"_s);
    if (type == "response.completed"_L1)
        return complete();
    // Other event types give an empty Event: no text and no end.
    return {};
}
