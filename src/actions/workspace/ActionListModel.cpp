/*
 * Filters actions by name and enabled state, and builds duplicates on top of the copy made for
 * imports.
 */
#include "actions/workspace/ActionListModel.h"

#include "model/ActionFile.h"

using namespace Qt::StringLiterals;

namespace ActionListModel {

namespace {

// Expects a needle already trimmed and case-folded, so visible() prepares it once for the whole
// list: " AB " becomes "ab" and finds "Cab".
bool containsFolded(const QString &name, const QString &foldedNeedle)
{
    return foldedNeedle.isEmpty() || name.toCaseFolded().contains(foldedNeedle);
}

} // namespace

bool matches(const QString &name, const QString &search)
{
    return containsFolded(name, search.trimmed().toCaseFolded());
}

QList<ActionDefinition> visible(const QList<ActionDefinition> &actions, const QString &search, bool onlyEnabled)
{
    const QString needle = search.trimmed().toCaseFolded();
    QList<ActionDefinition> kept;
    kept.reserve(actions.size());
    for (const ActionDefinition &action : actions) {
        if (onlyEnabled && !action.enabled)
            continue;
        if (!containsFolded(action.name, needle))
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
