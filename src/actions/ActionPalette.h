#pragma once

#include "ui/VeltoUI.h"

#include <QList>
#include <QPalette>
#include <utility>

class QWidget;

// Palette roles of the action controls set from kit colours, resolved against the widget's
// appearance now and again whenever that may have changed (an appearance change, the widget being
// shown or moved to another parent).
namespace ActionPalette {

using Roles = QList<std::pair<QPalette::ColorRole, VeltoUI::Color>>;

void follow(QWidget *widget, const Roles &roles);

// The roles of a text control: text and placeholder in ink and muted, transparent base.
Roles textRoles();
// The roles of a pop-up list or menu: surface fill, ink text, tint selection.
Roles menuRoles();

} // namespace ActionPalette
