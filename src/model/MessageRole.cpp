/*
 * Maps a stored role name back to its enum value; the match is exact, so "User" gives nullopt.
 */
#include "model/MessageRole.h"

#include <QStringView>

namespace MessageRoles {

std::optional<MessageRole> fromName(QStringView name)
{
    if (name == QLatin1StringView("user"))
        return MessageRole::user;
    if (name == QLatin1StringView("assistant"))
        return MessageRole::assistant;
    return std::nullopt;
}

} // namespace MessageRoles
