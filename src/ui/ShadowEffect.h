#pragma once

#include "ui/ShadowPainter.h"

#include <QGraphicsDropShadowEffect>

#include <tuple>

// A drop shadow effect whose shadow is the view's rounded frame, blurred by the kit's shadow
// painter, rather than a blur of the view's painted pixels. Blur radius, offset and colour are the
// base effect's; the frame's corner radius is the view's style radius.
class ShadowEffect : public QGraphicsDropShadowEffect
{
    Q_OBJECT

public:
    explicit ShadowEffect(QObject *parent = nullptr);

    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return m_cornerRadius; }

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    ShadowPainter painter() const;

    qreal m_cornerRadius = 0;
    ShadowPainter m_painter{0, 0, {}};
    std::tuple<qreal, qreal, QPointF> m_shape{-1, 0, {}}; // what m_painter was made for
};
