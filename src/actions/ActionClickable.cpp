#include "actions/ActionClickable.h"

#include "ui/StyleDecorator.h"
#include "ui/VeltoUI.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

namespace {

bool isClickKey(const QKeyEvent *event) { return event->key() == Qt::Key_Space || event->key() == Qt::Key_Select; }

} // namespace

ActionClickable::ActionClickable(std::function<void()> click, QWidget *parent) : PressableView(parent)
{
    setPressAction(std::move(click));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    setCursor(Qt::ArrowCursor);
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
    PressableView::focusInEvent(event);
}

void ActionClickable::focusOutEvent(QFocusEvent *event)
{
    m_keyDown = false;
    PressableView::focusOutEvent(event);
}

// Like a push button: Space clicks when it comes up again.
void ActionClickable::keyPressEvent(QKeyEvent *event)
{
    if (!isClickKey(event)) {
        PressableView::keyPressEvent(event);
        return;
    }
    if (!event->isAutoRepeat())
        m_keyDown = true;
    event->accept();
}

void ActionClickable::keyReleaseEvent(QKeyEvent *event)
{
    if (!isClickKey(event)) {
        PressableView::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (event->isAutoRepeat() || !m_keyDown)
        return;
    m_keyDown = false;
    pressed();
}
