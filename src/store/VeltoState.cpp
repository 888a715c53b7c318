/*
 * Decodes the store's root JSON object into a VeltoState, passing the asset context on to each
 * record list.
 */
#include "store/VeltoState.h"

#include "model/VeltoError.h"
#include "model/JsonRead.h"

#include <cmath>

VeltoState VeltoState::fromJson(const QJsonObject &json, const AssetContext *assets)
{
    const double version = JsonRead::number(json, QLatin1StringView("version"));
    // A fraction such as 1.5 is reported as a wrong type, not as another version.
    if (version != std::trunc(version))
        JsonRead::fail(QStringLiteral("version"), QStringLiteral("类型应为整数。"));
    // Compares for inequality, so 0 is refused as well as 2.
    if (version != currentVersion)
        throw VeltoError(QStringLiteral("此数据由较新的 Velto 创建。"));

    VeltoState state;
    state.actions = JsonRead::list<ActionDefinition>(json, QLatin1StringView("actions"), assets);
    state.conversations = JsonRead::list<Conversation>(json, QLatin1StringView("conversations"), assets);
    state.favorites = JsonRead::list<FavoriteMessage>(json, QLatin1StringView("favorites"), assets);
    return state;
}
