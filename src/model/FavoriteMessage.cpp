/*
 * Codes and compares favorites, each of which names its conversation and message by UUID but
 * carries its own text, table and attachments. Decoding therefore needs no lookup of the message.
 * All keys are written on every call and read back as required, so unlike a message a favorite has
 * no optional ones.
 */
#include "model/FavoriteMessage.h"

#include "model/JsonObjectTemplate.h"
#include "model/JsonRead.h"
#include "model/JsonWrite.h"
#include "model/TextRules.h"

using namespace Qt::Literals::StringLiterals;

QJsonObject FavoriteMessage::toJson(const AssetContext *assets) const
{
    // Each enumerator is the index of its key in the shape, so the two sequences must match.
    enum { ConversationID, MessageID, Table, Text, Attachments, CreatedAt };
    static const JsonObjectTemplate shape{"conversationID"_L1, "messageID"_L1,   "table"_L1,
                                          "text"_L1,           "attachments"_L1, "createdAt"_L1};
    JsonObjectTemplate::Writer writer(shape);
    writer.set(ConversationID, JsonWrite::uuid(conversationID));
    writer.set(MessageID, JsonWrite::uuid(messageID));
    writer.set(Table, table);
    writer.set(Text, text);
    writer.set(Attachments, JsonWrite::records(attachments, assets));
    writer.set(CreatedAt, JsonWrite::date(createdAt, "createdAt"_L1));
    // No optional keys follow, so the writer's object is returned directly.
    return writer.take();
}

FavoriteMessage FavoriteMessage::fromJson(const QJsonObject &json, const AssetContext *assets)
{
    FavoriteMessage favorite;
    favorite.conversationID = JsonRead::uuid(json, "conversationID"_L1);
    favorite.messageID = JsonRead::uuid(json, "messageID"_L1);
    favorite.table = JsonRead::string(json, "table"_L1);
    favorite.text = JsonRead::string(json, "text"_L1);
    favorite.attachments = JsonRead::list<MessageAttachment>(json, "attachments"_L1, assets);
    favorite.createdAt = JsonRead::date(json, "createdAt"_L1);
    return favorite;
}

bool operator==(const FavoriteMessage &a, const FavoriteMessage &b)
{
    // Both ids and the content must agree: two favorites of the same message with different texts
    // or dates are not equal.
    return a.conversationID == b.conversationID && a.messageID == b.messageID
           && TextRules::canonicallyEqual(a.table, b.table) && TextRules::canonicallyEqual(a.text, b.text)
           && a.attachments == b.attachments && a.createdAt == b.createdAt;
}
