#include "model/FavoriteMessage.h"

#include "model/JsonRead.h"
#include "model/JsonWrite.h"
#include "model/TextRules.h"

using namespace Qt::Literals::StringLiterals;

QJsonObject FavoriteMessage::toJson(const AssetContext *assets) const
{
    QJsonObject json;
    json.insert("conversationID"_L1, JsonWrite::uuid(conversationID));
    json.insert("messageID"_L1, JsonWrite::uuid(messageID));
    json.insert("table"_L1, table);
    json.insert("text"_L1, text);
    json.insert("attachments"_L1, JsonWrite::records(attachments, assets));
    json.insert("createdAt"_L1, JsonWrite::date(createdAt, "createdAt"_L1));
    return json;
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
    return a.conversationID == b.conversationID && a.messageID == b.messageID
           && TextRules::canonicallyEqual(a.table, b.table) && TextRules::canonicallyEqual(a.text, b.text)
           && a.attachments == b.attachments && a.createdAt == b.createdAt;
}
