#include "chat/ChatFlippedView.h"

#include <QResizeEvent>
#include <QShowEvent>

ChatFlippedView::ChatFlippedView(QWidget *parent) : PressableView(parent) {}

void ChatFlippedView::scheduleLayout()
{
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    // Queued on this object: dropped with it when the view goes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_layoutPending)
                layoutNow();
        },
        Qt::QueuedConnection);
}

void ChatFlippedView::layoutNow()
{
    m_layoutPending = false;
    layoutChildren();
}

void ChatFlippedView::releaseFixedSize(QWidget *child)
{
    // Undoes setFixedSize, so that later geometry is not clamped.
    child->setMinimumSize(0, 0);
    child->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void ChatFlippedView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutNow();
}

void ChatFlippedView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_layoutPending)
        layoutNow();
}
