#pragma once

#include "ui/Appearance.h"

#include <QPalette>

class QWidget;

// The kit's colours and fonts for Qt's own widgets: windows and dialogs, menus and tooltips take
// palettes made of the kit's colours for their appearance, and the kit's body font is the
// application font. Main thread only.
namespace ApplicationTheme {

// Windows and dialogs: paper behind, ink text, surface fields, accent selection.
QPalette palette(Appearance::Mode mode);
// Menus and tooltips: a surface panel with ink text; the current item in tint.
QPalette menuPalette(Appearance::Mode mode);

// The palette for a widget of Qt's own (a menu, a tooltip, another window) in its appearance.
QPalette paletteFor(const QWidget *widget);

// Makes the kit's body font the application font, gives menus, tooltips and dialogs their
// palettes, and keeps them right on every appearance change. Needs the QApplication; later calls
// do nothing more.
void install();

} // namespace ApplicationTheme
