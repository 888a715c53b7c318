#include "model/ConversationMessage.h"

#include "model/JsonRead.h"
#include "model/JsonWrite.h"
#include "model/TextRules.h"

using namespace Qt::Literals::StringLiterals;

QString ConversationMessage::textWithQuote() const
{
    if (!quote || quote->isEmpty())
        return text;
    QString result = u"引用：\n"_s + *quote;
    if (!text.isEmpty())
        result += u"\n\n"_s + text;
    return result;
}

QJsonObject ConversationMessage::toJson(const AssetContext *assets) const
{
    QJsonObject json;
    json.insert("id"_L1, JsonWrite::uuid(id));
    json.insert("role"_L1, QString(MessageRoles::name(role)));
    json.insert("text"_L1, text);
    json.insert("attachments"_L1, JsonWrite::records(attachments, assets));
    if (source)
        json.insert("source"_L1, *source);
    if (quote)
        json.insert("quote"_L1, *quote);
    json.insert("bookmarked"_L1, bookmarked);
    json.insert("interrupted"_L1, interrupted);
    json.insert("createdAt"_L1, JsonWrite::date(createdAt, "createdAt"_L1));
    return json;
}

ConversationMessage ConversationMessage::fromJson(const QJsonObject &json, const AssetContext *assets)
{
    ConversationMessage message;
    message.id = JsonRead::uuid(json, "id"_L1);
    const QString role = JsonRead::string(json, "role"_L1);
    const std::optional<MessageRole> parsedRole = MessageRoles::fromName(role);
    if (!parsedRole)
        JsonRead::fail(u"role"_s, u"不是已知的角色（应为 user 或 assistant）。"_s);
    message.role = *parsedRole;
    message.text = JsonRead::string(json, "text"_L1);
    message.attachments = JsonRead::list<MessageAttachment>(json, "attachments"_L1, assets);
    message.source = JsonRead::optionalString(json, "source"_L1);
    message.quote = JsonRead::optionalString(json, "quote"_L1);
    message.bookmarked = JsonRead::boolean(json, "bookmarked"_L1);
    message.interrupted = JsonRead::boolean(json, "interrupted"_L1);
    message.createdAt = JsonRead::date(json, "createdAt"_L1);
    return message;
}

bool operator==(const ConversationMessage &a, const ConversationMessage &b)
{
    return a.id == b.id && a.role == b.role && TextRules::canonicallyEqual(a.text, b.text)
           && a.attachments == b.attachments && TextRules::canonicallyEqual(a.source, b.source)
           && TextRules::canonicallyEqual(a.quote, b.quote) && a.bookmarked == b.bookmarked
           && a.interrupted == b.interrupted && a.createdAt == b.createdAt;
}
