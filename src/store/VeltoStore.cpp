#include "store/VeltoStore.h"

#include "model/AssetContext.h"
#include "model/TextRules.h"
#include "model/VeltoError.h"
#include "store/PreviewConversations.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <algorithm>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString missingConversationText = u"找不到该会话。"_s;
const QString unavailableActionText = u"该指令尚未启用或已被删除。"_s;
const QString defaultTable = u"默认收藏"_s;

VeltoEnvironment processEnvironment()
{
    VeltoEnvironment environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    const QStringList keys = system.keys();
    for (const QString &key : keys)
        environment.insert(key, system.value(key));
    return environment;
}

} // namespace

// MARK: Construction and loading

VeltoStore::VeltoStore(bool preview_, std::shared_ptr<ModelStreaming> service_, QObject *parent)
    : VeltoStore(preview_ ? std::nullopt : std::optional<QString>(defaultStoragePath()), std::move(service_),
                 processEnvironment(), parent)
{
}

VeltoStore::VeltoStore(std::optional<QString> storageURL_, std::shared_ptr<ModelStreaming> service_,
                       VeltoEnvironment environment_, QObject *parent)
    : VeltoStore(std::move(storageURL_), std::move(service_), std::move(environment_), &StoreFiles::diskVersion, parent)
{
}

VeltoStore::VeltoStore(std::optional<QString> storageURL_, std::shared_ptr<ModelStreaming> service_,
                       VeltoEnvironment environment_, StoreFiles::Stat stat_, QObject *parent)
    : QObject(parent), file(std::move(storageURL_), std::move(stat_)), environment(std::move(environment_)),
      preview(!file.storagePath().has_value()), runs(*this, std::move(service_))
{
    connect(&runs, &GenerationRuns::conversationsChanged, this, &VeltoStore::conversationsChanged);
    connect(&runs, &GenerationRuns::generationChanged, this, &VeltoStore::generationChanged);
    if (preview) {
        state.actions = ActionDefinition::previewCatalog();
        state.conversations = PreviewConversations::previewConversations();
    } else {
        load();
    }
}

VeltoStore::~VeltoStore() = default;

QString VeltoStore::defaultStoragePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Velto/workspace.json"_s;
}

void VeltoStore::load()
{
    if (auto *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, &runs, &GenerationRuns::applicationWillTerminate);
    file.load([&](const QJsonObject &root, const AssetContext &assets) -> const VeltoState & {
        state = VeltoState::fromJson(root, &assets);
        conversationsReplaced();
        return state;
    });
}

void VeltoStore::persist(const VeltoState &newState) { file.persist(newState); }

void VeltoStore::collectUnusedImages() { file.collectUnusedImages(state); }

// MARK: Store operations

QList<ActionDefinition> VeltoStore::actions() const
{
    // Sorts a copy, newest first, so the stored order stays as it is. The sort is stable: actions
    // created at the same time keep their stored order.
    QList<ActionDefinition> sorted = state.actions;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ActionDefinition &a, const ActionDefinition &b) { return a.createdAt > b.createdAt; });
    return sorted;
}

QList<Conversation> VeltoStore::conversations() const
{
    const QList<Conversation> &stored = state.conversations;
    const auto newer = [&](qsizetype a, qsizetype b) { return stored.at(a).updatedAt > stored.at(b).updatedAt; };
    // Stored in display order already (the usual case until an older conversation is sent to):
    // the list itself, shared.
    bool ordered = true;
    for (qsizetype i = 1; ordered && i < stored.size(); ++i)
        ordered = !newer(i, i - 1);
    if (ordered)
        return stored;
    // Otherwise the positions are sorted and each conversation is copied once, into its place.
    QList<qsizetype> order(stored.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), newer);
    QList<Conversation> sorted;
    sorted.reserve(stored.size());
    for (const qsizetype index : std::as_const(order))
        sorted.append(stored.at(index));
    return sorted;
}

qsizetype VeltoStore::conversationIndex(const QUuid &id) const
{
    if (!conversationIndexValid) {
        conversationPositions.clear();
        conversationPositions.reserve(state.conversations.size());
        for (qsizetype i = 0; i < state.conversations.size(); ++i) {
            const QUuid &stored = state.conversations.at(i).id;
            if (!conversationPositions.contains(stored))
                conversationPositions.insert(stored, i);
        }
        conversationIndexValid = true;
    }
    return conversationPositions.value(id, -1);
}

qsizetype VeltoStore::requireConversation(const QUuid &id) const
{
    const qsizetype index = conversationIndex(id);
    if (index < 0)
        throw VeltoError(missingConversationText);
    return index;
}

std::optional<Conversation> VeltoStore::conversation(const QUuid &id) const
{
    const qsizetype index = conversationIndex(id);
    if (index < 0)
        return std::nullopt;
    return state.conversations.at(index);
}

bool VeltoStore::isGenerating(const QUuid &id) const { return runs.contains(id); }

std::optional<QString> VeltoStore::errorMessage(const QUuid &id) const
{
    const auto found = errors.constFind(id);
    if (found != errors.constEnd())
        return *found;
    return file.storageErrorMessage() ? file.storageErrorMessage() : file.statErrorMessage();
}

VeltoDate VeltoStore::referenceDate() const
{
    return preview ? PreviewConversations::previewDate() : VeltoDate::now();
}

QStringList VeltoStore::collectionTables() const
{
    // Names are normalised before duplicates go, so an "é" stored as one code point and one stored
    // as "e" plus an accent give a single entry. The default table is removed and put back in
    // front after sorting, so it comes first and appears once even if nothing uses it.
    QStringList names;
    for (const FavoriteMessage &favorite : std::as_const(state.favorites))
        names.append(favorite.table.normalized(QString::NormalizationForm_C));
    for (const ActionDefinition &action : std::as_const(state.actions))
        names.append(action.collectionTable.normalized(QString::NormalizationForm_C));
    names.removeDuplicates();
    names.removeAll(QString());
    names.removeAll(defaultTable);
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return TextRules::compareCodePoints(a, b) < 0; });
    names.prepend(defaultTable);
    return names;
}

void VeltoStore::commit(VeltoState newState)
{
    persist(newState);
    state = std::move(newState);
    conversationsReplaced();
}

std::optional<ActionDefinition> VeltoStore::enabledAction(const QUuid &actionID) const
{
    for (const ActionDefinition &action : std::as_const(state.actions)) {
        if (action.id == actionID && action.enabled)
            return action;
    }
    return std::nullopt;
}

// Adds or refreshes the favorite for a message; there is one per message id. Only the favorites of
// the passed state change, so chat may be a reference into that same state, as it is in
// toggleBookmark().
void VeltoStore::record(const ConversationMessage &message, const Conversation &chat, VeltoState &in)
{
    FavoriteMessage favorite;
    favorite.conversationID = chat.id;
    favorite.messageID = message.id;
    favorite.table = chat.actionSnapshot.collectionTable.isEmpty() ? defaultTable : chat.actionSnapshot.collectionTable;
    favorite.text = message.textWithQuote();
    favorite.attachments = message.attachments;
    const auto existing = std::find_if(in.favorites.begin(), in.favorites.end(),
                                       [&](const FavoriteMessage &f) { return f.messageID == message.id; });
    if (existing != in.favorites.end()) {
        // A refreshed favorite keeps its creation time and its place in the list, while text,
        // attachments and table are taken anew.
        favorite.createdAt = existing->createdAt;
        *existing = std::move(favorite);
    } else {
        favorite.createdAt = VeltoDate::now();
        in.favorites.append(std::move(favorite));
    }
}

void VeltoStore::upsertAction(const ActionDefinition &action)
{
    if (const std::optional<QString> message = action.validationMessage())
        throw VeltoError(*message);
    VeltoState next = state;
    const auto stored = std::find_if(next.actions.begin(), next.actions.end(),
                                     [&](const ActionDefinition &a) { return a.id == action.id; });
    if (stored != next.actions.end()) {
        ActionDefinition updated = action;
        // These two fields come from the stored action whatever the caller passed, so an edit can
        // neither change whether an action is built in, and with that whether it can be deleted,
        // nor move it in the order of actions().
        updated.isBuiltIn = stored->isBuiltIn;
        updated.createdAt = stored->createdAt;
        *stored = std::move(updated);
    } else {
        ActionDefinition added = action;
        added.isBuiltIn = false;
        next.actions.append(std::move(added));
    }
    commit(std::move(next));
    Q_EMIT actionsChanged();
}

void VeltoStore::deleteAction(const QUuid &actionID)
{
    const auto stored = std::find_if(state.actions.cbegin(), state.actions.cend(),
                                     [&](const ActionDefinition &a) { return a.id == actionID; });
    // Deleting an unknown id does nothing: no write and no signal. Conversations are not touched,
    // because they work from their own actionSnapshot.
    if (stored == state.actions.cend())
        return;
    if (stored->isBuiltIn)
        throw VeltoError(u"内置指令无法删除。"_s);
    VeltoState next = state;
    next.actions.removeIf([&](const ActionDefinition &a) { return a.id == actionID; });
    commit(std::move(next));
    Q_EMIT actionsChanged();
}

QUuid VeltoStore::createConversation(const QUuid &actionID)
{
    const std::optional<ActionDefinition> action = enabledAction(actionID);
    if (!action)
        throw VeltoError(unavailableActionText);
    Conversation created(*action, GenerationOptions(*action));
    created.updatedAt = referenceDate();
    // Read before created is moved into the list.
    const QUuid id = created.id;
    VeltoState next = state;
    next.conversations.prepend(std::move(created));
    commit(std::move(next));
    Q_EMIT conversationsChanged();
    return id;
}

void VeltoStore::setDraft(const MessageDraft &draft, const QUuid &conversationID)
{
    const qsizetype index = requireConversation(conversationID);
    // A copy, because commit() replaces the state it comes from and the old attachments are
    // compared afterwards.
    const MessageDraft old = state.conversations.at(index).draft;
    // An unchanged draft costs no disk write.
    if (old == draft)
        return;
    VeltoState next = state;
    next.conversations[index].draft = draft;
    commit(std::move(next));

    // Attachments are compared by id. Going from A, B to B, C drops A, so a clean-up is due;
    // merely adding C to A, B leaves no orphan and skips the directory scan.
    const bool removedAttachment = std::any_of(
        old.attachments.cbegin(), old.attachments.cend(), [&](const MessageAttachment &previous) {
            return std::none_of(draft.attachments.cbegin(), draft.attachments.cend(),
                                [&](const MessageAttachment &kept) { return kept.id == previous.id; });
        });
    if (removedAttachment)
        collectUnusedImages();
}

void VeltoStore::setOptions(const GenerationOptions &options, const QUuid &conversationID)
{
    const qsizetype index = requireConversation(conversationID);
    VeltoState next = state;
    next.conversations[index].options = options;
    commit(std::move(next));
    Q_EMIT conversationsChanged();
}

void VeltoStore::setAction(const QUuid &actionID, const QUuid &forEmptyConversation)
{
    const qsizetype index = requireConversation(forEmptyConversation);
    if (!state.conversations.at(index).messages.isEmpty())
        throw VeltoError(u"已发送消息的会话无法更换指令。"_s);
    const std::optional<ActionDefinition> action = enabledAction(actionID);
    if (!action)
        throw VeltoError(unavailableActionText);
    VeltoState next = state;
    // The snapshot and the options change together, since the options are derived from the action;
    // options set for the previous action are lost.
    Conversation &changed = next.conversations[index];
    changed.actionSnapshot = *action;
    changed.options = GenerationOptions(*action);
    commit(std::move(next));
    Q_EMIT conversationsChanged();
}

void VeltoStore::toggleSaved(const QUuid &conversationID)
{
    const qsizetype index = requireConversation(conversationID);
    VeltoState next = state;
    next.conversations[index].saved = !next.conversations[index].saved;
    commit(std::move(next));
    Q_EMIT conversationsChanged();
}

void VeltoStore::deleteConversation(const QUuid &conversationID)
{
    const qsizetype index = requireConversation(conversationID);
    VeltoState next = state;
    next.conversations.removeAt(index);
    commit(std::move(next));

    // The run goes before observers hear of the deletion, so none of them sees a generation of a
    // conversation that no longer exists.
    runs.discard(conversationID);
    errors.remove(conversationID);
    Q_EMIT conversationsChanged();
    collectUnusedImages();
}

void VeltoStore::toggleBookmark(const QUuid &conversationID, const QUuid &messageID)
{
    const qsizetype index = requireConversation(conversationID);
    const QList<ConversationMessage> &messages = state.conversations.at(index).messages;
    const auto found = std::find_if(messages.cbegin(), messages.cend(),
                                    [&](const ConversationMessage &m) { return m.id == messageID; });
    if (found == messages.cend())
        return;
    // The iterator points into the current state, so only the position is carried over to the
    // copy.
    const qsizetype messageIndex = found - messages.cbegin();
    VeltoState next = state;
    Conversation &chat = next.conversations[index];
    ConversationMessage &message = chat.messages[messageIndex];
    message.bookmarked = !message.bookmarked;
    // The flag and the favorite change in the same copy and reach the disk in one write, so they
    // cannot disagree after a failure.
    if (message.bookmarked)
        record(message, chat, next);
    else
        next.favorites.removeIf([&](const FavoriteMessage &f) { return f.messageID == messageID; });
    commit(std::move(next));
    Q_EMIT conversationsChanged();
}

std::optional<QUuid> VeltoStore::loadReadingPreview(const std::optional<Conversation> &conversation)
{
    if (!preview)
        return std::nullopt;
    Conversation replacement = conversation ? *conversation : PreviewConversations::previewReadingConversation();
    // The sample conversation is matched by title, not by id. The replacement then takes over the
    // id it finds, so ids already held by observers stay valid.
    const auto found = std::find_if(state.conversations.begin(), state.conversations.end(),
                                    [&](const Conversation &c) { return TextRules::canonicallyEqual(c.title, replacement.title); });
    if (found == state.conversations.end())
        return std::nullopt;
    // Observers may change the state while they are notified: nothing of it is read afterwards.
    const QUuid id = found->id;
    replacement.id = id;
    *found = std::move(replacement);
    Q_EMIT conversationsChanged();
    return id;
}

void VeltoStore::setOutputDelivery(std::shared_ptr<OutputDelivery> delivery) { runs.setOutputDelivery(std::move(delivery)); }

// MARK: Answers

namespace {

constexpr qsizetype titleLength = 28;

ConversationMessage answerPlaceholder(VeltoDate now)
{
    ConversationMessage answer;
    answer.id = QUuid::createUuid();
    answer.role = MessageRole::assistant;
    // Marked interrupted from the start and cleared by finish() on success. If the process dies in
    // mid-answer, the last saved file already describes an unfinished answer that resume()
    // accepts.
    answer.interrupted = true;
    answer.createdAt = now;
    return answer;
}

// Index of the first message with the id and role, or -1.
qsizetype messagePosition(const Conversation &chat, const QUuid &messageID, MessageRole role)
{
    const auto found = std::find_if(chat.messages.cbegin(), chat.messages.cend(), [&](const ConversationMessage &m) {
        return m.id == messageID && m.role == role;
    });
    return found == chat.messages.cend() ? -1 : found - chat.messages.cbegin();
}

// The title of a conversation's first message: its first non-empty line after trimming, cut to 28
// characters; else the first attachment's name; else "引用提问".
QString firstMessageTitle(const MessageDraft &draft)
{
    const QStringList lines = TextRules::nonEmptyLines(draft.text.trimmed());
    if (!lines.isEmpty())
        return TextRules::characterPrefix(lines.first(), titleLength);
    if (!draft.attachments.isEmpty())
        return draft.attachments.first().name;
    return QStringLiteral("引用提问");
}

} // namespace

// Turns the draft into a user message followed by an empty answer for the stream to fill.
// Everything happens on copies until begin() has saved them, so a refusal or failed write there
// leaves the draft in place.
void VeltoStore::send(const QUuid &conversationID)
{
    const qsizetype index = requireConversation(conversationID);
    VeltoState next = state;
    Conversation chat = next.conversations.at(index);
    if (!chat.draft.hasContent())
        throw VeltoError(QStringLiteral("请输入消息或添加图片。"));

    const VeltoDate now = VeltoDate::now();
    ConversationMessage message;
    message.id = QUuid::createUuid();
    message.role = MessageRole::user;
    message.text = chat.draft.text;
    message.attachments = chat.draft.attachments;
    message.source = chat.draft.source;
    message.quote = chat.draft.quote;
    message.createdAt = now;

    if (chat.messages.isEmpty()) {
        chat.title = firstMessageTitle(chat.draft);
        if (chat.actionSnapshot.saveFirstInput) {
            message.bookmarked = true;
            // Recorded into next, so that the favorite is saved in the same write as the message
            // it belongs to.
            record(message, chat, next);
        }
    }
    chat.messages.append(message);
    chat.messages.append(answerPlaceholder(now));
    chat.draft = MessageDraft{};
    chat.updatedAt = now;
    next.conversations[index] = chat;
    begin(std::move(next), chat);
}

void VeltoStore::resume(const QUuid &conversationID)
{
    const Conversation chat = state.conversations.at(requireConversation(conversationID));
    if (chat.messages.isEmpty() || chat.messages.last().role != MessageRole::assistant
        || !chat.messages.last().interrupted)
        throw VeltoError(QStringLiteral("没有待继续的回答。"));
    // The state goes in unchanged: the partial text stays in the last message and receive()
    // appends the new pieces to it.
    begin(state, chat);
}

void VeltoStore::regenerate(const QUuid &conversationID, const QUuid &messageID)
{
    const qsizetype index = requireConversation(conversationID);
    VeltoState next = state;
    Conversation chat = next.conversations.at(index);
    const qsizetype position = messagePosition(chat, messageID, MessageRole::assistant);
    if (position < 0)
        throw VeltoError(QStringLiteral("找不到要重新生成的回答。"));

    // Drops what followed the answer. With six messages and the answer at position 3, messages 0
    // to 3 remain. The answer keeps its id and bookmark, so finish() refreshes an existing
    // favorite instead of adding a second one.
    chat.messages.resize(position + 1);
    ConversationMessage &answer = chat.messages.last();
    answer.text.clear();
    answer.interrupted = true;
    chat.updatedAt = VeltoDate::now();
    next.conversations[index] = chat;
    begin(std::move(next), chat);
    // The dropped messages may have held the last reference to an image. This has to follow
    // begin(), which puts the shortened conversation into the state that the clean-up reads.
    collectUnusedImages();
}

void VeltoStore::editAndRetry(const QUuid &conversationID, const QUuid &messageID, const QString &text)
{
    const qsizetype index = requireConversation(conversationID);
    VeltoState next = state;
    Conversation chat = next.conversations.at(index);
    const qsizetype position = messagePosition(chat, messageID, MessageRole::user);
    if (position < 0)
        throw VeltoError(QStringLiteral("找不到要编辑的消息。"));
    ConversationMessage edited = chat.messages.at(position);
    if (text.trimmed().isEmpty() && edited.attachments.isEmpty() && edited.quote.value_or(QString()).isEmpty())
        throw VeltoError(QStringLiteral("请输入消息或添加图片。"));

    edited.text = text;
    chat.messages.resize(position);
    chat.messages.append(edited);
    // The new text titles the conversation as it stands: not trimmed, not cut into lines.
    if (position == 0 && !text.isEmpty())
        chat.title = TextRules::characterPrefix(text, titleLength);
    if (edited.bookmarked)
        record(edited, chat, next);
    const VeltoDate now = VeltoDate::now();
    chat.messages.append(answerPlaceholder(now));
    chat.updatedAt = now;
    next.conversations[index] = chat;
    begin(std::move(next), chat);
    collectUnusedImages();
}

void VeltoStore::begin(VeltoState newState, const Conversation &chat)
{
    const QUuid id = chat.id;
    if (runs.contains(id))
        throw VeltoError(QStringLiteral("请先暂停正在生成的回答。"));
    if (preview)
        throw VeltoError(QStringLiteral("预览会话仅用于展示。"));
    ModelRequest request(chat, environment);
    persist(newState);

    state = std::move(newState);
    conversationsReplaced();
    errors.remove(id);
    runs.start(id, std::move(request));
}

void VeltoStore::stop(const QUuid &conversationID) { runs.stop(conversationID); }
