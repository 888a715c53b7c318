#pragma once

#include "model/Conversation.h"
#include "model/GenerationOptions.h"
#include "model/MessageDraft.h"

#include <QString>
#include <QUuid>
#include <optional>

class VeltoStore;

// What the composer holds beside the store's drafts: the content typed while no conversation
// exists, and the text of a conversation that the store does not have yet: typed and waiting
// for its write, or kept after a failed one. That text stays on the screen (and wins over the
// store's older draft) until a write succeeds or another conversation is shown.
class DraftState
{
public:
    MessageDraft pendingDraft;
    std::optional<GenerationOptions> pendingOptions;

    // The draft the composer shows for the active conversation (absent: the pending draft).
    MessageDraft shown(const std::optional<Conversation> &active) const;

    // Stores a composer edit: into the pending draft without a conversation, else through the
    // store. Returns the error text of a failed write, whose text is then kept as unsaved.
    std::optional<QString> save(VeltoStore &store, const std::optional<QUuid> &active, const MessageDraft &draft);

    // Keeps an edit of a conversation for a later write(); shown meanwhile.
    void hold(const QUuid &conversation, const MessageDraft &draft);
    // Writes the text the store does not have yet, if any (a conversation that is gone takes
    // nothing). Returns the error text of a failed write; the text then stays for the next one.
    std::optional<QString> write(VeltoStore &store);

    void writeFailed(const QUuid &conversation, const MessageDraft &draft);
    void writeSucceeded(const QUuid &conversation);
    // A conversation (or none) is shown: an unsaved text of another one is given up.
    void showing(const std::optional<QUuid> &active);
    // Back to an empty pending draft and no pending options.
    void resetPending();

    bool hasUnsaved(const QUuid &conversation) const { return m_unsaved && m_unsaved->conversation == conversation; }
    bool hasUnsaved() const { return m_unsaved.has_value(); }

private:
    struct Unsaved
    {
        QUuid conversation;
        MessageDraft draft;
    };
    std::optional<Unsaved> m_unsaved;
};
