#pragma once

#include <QString>
#include <optional>

// The two sections of the main window.
enum class WorkspaceSection { conversations, actions };

namespace WorkspaceSections {

// "会话" or "AI 指令".
QString rawValue(WorkspaceSection section);

// The section whose raw value is exactly the text, or none.
std::optional<WorkspaceSection> fromRawValue(const QString &raw);

} // namespace WorkspaceSections
