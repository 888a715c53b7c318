#include "store/StateEncoder.h"

#include "model/JsonWrite.h"
#include "store/VeltoState.h"

#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace {

QByteArray compact(const QJsonArray &array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

// Structural scan of compact JSON text (already known to parse): the byte ranges of the elements
// of the root object's "conversations" array. Fails on white space outside strings, so only a
// file in the writer's own compact form is used.
class ConversationSlices
{
public:
    explicit ConversationSlices(const QByteArray &bytes) : m_data(bytes.constData()), m_size(bytes.size()) {}

    std::optional<QList<std::pair<qsizetype, qsizetype>>> find()
    {
        if (!expect('{'))
            return std::nullopt;
        while (m_pos < m_size && m_data[m_pos] != '}') {
            const qsizetype keyStart = m_pos;
            if (!skipString() || !expect(':'))
                return std::nullopt;
            const bool wanted = QByteArrayView(m_data + keyStart, m_pos - 1 - keyStart) == "\"conversations\"";
            if (wanted)
                return elements();
            if (!skipValue() || (m_pos < m_size && m_data[m_pos] == ',' && !expect(',')))
                return std::nullopt;
        }
        return std::nullopt;
    }

private:
    std::optional<QList<std::pair<qsizetype, qsizetype>>> elements()
    {
        QList<std::pair<qsizetype, qsizetype>> ranges;
        if (!expect('['))
            return std::nullopt;
        while (m_pos < m_size && m_data[m_pos] != ']') {
            const qsizetype start = m_pos;
            if (!skipValue())
                return std::nullopt;
            ranges.append({start, m_pos - start});
            if (m_pos < m_size && m_data[m_pos] == ',')
                ++m_pos;
        }
        return m_pos < m_size ? std::optional(ranges) : std::nullopt;
    }

    bool expect(char c)
    {
        if (m_pos >= m_size || m_data[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    bool skipString()
    {
        if (!expect('"'))
            return false;
        // The closing quote is the next one not escaped by an odd run of backslashes.
        for (;;) {
            const void *quote = std::memchr(m_data + m_pos, '"', size_t(m_size - m_pos));
            if (!quote)
                return false;
            const qsizetype at = static_cast<const char *>(quote) - m_data;
            qsizetype backslashes = 0;
            while (at - backslashes > m_pos && m_data[at - backslashes - 1] == '\\')
                ++backslashes;
            m_pos = at + 1;
            if (backslashes % 2 == 0)
                return true;
        }
    }

    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    // Skips one value: a string, a scalar, or an object or array by depth.
    bool skipValue()
    {
        if (m_pos >= m_size)
            return false;
        const char first = m_data[m_pos];
        if (first == '"')
            return skipString();
        if (first != '{' && first != '[') {
            while (m_pos < m_size && m_data[m_pos] != ',' && m_data[m_pos] != '}' && m_data[m_pos] != ']') {
                if (isSpace(m_data[m_pos]))
                    return false;
                ++m_pos;
            }
            return m_pos < m_size;
        }
        int depth = 0;
        do {
            if (m_pos >= m_size)
                return false;
            const char c = m_data[m_pos];
            if (c == '"') {
                if (!skipString())
                    return false;
                continue;
            }
            if (isSpace(c))
                return false;
            if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']')
                --depth;
            ++m_pos;
        } while (depth > 0);
        return true;
    }

    const char *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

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

void StateEncoder::prime(const VeltoState &state, const QByteArray &fileBytes)
{
    const auto ranges = ConversationSlices(fileBytes).find();
    if (!ranges || ranges->size() != state.conversations.size())
        return;
    // Only a file in this writer's own form is reused: a conversation without attachments (whose
    // encoding touches no file) must encode to exactly its bytes in the file.
    const auto hasAttachments = [](const Conversation &conversation) {
        if (!conversation.draft.attachments.isEmpty())
            return true;
        return std::any_of(conversation.messages.cbegin(), conversation.messages.cend(),
                           [](const ConversationMessage &message) { return !message.attachments.isEmpty(); });
    };
    const auto sample = std::find_if_not(state.conversations.cbegin(), state.conversations.cend(), hasAttachments);
    if (sample == state.conversations.cend())
        return;
    const auto [sampleStart, sampleLength] = ranges->at(sample - state.conversations.cbegin());
    if (QByteArrayView(fileBytes).sliced(sampleStart, sampleLength)
        != QJsonDocument(sample->toJson(nullptr)).toJson(QJsonDocument::Compact))
        return;
    m_conversations.clear();
    m_primedFile = fileBytes;
    for (qsizetype i = 0; i < ranges->size(); ++i) {
        const Conversation &conversation = state.conversations.at(i);
        const auto [start, length] = ranges->at(i);
        // Views into the file's bytes, which the encoder keeps.
        m_conversations.insert(conversation.id,
                               ConversationEntry{conversation, QByteArray::fromRawData(fileBytes.constData() + start, length)});
    }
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
