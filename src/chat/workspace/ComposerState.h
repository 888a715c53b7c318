#pragma once

#include "chat/workspace/DraftState.h"
#include "model/MessageDraft.h"

#include <QString>
#include <QUuid>
#include <optional>

class ChatComposer;
class VeltoLabel;
class VeltoStore;

// What the composer and the status line show for the active conversation.
struct ComposerState
{
    QString hint;       // "/ 输入问题…" or "/ 继续提问…"
    QString identifier; // "Velto.ChatComposer." + the upper-case id, empty without a conversation
    MessageDraft draft;
    bool generating = false;
    bool resumable = false;
    QString status;     // the status line's text (and tooltip)

    static ComposerState of(const VeltoStore &store, const std::optional<QUuid> &active, const DraftState &drafts,
                            const std::optional<QString> &liveError);
    // The editor's identifier of a conversation.
    static QString identifierFor(const QUuid &conversation);
    // Whether the composer and the status line show this state already.
    bool isShownBy(const ChatComposer &composer, const VeltoLabel &status) const;
    void applyTo(ChatComposer &composer, VeltoLabel &status) const;
    // The status line's text and tooltip (shown as it stands, also when it looks like markup).
    static void showStatus(VeltoLabel &status, const QString &text);
};
