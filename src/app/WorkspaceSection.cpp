/*
 * Maps each section to its text and back; fromRawValue() compares against rawValue(), so the texts
 * are written down once.
 */
#include "app/WorkspaceSection.h"

using namespace Qt::StringLiterals;

namespace WorkspaceSections {

QString rawValue(WorkspaceSection section)
{
    switch (section) {
    case WorkspaceSection::conversations:
        return u"会话"_s;
    case WorkspaceSection::actions:
        return u"AI 指令"_s;
    }
    // Reached just by a value outside the enumerators.
    return {};
}

std::optional<WorkspaceSection> fromRawValue(const QString &raw)
{
    // A new section must be listed here too, or its text gives none.
    for (const auto section : {WorkspaceSection::conversations, WorkspaceSection::actions}) {
        if (raw == rawValue(section))
            return section;
    }
    return std::nullopt;
}

} // namespace WorkspaceSections
