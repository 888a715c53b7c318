#pragma once

#include <QLatin1StringView>
#include <QStringView>
#include <optional>

// Author of a message, written as "user" or "assistant".
enum class MessageRole { user, assistant };

namespace MessageRoles {

constexpr QLatin1StringView name(MessageRole role)
{
    return role == MessageRole::user ? QLatin1StringView("user") : QLatin1StringView("assistant");
}

// Absent for any other text.
std::optional<MessageRole> fromName(QStringView name);

} // namespace MessageRoles
