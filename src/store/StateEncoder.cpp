#include "store/StateEncoder.h"

#include "model/JsonWrite.h"
#include "store/FreeMemory.h"
#include "store/VeltoState.h"

#include <QFile>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <bit>
#include <cstring>
#include <sys/stat.h>

namespace {

QByteArray compact(const QJsonArray &array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }
QByteArray compact(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The coding context of the store file's JSON: attachments by reference to their files, which
// the encoder checks and writes itself.
AssetContext jsonOnly(const AssetContext &assets) { return AssetContext{assets.directory, false}; }

// Whether the attachment's file is in place: present and of the attachment's size. An id always
// holds the same bytes, so a file of another size (left empty or cut short by a full disk or a
// crash of an earlier run) is damaged and is written again from memory.
bool fileInPlace(const QString &path, qsizetype size)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && qint64(info.st_size) == qint64(size);
}

// Exact equality, field by field: equal values encode to the same bytes. Shared buffers compare
// by their address first, so an unchanged record costs a few pointer comparisons.
bool same(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}
bool same(const std::optional<QString> &a, const std::optional<QString> &b)
{
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}
bool same(double a, double b) { return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b); }
bool same(VeltoDate a, VeltoDate b) { return same(a.secondsSinceReferenceDate, b.secondsSinceReferenceDate); }
bool same(const QByteArray &a, const QByteArray &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool same(const MessageAttachment &a, const MessageAttachment &b);
bool same(const ConversationMessage &a, const ConversationMessage &b);

template <typename T>
bool sameList(const QList<T> &a, const QList<T> &b)
{
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!same(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

bool same(const MessageAttachment &a, const MessageAttachment &b)
{
    return a.id == b.id && same(a.data, b.data) && same(a.name, b.name) && same(a.mimeType, b.mimeType);
}

bool same(const ActionDefinition &a, const ActionDefinition &b)
{
    return a.id == b.id && same(a.name, b.name) && same(a.iconName, b.iconName) && same(a.summary, b.summary)
           && same(a.version, b.version) && a.enabled == b.enabled && a.isBuiltIn == b.isBuiltIn
           && same(a.createdAt, b.createdAt) && same(a.systemPrompt, b.systemPrompt) && same(a.prompt, b.prompt)
           && same(a.provider, b.provider) && same(a.model, b.model) && same(a.reasoning, b.reasoning)
           && same(a.temperature, b.temperature) && a.webSearch == b.webSearch && a.copyOutput == b.copyOutput
           && a.insertOutput == b.insertOutput && a.openChat == b.openChat && a.saveFirstInput == b.saveFirstInput
           && a.saveFirstOutput == b.saveFirstOutput && same(a.collectionTable, b.collectionTable);
}

bool same(const GenerationOptions &a, const GenerationOptions &b)
{
    return same(a.provider, b.provider) && same(a.model, b.model) && same(a.reasoning, b.reasoning)
           && same(a.temperature, b.temperature) && a.webSearch == b.webSearch;
}

bool same(const MessageDraft &a, const MessageDraft &b)
{
    return same(a.text, b.text) && sameList(a.attachments, b.attachments) && same(a.source, b.source)
           && same(a.quote, b.quote);
}

bool sameButText(const ConversationMessage &a, const ConversationMessage &b)
{
    return a.id == b.id && a.role == b.role && sameList(a.attachments, b.attachments) && same(a.source, b.source)
           && same(a.quote, b.quote) && a.bookmarked == b.bookmarked && a.interrupted == b.interrupted
           && same(a.createdAt, b.createdAt);
}

bool same(const ConversationMessage &a, const ConversationMessage &b) { return sameButText(a, b) && same(a.text, b.text); }

// Whether now is old with text added at the end of a non-empty text that ends on a whole
// character: the earlier encoding then stays a prefix, followed by the escaped added text.
bool onlyTextGrew(const ConversationMessage &old, const ConversationMessage &now)
{
    return sameButText(old, now) && now.text.size() > old.text.size() && !old.text.isEmpty()
           && !old.text.back().isHighSurrogate() && QStringView(now.text).startsWith(old.text);
}

bool sameOutsideMessages(const Conversation &a, const Conversation &b)
{
    return a.id == b.id && same(a.actionSnapshot, b.actionSnapshot) && same(a.title, b.title)
           && same(a.previewSummary, b.previewSummary) && same(a.updatedAt, b.updatedAt) && a.saved == b.saved
           && same(a.draft, b.draft) && same(a.options, b.options);
}

bool same(const Conversation &a, const Conversation &b)
{
    return sameOutsideMessages(a, b) && sameList(a.messages, b.messages);
}

// The escaped form of a text inside a JSON string, exactly as the JSON writer puts it.
QByteArray escapedText(const QString &text)
{
    const QByteArray array = compact(QJsonArray{text});
    return array.sliced(2, array.size() - 4); // without [" and "]
}

// A message's encoding whose text, the last key of the object, ends the bytes before "}.
bool endsWithText(QByteArrayView json) { return json.endsWith("\"}") && json.contains(",\"text\":\""); }

} // namespace

StateEncoder::~StateEncoder()
{
    if (m_priming)
        m_priming->stop();
}

StateEncoder::ConversationEntry StateEncoder::encodeConversation(const Conversation &conversation,
                                                                 const AssetContext &assets,
                                                                 const ConversationEntry *earlier)
{
    const AssetContext context = jsonOnly(assets);
    const Conversation *before = earlier ? &*earlier->value : nullptr;
    const QByteArray earlierJson = earlier ? earlier->whole() : QByteArray();

    // The fields outside the messages: the object with an empty message list, cut at that list.
    QByteArrayView head, tail;
    QByteArray outside;
    if (before && sameOutsideMessages(*before, conversation)) {
        head = QByteArrayView(earlierJson).first(earlier->headEnd);
        tail = QByteArrayView(earlierJson).sliced(earlier->tailStart);
    } else {
        Conversation withoutMessages = conversation;
        withoutMessages.messages.clear();
        outside = compact(withoutMessages.toJson(&context));
        // No string holds this sequence: its quotes would be escaped there.
        static const QByteArray emptyMessages("\"messages\":[]");
        const qsizetype at = outside.indexOf(emptyMessages);
        Q_ASSERT(at >= 0);
        head = QByteArrayView(outside).first(at + emptyMessages.size() - 1);
        tail = QByteArrayView(outside).sliced(at + emptyMessages.size() - 1);
    }

    // Each message: the earlier bytes when it is unchanged; an answer that only grew keeps its
    // earlier bytes and adds the escaped new text; any other message is encoded anew.
    QList<QByteArray> fresh;
    QList<QByteArrayView> parts;
    parts.reserve(conversation.messages.size());
    fresh.reserve(conversation.messages.size());
    for (qsizetype i = 0; i < conversation.messages.size(); ++i) {
        const ConversationMessage &message = conversation.messages.at(i);
        if (before && i < before->messages.size()) {
            const ConversationMessage &old = before->messages.at(i);
            const auto [start, length] = earlier->messages.at(i);
            const QByteArrayView oldJson = QByteArrayView(earlierJson).sliced(start, length);
            if (same(old, message)) {
                parts.append(oldJson);
                continue;
            }
            if (onlyTextGrew(old, message) && endsWithText(oldJson)) {
                fresh.append(oldJson.chopped(2).toByteArray() + escapedText(message.text.sliced(old.text.size()))
                             + "\"}");
                parts.append(fresh.constLast());
                continue;
            }
        }
        fresh.append(compact(message.toJson(&context)));
        parts.append(fresh.constLast());
    }

    ConversationEntry entry;
    entry.value = conversation;
    qsizetype total = head.size() + tail.size() + parts.size();
    for (const QByteArrayView &part : std::as_const(parts))
        total += part.size();
    entry.json.reserve(total);
    entry.json.append(head);
    entry.headEnd = entry.json.size();
    entry.messages.reserve(parts.size());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            entry.json.append(',');
        entry.messages.append({entry.json.size(), parts.at(i).size()});
        entry.json.append(parts.at(i));
    }
    entry.tailStart = entry.json.size();
    entry.json.append(tail);

    entry.attachments = conversation.draft.attachments;
    for (const ConversationMessage &message : conversation.messages)
        entry.attachments.append(message.attachments);
    return entry;
}

void StateEncoder::primeInBackground(const VeltoState &state, const AssetContext &assets)
{
    if (m_priming)
        m_priming->stop();
    m_priming = std::make_unique<Priming>();
    // Worker i encodes every conversation whose index is i modulo the number of workers. Each
    // reads its own copy of the list, which shares the records' buffers with the state but is
    // never changed; the main thread's changes copy before they write.
    constexpr qsizetype conversationsPerWorker = 64;
    const qsizetype count = state.conversations.size();
    const int workers = int(std::clamp<qsizetype>(count / conversationsPerWorker, 1,
                                                  std::clamp(int(std::thread::hardware_concurrency()), 1, 4)));
    m_priming->conversations.resize(size_t(workers));
    m_priming->running = workers;
    for (int index = 0; index < workers; ++index) {
        m_priming->workers.emplace_back([priming = m_priming.get(), conversations = state.conversations, assets,
                                         index, workers] {
            QHash<QUuid, ConversationEntry> &encoded = priming->conversations[size_t(index)];
            for (qsizetype i = index; i < conversations.size() && !priming->cancelled; i += workers) {
                const Conversation &conversation = conversations.at(i);
                try {
                    encoded.insert(conversation.id, encodeConversation(conversation, assets));
                } catch (...) {
                    // Left to the main thread's encoding, which reports the failure.
                }
            }
            // The last one done returns what the encoding's temporaries left free.
            if (priming->running.fetch_sub(1) == 1 && !priming->cancelled)
                FreeMemory::release();
        });
    }
}

void StateEncoder::takePrimed()
{
    if (!m_priming)
        return;
    m_priming->join();
    for (const QHash<QUuid, ConversationEntry> &encoded : m_priming->conversations) {
        for (auto it = encoded.cbegin(); it != encoded.cend(); ++it) {
            if (!m_conversations.contains(it.key()))
                m_conversations.insert(it.key(), it.value());
        }
    }
    m_priming.reset();
}

std::optional<StateEncoder::ConversationEntry> StateEncoder::grownAnswer(const ConversationEntry &earlier,
                                                                        const Conversation &conversation)
{
    const Conversation &before = *earlier.value;
    const qsizetype count = conversation.messages.size();
    if (count == 0 || before.messages.size() != count || !sameOutsideMessages(before, conversation))
        return std::nullopt;
    const ConversationMessage &old = before.messages.constLast();
    const ConversationMessage &now = conversation.messages.constLast();
    if (!onlyTextGrew(old, now))
        return std::nullopt;
    for (qsizetype i = 0; i + 1 < count; ++i) {
        if (!same(before.messages.at(i), conversation.messages.at(i)))
            return std::nullopt;
    }

    ConversationEntry entry = earlier;
    entry.value = conversation;
    if (entry.closing.isEmpty()) {
        // The first growth: the bytes after the text ("}, the closing bracket, the tail) move to
        // `closing`, what comes before to a buffer with room to grow.
        const auto [start, length] = earlier.messages.constLast();
        if (!endsWithText(QByteArrayView(earlier.json).sliced(start, length)))
            return std::nullopt;
        const qsizetype textEnd = start + length - 2;
        entry.closing = earlier.json.sliced(textEnd);
        entry.growable.reset();
        entry.json = earlier.json.first(textEnd);
    }
    const QByteArray added = escapedText(now.text.sliced(old.text.size()));
    const qsizetype size = entry.json.size();
    // Appending in place keeps every earlier view valid: it only adds bytes past their ends.
    if (!entry.growable || entry.growable->size != size || entry.growable->capacity - size < added.size()) {
        auto grown = std::make_shared<GrowableBytes>();
        grown->capacity = 2 * (size + added.size()) + 64 * 1024;
        grown->data = std::make_unique_for_overwrite<char[]>(size_t(grown->capacity));
        std::memcpy(grown->data.get(), entry.json.constData(), size_t(size));
        grown->size = size;
        entry.growable = std::move(grown);
    }
    GrowableBytes &bytes = *entry.growable;
    std::memcpy(bytes.data.get() + bytes.size, added.constData(), size_t(added.size()));
    bytes.size += added.size();
    entry.json = QByteArray::fromRawData(bytes.data.get(), bytes.size);
    entry.messages.last().second += added.size();
    entry.tailStart += added.size();
    return entry;
}

const StateEncoder::ConversationEntry &StateEncoder::conversationEntry(const Conversation &conversation,
                                                                       const AssetContext &assets)
{
    const auto cached = m_conversations.constFind(conversation.id);
    const bool found = cached != m_conversations.constEnd();
    if (found && same(*cached->value, conversation))
        return *cached;
    if (found) {
        if (std::optional<ConversationEntry> grown = grownAnswer(*cached, conversation))
            return *m_pendingConversations.insert(conversation.id, std::move(*grown));
    }
    return *m_pendingConversations.insert(conversation.id,
                                          encodeConversation(conversation, assets, found ? &*cached : nullptr));
}

void StateEncoder::ensureFiles(const QList<MessageAttachment> &attachments, const AssetContext &assets)
{
    for (const MessageAttachment &attachment : attachments) {
        const QString path = assets.filePath(attachment.id);
        if (!fileInPlace(path, attachment.data.size()))
            MessageAttachment::writeFile(path, attachment.data);
    }
}

QList<QByteArray> StateEncoder::encode(const VeltoState &state, const AssetContext &assets)
{
    takePrimed();
    m_viewed.clear();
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
        if (!entry.closing.isEmpty())
            chunks.append(entry.closing);
        if (entry.growable)
            m_viewed.append(entry.growable);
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
