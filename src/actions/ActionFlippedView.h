#pragma once

#include <QWidget>

// A plain view with its origin at the top left (as every Qt widget has); the document view of the
// scrolling forms, whose content starts at the top.
class ActionFlippedView : public QWidget
{
    Q_OBJECT

public:
    explicit ActionFlippedView(QWidget *parent = nullptr);
};
