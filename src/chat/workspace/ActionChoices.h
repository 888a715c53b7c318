#pragma once

#include "model/ActionDefinition.h"

#include <QList>
#include <QString>
#include <optional>

// Which actions the chooser offers and in what order.
namespace ActionChoices {

// The last built-in action first, then the other built-ins in their order, then every other
// action of `actions` (newest first as given); only enabled ones whose name or summary contains
// the query (unchanged, not trimmed; empty keeps all).
QList<ActionDefinition> candidates(const QList<ActionDefinition> &actions, const QString &query);

// The action a new conversation starts with: the last built-in one when enabled, else the first
// enabled action of `actions`; none when every action is disabled.
std::optional<ActionDefinition> preferred(const QList<ActionDefinition> &actions);

// The text shown when no action is offered.
QString emptyText(const QString &query);

} // namespace ActionChoices
