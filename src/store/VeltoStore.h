#pragma once

#include "generation/ModelStreaming.h"
#include "model/ActionDefinition.h"
#include "model/Conversation.h"
#include "model/FavoriteMessage.h"
#include "model/GenerationOptions.h"
#include "model/MessageDraft.h"
#include "model/Notifications.h"
#include "model/VeltoDate.h"
#include "store/GenerationRuns.h"
#include "store/StoreFile.h"
#include "store/StoreFiles.h"
#include "store/VeltoState.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <optional>

class OutputDelivery;

// The one state object of the process: checks and applies every change, keeps the store file
// and the attachment files under the file lock (through its StoreFile), and runs generations
// (through its GenerationRuns). Lives on the main thread.
// Changing operations throw VeltoError (or PlatformError for file-system failures) and leave
// memory, disk and signals untouched when they fail.
class VeltoStore : public QObject
{
    Q_OBJECT

public:
    // The application's store: the user's store file (GenericDataLocation/Velto/workspace.json),
    // or, in preview mode, the preview samples with no file at all.
    VeltoStore(bool preview, std::shared_ptr<ModelStreaming> service, QObject *parent = nullptr);
    // A store on the given store file; an absent location is preview mode.
    VeltoStore(std::optional<QString> storageURL, std::shared_ptr<ModelStreaming> service,
               VeltoEnvironment environment, QObject *parent = nullptr);
    // The same, looking at its store file through the given stat (tests pass in failing ones).
    VeltoStore(std::optional<QString> storageURL, std::shared_ptr<ModelStreaming> service,
               VeltoEnvironment environment, StoreFiles::Stat stat, QObject *parent = nullptr);
    ~VeltoStore() override;

    VeltoStore(const VeltoStore &) = delete;
    VeltoStore &operator=(const VeltoStore &) = delete;

    // GenericDataLocation + "/Velto/workspace.json".
    static QString defaultStoragePath();

    // Reading (never throw).
    QList<ActionDefinition> actions() const;         // newest createdAt first, stable
    QList<Conversation> conversations() const;       // newest updatedAt first, stable
    std::optional<Conversation> conversation(const QUuid &id) const;
    bool isGenerating(const QUuid &id) const;
    std::optional<QString> errorMessage(const QUuid &id) const;
    VeltoDate referenceDate() const;
    QStringList collectionTables() const;            // "默认收藏" first, then by code point

    const std::optional<QString> &storageErrorMessage() const { return file.storageErrorMessage(); }
    const std::optional<QString> &storagePath() const { return file.storagePath(); }
    bool isPreview() const { return preview; }

    // Changing.
    void upsertAction(const ActionDefinition &action);
    void deleteAction(const QUuid &actionID);
    QUuid createConversation(const QUuid &actionID);
    void setDraft(const MessageDraft &draft, const QUuid &conversationID);
    void setOptions(const GenerationOptions &options, const QUuid &conversationID);
    void setAction(const QUuid &actionID, const QUuid &forEmptyConversation);
    void toggleSaved(const QUuid &conversationID);
    void deleteConversation(const QUuid &conversationID);
    void toggleBookmark(const QUuid &conversationID, const QUuid &messageID);

    // Preview stores only: replaces the conversation titled like the given one (the reading
    // sample when none is given) in memory; returns the replaced conversation's id.
    std::optional<QUuid> loadReadingPreview(const std::optional<Conversation> &conversation = std::nullopt);

    // Answers.
    void send(const QUuid &conversationID);
    void resume(const QUuid &conversationID);
    void regenerate(const QUuid &conversationID, const QUuid &messageID);
    void editAndRetry(const QUuid &conversationID, const QUuid &messageID, const QString &text);
    void stop(const QUuid &conversationID);

    // Where finished answers are delivered; none (the default) delivers nothing.
    void setOutputDelivery(std::shared_ptr<OutputDelivery> delivery);

Q_SIGNALS:
    // Emitted synchronously from inside the operation (Notifications:: holds the raw names).
    void actionsChanged();
    void conversationsChanged();
    void generationChanged(const QUuid &id);

private:
    friend class GenerationRuns;

    using DiskVersion = StoreFile::DiskVersion;
    using Run = GenerationRuns::Run;

    void load();
    // The store file's steps, on this store's state.
    void persist(const VeltoState &newState);
    void collectUnusedImages();

    // Writes newState, then assigns it; the caller emits its signal afterwards.
    void commit(VeltoState newState);
    qsizetype conversationIndex(const QUuid &id) const; // -1 when missing; throws nothing
    // The conversation list of `state` was replaced: the index of ids is built again when needed.
    void conversationsReplaced() { conversationIndexValid = false; }
    qsizetype requireConversation(const QUuid &id) const; // throws "找不到该会话。"
    std::optional<ActionDefinition> enabledAction(const QUuid &actionID) const;

    static void record(const ConversationMessage &message, const Conversation &chat, VeltoState &in);

    // Writes newState, takes it on and starts the conversation's run.
    void begin(VeltoState newState, const Conversation &chat);

    StoreFile file;
    VeltoState state;
    const VeltoEnvironment environment;
    const bool preview;
    // Where each id first occurs in state.conversations (a lookup takes the first match).
    mutable QHash<QUuid, qsizetype> conversationPositions;
    mutable bool conversationIndexValid = false;
    QHash<QUuid, QString> errors;
    // Last: its runs end before the state and the file they use.
    GenerationRuns runs;
};
