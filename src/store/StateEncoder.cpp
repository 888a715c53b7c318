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

QByteArray StateEncoder::encode(const VeltoState &state, const AssetContext &assets)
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

    QList<QByteArray> conversations;
    conversations.reserve(state.conversations.size());
    qsizetype size = m_pendingActions.json.size() + m_pendingFavorites.json.size() + 64;
    for (const Conversation &conversation : state.conversations) {
        m_pendingIds.append(conversation.id);
        conversations.append(conversationJson(conversation, assets));
        size += conversations.constLast().size() + 1;
    }

    QByteArray bytes;
    bytes.reserve(size);
    bytes += "{\"version\":";
    bytes += QByteArray::number(VeltoState::currentVersion);
    bytes += ",\"actions\":";
    bytes += m_pendingActions.json;
    bytes += ",\"conversations\":[";
    for (qsizetype i = 0; i < conversations.size(); ++i) {
        if (i > 0)
            bytes += ',';
        bytes += conversations.at(i);
    }
    bytes += "],\"favorites\":";
    bytes += m_pendingFavorites.json;
    bytes += '}';
    return bytes;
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
