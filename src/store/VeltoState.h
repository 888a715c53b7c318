#pragma once

#include "model/ActionDefinition.h"
#include "model/Conversation.h"
#include "model/FavoriteMessage.h"

#include <QJsonObject>
#include <QList>

struct AssetContext;

// The persisted root record: the content of the store file.
struct VeltoState
{
    static constexpr int currentVersion = 1;

    int version = currentVersion;
    QList<ActionDefinition> actions = ActionDefinition::builtIns();
    QList<Conversation> conversations;
    QList<FavoriteMessage> favorites;

    // Reads the store file's root object. "version" is checked before any record is decoded, so
    // a file of another version is refused with VeltoError "此数据由较新的 Velto 创建。" whatever
    // its records look like.
    static VeltoState fromJson(const QJsonObject &json, const AssetContext *assets);
};
