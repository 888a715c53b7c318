/*
 * Draws a check box as a sliding switch and passes clicks on to a callback. QCheckBox keeps the
 * state and the keyboard handling; the code here replaces its painting, its hit area and its focus
 * indication. trackRect() and knobRect() hold the geometry that paintEvent() uses. An appearance
 * change only needs a repaint, because colours are resolved while painting.
 */
#include "actions/ActionSwitch.h"

#include "ui/Appearance.h"
#include "ui/VeltoUI.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

ActionSwitch::ActionSwitch(bool on, const QString &title, std::function<void(bool)> changeHandler, QWidget *parent)
    : QCheckBox(parent), change(std::move(changeHandler))
{
    setText(QString());
    setChecked(on);
    setAccessibleName(title);
    setFixedSize(trackWidth, trackHeight);
    // Reached with Tab only; a click toggles the switch without moving the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    connect(this, &QAbstractButton::clicked, this, &ActionSwitch::reportToggle);
    connect(Appearance::instance(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

QRectF ActionSwitch::trackRect(const QRectF &bounds)
{
    const QPointF centre = bounds.center();
    return {centre.x() - trackWidth / 2.0, centre.y() - trackHeight / 2.0, qreal(trackWidth), qreal(trackHeight)};
}

// Keeps 2 points between knob and track. For a track from 0 to 28 the knob spans 14 to 26 when on
// and 2 to 14 when off.
QRectF ActionSwitch::knobRect(const QRectF &bounds, bool on)
{
    const QRectF track = trackRect(bounds);
    const qreal x = on ? track.right() - 14 : track.left() + 2;
    return {x, track.top() + 2, qreal(knobSide), qreal(knobSide)};
}

void ActionSwitch::reportToggle(bool on)
{
    update();
    if (change)
        change(on);
}

// The whole widget reacts, as the stock hit area follows the style's check box and not the switch
// drawn here.
bool ActionSwitch::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}

void ActionSwitch::focusInEvent(QFocusEvent *event)
{
    // Focus gained in another way, such as by window activation, clears the flag, so no ring is
    // drawn.
    m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QCheckBox::focusInEvent(event);
}

void ActionSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QRectF bounds(rect());
    const bool on = isChecked();
    const QRectF track = trackRect(bounds);
    QPainterPath path;
    path.addRoundedRect(track, 8, 8);
    painter.fillPath(path, (on ? VeltoUI::accent() : VeltoUI::line()).resolve(this));
    painter.setPen(Qt::NoPen);
    painter.setBrush(VeltoUI::surface().resolve(this));
    painter.drawEllipse(knobRect(bounds, on));
    if (hasFocus() && m_keyboardFocus) {
        // A ring inside the track for keyboard focus (the switch has no room outside it).
        QColor ring = VeltoUI::ink().resolve(this);
        ring.setAlphaF(0.55f);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        // Half the 1.5 pen lies outside the path, so an inset of 0.75 puts the ring's outer edge
        // on the track's edge; the radius shrinks alike, from 8 to 7.25.
        painter.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), 7.25, 7.25);
    }
}
