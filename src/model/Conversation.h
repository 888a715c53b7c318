#pragma once

#include "model/ActionDefinition.h"
#include "model/ConversationMessage.h"
#include "model/GenerationOptions.h"
#include "model/MessageDraft.h"
#include "model/VeltoDate.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

// One conversation, bound to a snapshot of the action it was started with.
class Conversation
{
public:
    // Fresh UUID, title "新会话", no preview summary, updated now, not saved, no messages, the
    // empty draft.
    Conversation(ActionDefinition actionSnapshot, GenerationOptions options);

    QUuid id;
    ActionDefinition actionSnapshot;
    QString title;
    std::optional<QString> previewSummary; // fixed list summary (sample data only)
    VeltoDate updatedAt;
    bool saved = false;
    QList<ConversationMessage> messages; // oldest first
    MessageDraft draft;
    GenerationOptions options;

    // One line for the conversation list: the preview summary; else the last user message's text
    // (the draft's when no user message exists) with its lines joined by one space, cut to 96
    // characters; else, when that message was sent with only a quote, the quote's first line cut
    // likewise; else the first attachment's name; else "尚未发送消息".
    QString summary() const;

    QJsonObject toJson(const AssetContext *assets = nullptr) const;
    static Conversation fromJson(const QJsonObject &json, const AssetContext *assets = nullptr);

    friend bool operator==(const Conversation &a, const Conversation &b);

private:
    Conversation(ActionDefinition actionSnapshot, GenerationOptions options, QUuid id, VeltoDate updatedAt);
};
