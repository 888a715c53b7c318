#include "actions/ActionFlippedView.h"

ActionFlippedView::ActionFlippedView(QWidget *parent) : PressableView(parent) {}
