#include "actions/ActionNoninteractive.h"

#include <QChildEvent>

ActionNoninteractive::ActionNoninteractive(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void ActionNoninteractive::childEvent(QChildEvent *event)
{
    // Hit testing skips the whole subtree already; marking every child also keeps presses away
    // from a child that is asked directly (QWidget::childAt on the child, a mouse grab).
    if (event->added() && event->child()->isWidgetType())
        static_cast<QWidget *>(event->child())->setAttribute(Qt::WA_TransparentForMouseEvents);
    QWidget::childEvent(event);
}
