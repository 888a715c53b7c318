#pragma once

#include "model/MessageAttachment.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// Unsent content of a conversation's composer. A value-initialised draft is the empty draft.
struct MessageDraft
{
    QString text;
    QList<MessageAttachment> attachments;
    std::optional<QString> source; // where the quoted material came from
    std::optional<QString> quote;  // quoted text the message refers to

    // Trimmed text not empty, or any attachment, or a non-empty quote (blanks count).
    bool hasContent() const;

    QJsonObject toJson(const AssetContext *assets = nullptr) const;
    static MessageDraft fromJson(const QJsonObject &json, const AssetContext *assets = nullptr);

    friend bool operator==(const MessageDraft &a, const MessageDraft &b);
};
