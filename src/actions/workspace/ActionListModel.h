#pragma once

#include "model/ActionDefinition.h"

#include <QList>
#include <QString>

// What the action list shows: which actions pass the search and the enabled-only filter, and the
// copy a duplicate stores.
namespace ActionListModel {

// Whether a name matches the search: always for a search of only white space, else when the
// name contains the trimmed search, folded as every search of the app is (SearchFolding).
bool matches(const QString &name, const QString &search);

// The actions that pass the filter, in their given order (the store's: newest first). Only names
// are searched, never summaries.
QList<ActionDefinition> visible(const QList<ActionDefinition> &actions, const QString &search, bool onlyEnabled);

// A copy of `action` under a new id, created now, never built in, named with " 副本" appended;
// every other field, `enabled` included, is copied.
ActionDefinition duplicate(const ActionDefinition &action);

} // namespace ActionListModel
