#pragma once

#include "model/AssetContext.h"
#include "model/Conversation.h"
#include "model/FavoriteMessage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUuid>
#include <optional>

struct VeltoState;

// Encodes a VeltoState as the compact JSON of the store file. The encoded form of each
// conversation, and of the action and favourite lists, is kept after a successful write and
// reused while the value stays equal (record equality), so a write after a small change
// re-encodes only what changed. Encoding writes the attachment files that do not exist yet.
class StateEncoder
{
public:
    // The bytes of the whole state, as chunks to be written one after another (unchanged parts
    // are shared with the cache, not copied). What was encoded stays pending until accept().
    QList<QByteArray> encode(const VeltoState &state, const AssetContext &assets);
    // The pending encoding reached the disk: keep it for later writes.
    void accept();
    // Takes each conversation's encoded form from the store file it was just read from, so the
    // first write after loading does not encode every conversation again. Only a compact file in
    // this writer's own form whose conversations line up with the state is used.
    void prime(const VeltoState &state, const QByteArray &fileBytes);

private:
    struct ConversationEntry
    {
        // Held so that the cached value shares its buffers with an unchanged conversation, which
        // makes the comparison cheap.
        std::optional<Conversation> value;
        QByteArray json;
    };

    template <typename T>
    struct ListEntry
    {
        QList<T> list;
        QByteArray json;
        bool matches(const QList<T> &other) const
        {
            return !json.isEmpty() && list.size() == other.size() && list.constData() == other.constData();
        }
    };

    QByteArray conversationJson(const Conversation &conversation, const AssetContext &assets);

    QHash<QUuid, ConversationEntry> m_conversations;
    QByteArray m_primedFile; // the bytes that primed entries view
    ListEntry<ActionDefinition> m_actions;
    ListEntry<FavoriteMessage> m_favorites;

    QHash<QUuid, ConversationEntry> m_pendingConversations; // only the re-encoded ones
    QList<QUuid> m_pendingIds;
    ListEntry<ActionDefinition> m_pendingActions;
    ListEntry<FavoriteMessage> m_pendingFavorites;
};
