#include "chat/workspace/DraftState.h"

#include "model/ErrorText.h"
#include "store/VeltoStore.h"

std::optional<QString> DraftState::save(VeltoStore &store, const std::optional<QUuid> &active,
                                        const MessageDraft &draft)
{
    if (!active) {
        pendingDraft = draft;
        return std::nullopt;
    }
    try {
        store.setDraft(draft, *active);
    } catch (const std::exception &error) {
        // Only one text is kept, so a failure in a second conversation replaces the first one's.
        writeFailed(*active, draft);
        return ErrorText::describe(error);
    }
    writeSucceeded(*active);
    return std::nullopt;
}

void DraftState::hold(const QUuid &conversation, const MessageDraft &draft)
{
    m_unsaved = Unsaved{conversation, draft};
}

std::optional<QString> DraftState::write(VeltoStore &store)
{
    if (!m_unsaved)
        return std::nullopt;
    const Unsaved unsaved = *m_unsaved;
    if (!store.conversation(unsaved.conversation)) {
        m_unsaved.reset();
        return std::nullopt;
    }
    return save(store, unsaved.conversation, unsaved.draft);
}

MessageDraft DraftState::shown(const std::optional<Conversation> &active) const
{
    if (!active)
        return pendingDraft;
    if (m_unsaved && m_unsaved->conversation == active->id)
        return m_unsaved->draft;
    return active->draft;
}

void DraftState::writeFailed(const QUuid &conversation, const MessageDraft &draft)
{
    m_unsaved = Unsaved{conversation, draft};
}

void DraftState::writeSucceeded(const QUuid &conversation)
{
    if (hasUnsaved(conversation))
        m_unsaved.reset();
}

void DraftState::showing(const std::optional<QUuid> &active)
{
    // An absent id also compares unequal, so showing no conversation gives up the text too.
    if (m_unsaved && m_unsaved->conversation != active)
        m_unsaved.reset();
}

void DraftState::resetPending()
{
    pendingDraft = MessageDraft();
    pendingOptions.reset();
}
