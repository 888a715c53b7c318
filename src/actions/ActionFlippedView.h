#pragma once

#include "ui/PressableView.h"

// A plain view with its origin at the top left (as every Qt widget has); the document view of the
// scrolling forms, whose content starts at the top. Being the kit's view, a scroll (which moves it)
// makes the rows inside that track hover check the pointer again.
class ActionFlippedView : public PressableView
{
    Q_OBJECT

public:
    explicit ActionFlippedView(QWidget *parent = nullptr);
};
