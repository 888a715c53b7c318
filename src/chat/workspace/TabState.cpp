/*
 * Holds the tab order and the selection together as tabs open, close or vanish from the store.
 * When the shown tab goes, close() picks a neighbour and prune() the last tab; with none left, the
 * selection empties and newTab is set.
 */
#include "chat/workspace/TabState.h"

bool TabState::open(const QUuid &id, const Exists &exists)
{
    if (!exists(id))
        return false;
    if (!tabs.contains(id))
        tabs.append(id);
    active = id;
    return true;
}

void TabState::setOpen(const QList<QUuid> &ids, const std::optional<QUuid> &selected, const Exists &exists)
{
    QList<QUuid> kept;
    for (const QUuid &id : ids) {
        if (!kept.contains(id) && exists(id))
            kept.append(id);
    }
    tabs = kept;
    if (selected && tabs.contains(*selected))
        active = *selected;
    else if (!tabs.isEmpty())
        active = tabs.constFirst();
    else
        active.reset();
    newTab = !active.has_value();
}

void TabState::showNew() { active.reset(); }

TabState::Closed TabState::close(const std::optional<QUuid> &id)
{
    Closed result;
    qsizetype position = tabs.size();
    if (id) {
        const qsizetype found = tabs.indexOf(*id);
        if (found >= 0)
            position = found;
    }
    bool wasActive = false;
    if (!id) {
        newTab = false;
        result.newTabClosed = true;
        wasActive = !active.has_value();
    } else {
        tabs.removeAll(*id);
        wasActive = active == *id;
    }
    if (!wasActive)
        return result;

    // The position dates from before the removal: closing B in [A, B, C] gives 1, now C, while
    // closing C gives min(2, 1), so B. The new tab counts as past the end and yields the last tab.
    if (tabs.isEmpty())
        active.reset();
    else
        active = tabs.at(std::min(position, tabs.size() - 1));
    if (!active)
        newTab = true;
    result.switched = true;
    return result;
}

bool TabState::prune(const Exists &exists)
{
    tabs.removeIf([&](const QUuid &id) { return !exists(id); });
    // False says only that the selection stayed; tabs may still have been dropped.
    if (!active || exists(*active))
        return false;
    if (tabs.isEmpty())
        active.reset();
    else
        active = tabs.constLast();
    if (!active)
        newTab = true;
    return true;
}
