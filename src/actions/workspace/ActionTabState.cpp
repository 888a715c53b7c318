/*
 * Keeps the tab order, the selection and the never-saved marks in step, so that a selection made
 * here is always an open id. Lookups are linear scans of the tab list.
 */
#include "actions/workspace/ActionTabState.h"

void ActionTabState::open(const QUuid &id)
{
    if (!opened.contains(id))
        opened.append(id);
    selected = id;
}

void ActionTabState::openNew(const QUuid &id)
{
    newActions.insert(id);
    open(id);
}

void ActionTabState::forget(const QUuid &id)
{
    // With tabs A, B, C and B selected, forgetting B gives position 1 and selects C; forgetting a
    // selected C gives min(2, 1) = 1, so B.
    const qsizetype position = qMax<qsizetype>(opened.indexOf(id), 0);
    opened.removeAll(id);
    newActions.remove(id);
    if (selected != id)
        return;
    if (opened.isEmpty())
        selected.reset();
    else
        selected = opened.at(qMin(position, opened.size() - 1));
}

void ActionTabState::reorder(const QList<QUuid> &order)
{
    QList<QUuid> next;
    next.reserve(opened.size());
    for (const QUuid &id : order) {
        if (opened.contains(id) && !next.contains(id))
            next.append(id);
    }
    for (const QUuid &id : std::as_const(opened)) {
        if (!next.contains(id))
            next.append(id);
    }
    opened = std::move(next);
}

void ActionTabState::selectOrFirst(const std::optional<QUuid> &id)
{
    if (id && opened.contains(*id))
        selected = id;
    else if (!opened.isEmpty())
        selected = opened.first();
    else
        selected.reset();
}
