/*
 * Passes its parent on to QWidget and adds no behaviour.
 */
#include "actions/ActionFlippedView.h"

ActionFlippedView::ActionFlippedView(QWidget *parent) : QWidget(parent) {}
