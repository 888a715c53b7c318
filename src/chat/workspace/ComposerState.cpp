#include "chat/workspace/ComposerState.h"

#include "chat/ChatComposer.h"
#include "chat/ChatEditor.h"
#include "model/UuidText.h"
#include "store/VeltoStore.h"
#include "ui/VeltoLabel.h"

#include <QTextDocument>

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

bool ComposerState::isShownBy(const ChatComposer &composer, const VeltoLabel &status) const
{
    return composer.hint()->text() == hint && composer.editor()->objectName() == identifier
           && composer.generating() == generating && composer.resumable() == resumable && status.text() == this->status
           && composer.draft() == draft;
}

void ComposerState::applyTo(ChatComposer &composer, VeltoLabel &status) const
{
    composer.hint()->setText(hint);
    composer.editor()->setObjectName(identifier);
    composer.apply(draft, generating, resumable);
    showStatus(status, this->status);
}

void ComposerState::showStatus(VeltoLabel &status, const QString &text)
{
    status.setText(text);
    status.setToolTip(Qt::mightBeRichText(text) ? u"<p style='white-space:pre-wrap'>"_s + text.toHtmlEscaped() + u"</p>"_s
                                                : text);
}
