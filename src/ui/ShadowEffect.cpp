#include "ui/ShadowEffect.h"

#include <QPaintDevice>
#include <QPixmap>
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
    // Drawn in device coordinates, as the base effect draws, the source from its own pixmap.
    QPoint at;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &at, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    const QTransform transform = target->worldTransform();
    target->setWorldTransform(QTransform());
    const QRect frame = sourceBoundingRect(Qt::DeviceCoordinates).toAlignedRect();
    if (!frame.isEmpty() && color().alpha() > 0) {
        // Keep the painter (and its shared mask) while the shape stays the same.
        const std::tuple shape(m_cornerRadius, blurRadius(), offset());
        if (shape != m_shape) {
            m_painter = painter();
            m_shape = shape;
        }
        const int r = m_painter.reach();
        target->translate(frame.topLeft() - QPoint(r, r));
        m_painter.paint(*target, frame.size() + QSize(2 * r, 2 * r), target->device()->devicePixelRatioF(), color());
        target->setWorldTransform(QTransform());
    }
    target->drawPixmap(at, source);
    target->setWorldTransform(transform);
}
