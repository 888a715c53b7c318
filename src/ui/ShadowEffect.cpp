#include "ui/ShadowEffect.h"

#include <QPaintDevice>
#include <QPainter>

ShadowEffect::ShadowEffect(QObject *parent) : QGraphicsDropShadowEffect(parent)
{
}

void ShadowEffect::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(m_cornerRadius, radius))
        return;
    m_cornerRadius = radius;
    update();
}

ShadowPainter ShadowEffect::painter() const
{
    return ShadowPainter(m_cornerRadius, blurRadius(), offset());
}

QRectF ShadowEffect::boundingRectFor(const QRectF &rect) const
{
    const int r = painter().reach();
    return rect.adjusted(-r, -r, r, r);
}

void ShadowEffect::draw(QPainter *target)
{
    const QRectF frame = sourceBoundingRect(Qt::LogicalCoordinates);
    if (!frame.isEmpty() && color().alpha() > 0) {
        // Keep the painter (and its shared mask) while the shape stays the same.
        const std::tuple shape(m_cornerRadius, blurRadius(), offset());
        if (shape != m_shape) {
            m_painter = painter();
            m_shape = shape;
        }
        const int r = m_painter.reach();
        target->save();
        target->translate(frame.topLeft() - QPointF(r, r));
        m_painter.paint(*target, frame.size().toSize() + QSize(2 * r, 2 * r), target->device()->devicePixelRatioF(), color());
        target->restore();
    }
    drawSource(target);
}
