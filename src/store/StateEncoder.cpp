#include "store/StateEncoder.h"

#include "model/JsonWrite.h"
#include "store/VeltoState.h"

#include <QJsonDocument>
#include <QSet>

namespace {

QByteArray compact(const QJsonArray &array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

} // namespace

QByteArray StateEncoder::conversationJson(const Conversation &conversation, const AssetContext &assets)
{
    const auto cached = m_conversations.constFind(conversation.id);
    if (cached != m_conversations.constEnd() && *cached->value == conversation)
        return cached->json;
    QByteArray json = QJsonDocument(conversation.toJson(&assets)).toJson(QJsonDocument::Compact);
    m_pendingConversations.insert(conversation.id, ConversationEntry{conversation, json});
    return json;
}

QList<QByteArray> StateEncoder::encode(const VeltoState &state, const AssetContext &assets)
{
    m_pendingConversations.clear();
    m_pendingIds.clear();
    m_pendingIds.reserve(state.conversations.size());

    m_pendingActions = m_actions.matches(state.actions)
        ? m_actions
        : ListEntry<ActionDefinition>{state.actions, compact(JsonWrite::records(state.actions, &assets))};
    m_pendingFavorites = m_favorites.matches(state.favorites)
        ? m_favorites
        : ListEntry<FavoriteMessage>{state.favorites, compact(JsonWrite::records(state.favorites, &assets))};

    static const QByteArray comma(",");
    QList<QByteArray> chunks;
    chunks.reserve(2 * state.conversations.size() + 6);
    chunks.append("{\"version\":" + QByteArray::number(VeltoState::currentVersion) + ",\"actions\":");
    chunks.append(m_pendingActions.json);
    chunks.append(QByteArrayLiteral(",\"conversations\":["));
    for (const Conversation &conversation : state.conversations) {
        if (!m_pendingIds.isEmpty())
            chunks.append(comma);
        m_pendingIds.append(conversation.id);
        chunks.append(conversationJson(conversation, assets));
    }
    chunks.append(QByteArrayLiteral("],\"favorites\":"));
    chunks.append(m_pendingFavorites.json);
    chunks.append(QByteArrayLiteral("}"));
    return chunks;
}

void StateEncoder::accept()
{
    for (auto it = m_pendingConversations.cbegin(); it != m_pendingConversations.cend(); ++it)
        m_conversations.insert(it.key(), it.value());
    if (m_conversations.size() > m_pendingIds.size()) {
        const QSet<QUuid> present(m_pendingIds.cbegin(), m_pendingIds.cend());
        m_conversations.removeIf([&](const auto &entry) { return !present.contains(entry.key()); });
    }
    m_pendingConversations.clear();
    m_pendingIds.clear();
    m_actions = std::exchange(m_pendingActions, {});
    m_favorites = std::exchange(m_pendingFavorites, {});
}
