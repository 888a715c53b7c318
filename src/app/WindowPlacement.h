#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QStringList>

class QScreen;

// Where the main window goes: the built-in display, the window centred on its visible area.
namespace WindowPlacement {

// The window frame for a window of `window` size on a screen whose visible area is `visible`:
// each side is the smaller of the window's and the visible area's, but never below `minimum`;
// the frame is centred on the visible area. Where the minimum makes it larger than the visible
// area, that axis starts at the visible area's edge so the window's top-left stays reachable.
QRect frame(QSize window, QRect visible, QSize minimum);

// Index of the first screen name of a built-in panel (eDP, LVDS or DSI), or -1.
qsizetype builtInIndex(const QStringList &screenNames);

// The built-in screen among the application's screens, else the primary screen (may be null).
QScreen *builtInScreen();

} // namespace WindowPlacement
