#pragma once

#include <QLatin1StringView>

// Raw names of the store's change notifications (emitted as the store's Qt signals).
namespace Notifications {

inline constexpr QLatin1StringView veltoActionsChanged{"Velto.actionsChanged"};
inline constexpr QLatin1StringView veltoConversationsChanged{"Velto.conversationsChanged"};
inline constexpr QLatin1StringView veltoGenerationChanged{"Velto.generationChanged"};
// User-info key of "Velto.generationChanged": the conversation's UUID.
inline constexpr QLatin1StringView idKey{"id"};

} // namespace Notifications
