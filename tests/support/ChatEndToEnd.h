#pragma once

#include "chat/ChatChoiceRow.h"
#include "chat/workspace/ActionChooser.h"
#include "chat/workspace/ChatWorkspace.h"
#include "model/ActionDefinition.h"
#include "support/ServerEvents.h"
#include "ui/VeltoLabel.h"

#include <QByteArray>
#include <QString>

// Pieces of the end-to-end tests of the conversations screen.
namespace ChatEndToEnd {

// One chat-completions stream event carrying `piece` as the delta's content.
inline QByteArray sseEvent(const QString &piece)
{
    return ServerEvents::chatPiece(piece);
}

// An action named `name` on the local provider.
inline ActionDefinition localAction(const QString &name)
{
    ActionDefinition action;
    action.name = name;
    action.provider = QStringLiteral("本地兼容服务");
    action.model = QStringLiteral("local-model");
    return action;
}

// The chooser's row showing `name`, or null.
inline ChatChoiceRow *choiceRow(ChatWorkspace &chat, const QString &name)
{
    ChatChoiceRow *row = nullptr;
    for (ChatChoiceRow *candidate : chat.chooser()->choiceRows()) {
        if (candidate->nameLabel()->text() == name)
            row = candidate;
    }
    return row;
}

} // namespace ChatEndToEnd
