/*
 * Composes the text of a message together with its quote, and codes and compares messages.
 * toJson() and fromJson() mirror each other key by key: source and quote may be absent, the rest
 * is read as required. Attachments receive the asset context from the caller.
 */
#include "model/ConversationMessage.h"

#include "model/JsonObjectTemplate.h"
#include "model/JsonRead.h"
#include "model/JsonWrite.h"
#include "model/TextRules.h"

using namespace Qt::Literals::StringLiterals;

QString ConversationMessage::textWithQuote() const
{
    // An empty quote is treated like a missing one, so no heading appears without content.
    if (!quote || quote->isEmpty())
        return text;
    // Quote "A" with text "B" gives "引用：\nA\n\nB"; with an empty text it ends after "A", without
    // trailing blank lines.
    QString result = u"引用：\n"_s + *quote;
    if (!text.isEmpty())
        result += u"\n\n"_s + text;
    return result;
}

QJsonObject ConversationMessage::toJson(const AssetContext *assets) const
{
    // Positions in the shape below: reorder or extend both together.
    enum { Id, Role, Text, Attachments, Bookmarked, Interrupted, CreatedAt };
    static const JsonObjectTemplate shape{"id"_L1,          "role"_L1,        "text"_L1,     "attachments"_L1,
                                          "bookmarked"_L1, "interrupted"_L1, "createdAt"_L1};
    JsonObjectTemplate::Writer writer(shape);
    writer.set(Id, JsonWrite::uuid(id));
    // Stored by name, which fromJson() turns back through MessageRoles::fromName(), so the enum's
    // numeric values never enter the file.
    writer.set(Role, QString(MessageRoles::name(role)));
    writer.set(Text, text);
    writer.set(Attachments, JsonWrite::records(attachments, assets));
    writer.set(Bookmarked, bookmarked);
    writer.set(Interrupted, interrupted);
    writer.set(CreatedAt, JsonWrite::date(createdAt, "createdAt"_L1));
    QJsonObject json = writer.take();
    // Added after take(), because these two keys exist only for some messages and the shape lists
    // fixed ones.
    JsonWrite::insertIfPresent(json, "source"_L1, source);
    JsonWrite::insertIfPresent(json, "quote"_L1, quote);
    return json;
}

ConversationMessage ConversationMessage::fromJson(const QJsonObject &json, const AssetContext *assets)
{
    ConversationMessage message;
    message.id = JsonRead::uuid(json, "id"_L1);
    const QString role = JsonRead::string(json, "role"_L1);
    const std::optional<MessageRole> parsedRole = MessageRoles::fromName(role);
    // An unknown name is an error and does not fall back to the default role, which would turn the
    // message into a user's.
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
    // The optional source and quote go through canonicallyEqual() just like the text, not through
    // the == of std::optional.
    return a.id == b.id && a.role == b.role && TextRules::canonicallyEqual(a.text, b.text)
           && a.attachments == b.attachments && TextRules::canonicallyEqual(a.source, b.source)
           && TextRules::canonicallyEqual(a.quote, b.quote) && a.bookmarked == b.bookmarked
           && a.interrupted == b.interrupted && a.createdAt == b.createdAt;
}
