#pragma once

#include "model/MessageAttachment.h"
#include "model/MessageRole.h"
#include "model/VeltoDate.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// One message of a conversation.
struct ConversationMessage
{
    QUuid id;
    MessageRole role = MessageRole::user;
    QString text; // for an answer, the text received so far
    QList<MessageAttachment> attachments;
    std::optional<QString> source;
    std::optional<QString> quote;
    bool bookmarked = false;
    bool interrupted = false; // an answer not completed, can be continued
    VeltoDate createdAt;

    // The message as a model sees it: "引用：\n" + quote (+ "\n\n" + text when text is not
    // empty) when the quote is present and not empty, else the text.
    QString textWithQuote() const;

    QJsonObject toJson(const AssetContext *assets = nullptr) const;
    static ConversationMessage fromJson(const QJsonObject &json, const AssetContext *assets = nullptr);

    friend bool operator==(const ConversationMessage &a, const ConversationMessage &b);
};
