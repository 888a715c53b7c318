#include "chat/workspace/ComposerState.h"

#include "model/UuidText.h"
#include "store/VeltoStore.h"

using namespace Qt::StringLiterals;

QString ComposerState::identifierFor(const QUuid &conversation)
{
    return u"Velto.ChatComposer."_s + UuidText::format(conversation);
}

ComposerState ComposerState::of(const VeltoStore &store, const std::optional<QUuid> &active, const DraftState &drafts,
                                const std::optional<QString> &liveError)
{
    ComposerState state;
    const std::optional<Conversation> conversation = active ? store.conversation(*active) : std::nullopt;
    state.hint = !conversation || conversation->messages.isEmpty() ? u"/ 输入问题…"_s : u"/ 继续提问…"_s;
    if (active)
        state.identifier = identifierFor(*active);
    state.draft = drafts.shown(conversation);
    state.generating = active && store.isGenerating(*active);
    state.resumable = conversation && !conversation->messages.isEmpty() && conversation->messages.constLast().interrupted;
    if (liveError)
        state.status = *liveError;
    else if (active)
        state.status = store.errorMessage(*active).value_or(QString());
    else
        // Without a conversation the screen still says why the library is empty.
        state.status = store.storageErrorMessage().value_or(QString());
    return state;
}
