/*
 * Turns a button into a bare clickable area whose action runs on the left press. Mouse presses
 * call perform() directly, while keyboard and accessibility activation reach it through clicked(),
 * so each activation runs the callback once. Focus events record whether the keyboard brought the
 * focus, and painting uses that to draw the ring.
 */
#include "actions/ActionClickable.h"

#include "ui/StyleDecorator.h"
#include "ui/VeltoUI.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>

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

void ActionClickable::paintEvent(QPaintEvent *)
{
    if (!hasFocus() || !m_keyboardFocus)
        return;
    const StyleDecorator *style = StyleDecorator::of(this);
    const qreal radius = style ? style->radius() : 8;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = VeltoUI::accent().resolve(this);
    ring.setAlphaF(0.6f);
    painter.setPen(QPen(ring, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
}

void ActionClickable::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ActionClickable::mousePressEvent(QMouseEvent *event)
{
    // Other buttons are ignored, so the press can travel on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Never marked down, so the release emits no second clicked().
    event->accept();
    perform();
}

// Qt sends a double-click in place of the second press; forwarding it makes two quick clicks run
// the action twice.
void ActionClickable::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }

bool ActionClickable::hitButton(const QPoint &pos) const { return rect().contains(pos); }
