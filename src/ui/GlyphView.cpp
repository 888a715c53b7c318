/*
 * Shows an icon in a fixed-size widget and repaints when the icon is replaced.
 */
#include "ui/GlyphView.h"

#include <QPainter>

GlyphView::GlyphView(qreal side, QWidget *parent) : QWidget(parent), m_side(side)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GlyphView::setIcon(const QIcon &icon)
{
    m_icon = icon;
    update();
}

QSize GlyphView::sizeHint() const
{
    // Rounds up so that a fractional side still fits: 12.5 gives 13.
    const int side = qCeil(m_side);
    return {side, side};
}

QSize GlyphView::minimumSizeHint() const
{
    return sizeHint();
}

void GlyphView::paintEvent(QPaintEvent *)
{
    if (m_icon.isNull())
        return;
    const int side = qMin(width(), height());
    if (side <= 0)
        return;
    QPainter painter(this);
    // Centres the square: a 30 × 20 widget paints 20 × 20 at (5, 0).
    m_icon.paint(&painter, QRect((width() - side) / 2, (height() - side) / 2, side, side));
}
