#pragma once

#include "model/MessageAttachment.h"
#include "model/VeltoDate.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

// A message filed into a named collection table.
struct FavoriteMessage
{
    QUuid conversationID;
    QUuid messageID;
    QString table;
    QString text; // the message's textWithQuote when filed
    QList<MessageAttachment> attachments;
    VeltoDate createdAt; // when first filed

    QJsonObject toJson(const AssetContext *assets = nullptr) const;
    static FavoriteMessage fromJson(const QJsonObject &json, const AssetContext *assets = nullptr);

    friend bool operator==(const FavoriteMessage &a, const FavoriteMessage &b);
};
