#pragma once

#include <QList>
#include <QSet>
#include <QUuid>
#include <optional>

// The bookkeeping of the open action tabs: their order, the selected one and the ids of created
// actions that were never saved. Knows no editors and no store.
class ActionTabState
{
public:
    QList<QUuid> opened;            // tab order
    std::optional<QUuid> selected;  // one of `opened`, or none
    QSet<QUuid> newActions;         // created, never saved; each also in `opened`

    bool isOpen(const QUuid &id) const { return opened.contains(id); }
    bool isNew(const QUuid &id) const { return newActions.contains(id); }

    // Appends the id unless it is open already (an open tab keeps its place) and selects it.
    void open(const QUuid &id);
    // open() of a created, never saved action.
    void openNew(const QUuid &id);
    // Removes every occurrence of the id and its new mark. When it was selected, the tab now at
    // its old position is selected (its right-hand neighbour), else the last tab, else none.
    void forget(const QUuid &id);
    // Puts the ids of `order` that are open first, in that order, followed by the other open
    // tabs in their previous order.
    void reorder(const QList<QUuid> &order);
    // Selects the id when it is open, else the first tab, else none.
    void selectOrFirst(const std::optional<QUuid> &id);
};
