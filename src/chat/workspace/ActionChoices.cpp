#include "chat/workspace/ActionChoices.h"

#include "chat/workspace/ChatSearch.h"

#include <QSet>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace ActionChoices {

QList<ActionDefinition> candidates(const QList<ActionDefinition> &actions, const QString &query)
{
    const QList<ActionDefinition> &builtIns = ActionDefinition::builtIns();
    QList<QUuid> order;
    if (!builtIns.isEmpty()) {
        // With built-ins A, B, C the order becomes C, A, B. A built-in id absent from `actions` is
        // simply passed over below.
        order.append(builtIns.constLast().id);
        for (qsizetype i = 0; i + 1 < builtIns.size(); ++i)
            order.append(builtIns.at(i).id);
    }
    QList<ActionDefinition> ordered;
    for (const QUuid &id : std::as_const(order)) {
        for (const ActionDefinition &action : actions) {
            if (action.id == id) {
                ordered.append(action);
                break;
            }
        }
    }
    const QSet<QUuid> fixed(order.cbegin(), order.cend());
    for (const ActionDefinition &action : actions) {
        if (!fixed.contains(action.id))
            ordered.append(action);
    }

    // Folded once for all comparisons. Emptiness is tested on the raw query, so a query of spaces
    // still has to match.
    const QString folded = ChatSearch::fold(query);
    QList<ActionDefinition> kept;
    for (const ActionDefinition &action : std::as_const(ordered)) {
        if (!action.enabled)
            continue;
        if (query.isEmpty() || ChatSearch::containsFolded(action.name, folded)
            || ChatSearch::containsFolded(action.summary, folded))
            kept.append(action);
    }
    return kept;
}

QString emptyText(const QString &query) { return query.isEmpty() ? u"暂无启用的 AI 指令"_s : u"未找到匹配的指令"_s; }

} // namespace ActionChoices

std::optional<ActionDefinition> ActionChoices::preferred(const QList<ActionDefinition> &actions)
{
    const QList<ActionDefinition> &builtIns = ActionDefinition::builtIns();
    std::optional<ActionDefinition> first;
    for (const ActionDefinition &action : actions) {
        if (!action.enabled)
            continue;
        if (!builtIns.isEmpty() && action.id == builtIns.constLast().id)
            return action;
        if (!first)
            first = action;
    }
    return first;
}
