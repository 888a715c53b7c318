#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>

class QPainter;

// Paints a soft drop shadow: a rounded shape, blurred and offset, in a given colour. The shadow of
// a shape of size s fills an area of s grown by reach() on every side, the shape centred in it.
// The blurred shape is made once per shape and pixel ratio, small, and shared by every painter
// and every size: its corners are painted as they are and its middle row and column stretched.
class ShadowPainter
{
public:
    ShadowPainter(qreal radius, qreal blur, QPointF offset);

    // How far the shadow reaches beyond the shape's frame on each side.
    int reach() const;

    // Paints the shadow filling (0, 0, area) in logical pixels at the given device pixel ratio.
    void paint(QPainter &painter, QSize area, qreal dpr, const QColor &color);

private:
    const QImage &mask(QSize area, qreal dpr);
    // The blurred shape, unshared, for a shadow of this logical size.
    QImage blurredShape(QSize logical, qreal dpr) const;

    qreal m_radius;
    qreal m_blur;
    QPointF m_offset;
    QImage m_mask;   // the blurred shape's alpha, the corners and one middle row and column
    QString m_maskKey;
    QImage m_tinted; // the mask in the colour last painted
    QColor m_tintedColor;
    qint64 m_tintedKey = 0;
};
