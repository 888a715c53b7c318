#pragma once

#include "model/AssetContext.h"
#include "model/Conversation.h"
#include "model/FavoriteMessage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUuid>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

struct VeltoState;

// Encodes a VeltoState as the compact JSON of the store file. The encoded form of each
// conversation, and of the action and favourite lists, is kept after a successful write and
// reused while the value stays identical (exact equality of every field, not record equality,
// so that what is written is always the encoding of the given state). A changed conversation
// re-encodes only its changed parts: the fields outside its messages, the messages that changed,
// and of an answer that only grew at its end, only the text it gained.
// Every encoding makes sure that the file of every attachment of the state exists, writing the
// missing ones from memory, before the store file that names them is written.
class StateEncoder
{
public:
    StateEncoder() = default;
    ~StateEncoder();
    StateEncoder(const StateEncoder &) = delete;
    StateEncoder &operator=(const StateEncoder &) = delete;

    // The bytes of the whole state, as chunks to be written one after another (unchanged parts
    // are shared with the cache, not copied, and stay valid until the next encode() or accept()).
    // What was encoded stays pending until accept().
    QList<QByteArray> encode(const VeltoState &state, const AssetContext &assets);
    // The pending encoding reached the disk: keep it for later writes.
    void accept();
    // Encodes the state just loaded on another thread, so that the first write after loading
    // finds every unchanged part encoded (it waits for the rest of that work, if any).
    void primeInBackground(const VeltoState &state, const AssetContext &assets);

private:
    // Bytes that only ever grow at their end and never move: views of a prefix stay valid.
    struct GrowableBytes
    {
        std::unique_ptr<char[]> data;
        qsizetype size = 0;
        qsizetype capacity = 0;
    };

    struct ConversationEntry
    {
        // Held so that the cached value shares its buffers with an unchanged conversation, which
        // makes the comparison cheap.
        std::optional<Conversation> value;
        // The conversation's bytes are json followed by closing. closing is empty but for an
        // answer being streamed: then json ends where that last message's text does, and views
        // `growable`, which later, longer answers append to in place (the bytes this entry views
        // never change), so a checkpoint copies only the text that came since the last one.
        QByteArray json;
        QByteArray closing;
        std::shared_ptr<GrowableBytes> growable;
        // Where the parts sit in json + closing: the head runs up to and including "messages":[,
        // each message is one range, the tail starts at the array's closing bracket.
        qsizetype headEnd = 0;
        qsizetype tailStart = 0;
        QList<std::pair<qsizetype, qsizetype>> messages;
        QList<MessageAttachment> attachments; // of the draft and the messages

        QByteArray whole() const { return closing.isEmpty() ? json : json + closing; }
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

    // A few workers, each encoding its share of the conversations into its own table.
    struct Priming
    {
        std::vector<std::thread> workers;
        std::atomic<bool> cancelled{false};
        std::atomic<int> running{0}; // workers not done yet
        std::vector<QHash<QUuid, ConversationEntry>> conversations; // one per worker, theirs until joined

        void join()
        {
            for (std::thread &worker : workers)
                worker.join();
            workers.clear();
        }

        void stop()
        {
            cancelled = true;
            join();
        }
    };

    const ConversationEntry &conversationEntry(const Conversation &conversation, const AssetContext &assets);
    void takePrimed();
    // The entry of a conversation whose only change since `earlier` is text added at the end of
    // its last message; absent for any other change.
    static std::optional<ConversationEntry> grownAnswer(const ConversationEntry &earlier, const Conversation &conversation);
    // The entry of the conversation, reusing what the entry of an earlier value of it (if any)
    // still holds.
    static ConversationEntry encodeConversation(const Conversation &conversation, const AssetContext &assets,
                                                const ConversationEntry *earlier = nullptr);
    static void ensureFiles(const QList<MessageAttachment> &attachments, const AssetContext &assets);

    QHash<QUuid, ConversationEntry> m_conversations;
    ListEntry<ActionDefinition> m_actions;
    ListEntry<FavoriteMessage> m_favorites;
    std::unique_ptr<Priming> m_priming;

    QHash<QUuid, ConversationEntry> m_pendingConversations; // only the re-encoded ones
    // The growable buffers that the chunks of the last encoding view, held until the next one
    // (an entry may be replaced meanwhile: by an abandoned encoding, or by a second conversation
    // with the same id in one state).
    QList<std::shared_ptr<GrowableBytes>> m_viewed;
    QList<QUuid> m_pendingIds;
    ListEntry<ActionDefinition> m_pendingActions;
    ListEntry<FavoriteMessage> m_pendingFavorites;
};
