#include "actions/ActionClickable.h"

#include <QMouseEvent>

ActionClickable::ActionClickable(std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), click(std::move(action))
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    // The keyboard and the accessibility press come through clicked(); the mouse acts on press.
    connect(this, &QAbstractButton::clicked, this, &ActionClickable::perform);
}

void ActionClickable::perform()
{
    if (click)
        click();
}

void ActionClickable::paintEvent(QPaintEvent *) {}

void ActionClickable::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Never marked down, so the release emits no second clicked().
    event->accept();
    perform();
}

void ActionClickable::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }

bool ActionClickable::hitButton(const QPoint &pos) const { return rect().contains(pos); }
