#include "store/StateEncoder.h"

#include "model/JsonWrite.h"
#include "store/VeltoState.h"

#include <QFile>
#include <QJsonDocument>
#include <QSet>

#include <sys/stat.h>

namespace {

QByteArray compact(const QJsonArray &array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

// The coding context of the store file's JSON: attachments by reference to their files, which
// the encoder checks and writes itself.
AssetContext jsonOnly(const AssetContext &assets) { return AssetContext{assets.directory, false}; }

bool fileExists(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace

StateEncoder::~StateEncoder()
{
    if (m_priming) {
        m_priming->cancelled = true;
        m_priming->worker.join();
    }
}

StateEncoder::ConversationEntry StateEncoder::encodeConversation(const Conversation &conversation,
                                                                 const AssetContext &assets)
{
    const AssetContext context = jsonOnly(assets);
    ConversationEntry entry{conversation, QJsonDocument(conversation.toJson(&context)).toJson(QJsonDocument::Compact), {}};
    entry.attachments = conversation.draft.attachments;
    for (const ConversationMessage &message : conversation.messages)
        entry.attachments.append(message.attachments);
    return entry;
}

void StateEncoder::primeInBackground(const VeltoState &state, const AssetContext &assets)
{
    if (m_priming) {
        m_priming->cancelled = true;
        m_priming->worker.join();
    }
    m_priming = std::make_unique<Priming>();
    // The worker reads its own copy of the lists, which shares the records' buffers with the
    // state but is never changed; the main thread's changes copy before they write.
    m_priming->worker = std::thread([priming = m_priming.get(), conversations = state.conversations, assets] {
        for (const Conversation &conversation : conversations) {
            if (priming->cancelled)
                return;
            try {
                priming->conversations.insert(conversation.id, encodeConversation(conversation, assets));
            } catch (...) {
                // Left to the main thread's encoding, which reports the failure.
            }
        }
    });
}

void StateEncoder::takePrimed()
{
    if (!m_priming)
        return;
    m_priming->worker.join();
    for (auto it = m_priming->conversations.cbegin(); it != m_priming->conversations.cend(); ++it) {
        if (!m_conversations.contains(it.key()))
            m_conversations.insert(it.key(), it.value());
    }
    m_priming.reset();
}

const StateEncoder::ConversationEntry &StateEncoder::conversationEntry(const Conversation &conversation,
                                                                       const AssetContext &assets)
{
    const auto cached = m_conversations.constFind(conversation.id);
    if (cached != m_conversations.constEnd() && *cached->value == conversation)
        return *cached;
    return *m_pendingConversations.insert(conversation.id, encodeConversation(conversation, assets));
}

void StateEncoder::ensureFiles(const QList<MessageAttachment> &attachments, const AssetContext &assets)
{
    for (const MessageAttachment &attachment : attachments) {
        const QString path = assets.filePath(attachment.id);
        if (!fileExists(path))
            MessageAttachment::writeFile(path, attachment.data);
    }
}

QList<QByteArray> StateEncoder::encode(const VeltoState &state, const AssetContext &assets)
{
    takePrimed();
    m_pendingConversations.clear();
    m_pendingIds.clear();
    m_pendingIds.reserve(state.conversations.size());

    const AssetContext context = jsonOnly(assets);
    m_pendingActions = m_actions.matches(state.actions)
        ? m_actions
        : ListEntry<ActionDefinition>{state.actions, compact(JsonWrite::records(state.actions, &context))};
    m_pendingFavorites = m_favorites.matches(state.favorites)
        ? m_favorites
        : ListEntry<FavoriteMessage>{state.favorites, compact(JsonWrite::records(state.favorites, &context))};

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
        const ConversationEntry &entry = conversationEntry(conversation, assets);
        chunks.append(entry.json);
        ensureFiles(entry.attachments, assets);
    }
    chunks.append(QByteArrayLiteral("],\"favorites\":"));
    chunks.append(m_pendingFavorites.json);
    chunks.append(QByteArrayLiteral("}"));
    for (const FavoriteMessage &favorite : state.favorites)
        ensureFiles(favorite.attachments, assets);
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
