#pragma once

class PressableView;

// Keeps the hover of the views that track the pointer true to where the pointer is. Qt tells a
// widget that the pointer came or went only when the pointer moves (and when the widget shows or
// hides): a view shown before it was placed, moved by a layout, or scrolled under a pointer that
// stays still would keep a hover it no longer has, or miss one it has. Whenever a pressable view
// shows, hides, moves, resizes, is entered or left, or its window's activation changes, one check
// runs on the next event loop turn, after that turn's layouts: it finds the widget under the
// pointer once and tells every tracking view whether it is under it.
namespace HoverTracker {

void add(PressableView *view);
void remove(PressableView *view);
// Asks for a check on the next event loop turn; several requests make one check.
void schedule();

} // namespace HoverTracker
