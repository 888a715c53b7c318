#include "actions/workspace/ActionListModel.h"

#include "model/ActionFile.h"
#include "model/SearchFolding.h"

using namespace Qt::StringLiterals;

namespace ActionListModel {

bool matches(const QString &name, const QString &search)
{
    return SearchFolding::contains(name, search.trimmed());
}

QList<ActionDefinition> visible(const QList<ActionDefinition> &actions, const QString &search, bool onlyEnabled)
{
    const QString needle = SearchFolding::fold(search.trimmed());
    QList<ActionDefinition> kept;
    kept.reserve(actions.size());
    for (const ActionDefinition &action : actions) {
        if (onlyEnabled && !action.enabled)
            continue;
        if (!SearchFolding::containsFolded(action.name, needle))
            continue;
        kept.append(action);
    }
    return kept;
}

ActionDefinition duplicate(const ActionDefinition &action)
{
    // importedCopy() does the copying; the name is then set from the original, so duplicating a
    // duplicate appends the suffix again.
    ActionDefinition copy = ActionFile::importedCopy(action);
    copy.name = action.name + u" 副本"_s;
    return copy;
}

} // namespace ActionListModel
