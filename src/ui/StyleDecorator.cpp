#include "ui/StyleDecorator.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <QWidget>

StyleDecorator::StyleDecorator(QWidget *view, const VeltoUI::Color &fill, qreal radius,
                               const std::optional<VeltoUI::Color> &border)
    : QObject(view), m_fill(fill), m_radius(radius), m_border(border)
{
    if (m_radius <= 0 && m_fill.light.alpha() == 255 && m_fill.dark.alpha() == 255
        && !view->testAttribute(Qt::WA_OpaquePaintEvent)) {
        view->setAttribute(Qt::WA_OpaquePaintEvent);
        m_madeOpaque = true;
    }
    view->installEventFilter(this);
    connect(Appearance::instance(), &Appearance::changed, view, qOverload<>(&QWidget::update));
    view->update();
}

StyleDecorator *StyleDecorator::of(const QWidget *view)
{
    // Looking at direct children only keeps a nested widget's decorator from being taken for this
    // one's.
    return view ? view->findChild<StyleDecorator *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool StyleDecorator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched == parent())
        paint(static_cast<QWidget *>(watched), static_cast<QPaintEvent *>(event)->rect());
    return QObject::eventFilter(watched, event);
}

void StyleDecorator::paint(QWidget *view, const QRect &dirty) const
{
    const QColor fill = m_fill.resolve(view);
    const QRect whole = view->rect();
    // The border runs along every edge and the rounded corners fill the corner squares: a repaint
    // clear of both (a line of text streaming in, a hovered child) takes a plain fill of its own
    // rectangle.
    const int edge = m_border ? 1 : 0;
    const int corner = std::max(int(std::ceil(m_radius)), edge);
    const bool inside = whole.adjusted(corner, edge, -corner, -edge).contains(dirty)
                        || whole.adjusted(edge, corner, -edge, -corner).contains(dirty);
    if (inside) {
        if (fill.alpha() > 0)
            QPainter(view).fillRect(dirty, fill);
        return;
    }
    QPainter painter(view);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(whole);
    if (fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(bounds, m_radius, m_radius);
        painter.fillPath(path, fill);
    }
    if (m_border) {
        // A hairline: one device pixel, drawn just inside the edge.
        const qreal dpr = view->devicePixelRatioF();
        const qreal inset = 0.5 / dpr;
        QPen pen(m_border->resolve(view), 0);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF line = bounds.adjusted(inset, inset, -inset, -inset);
        const qreal r = qMax<qreal>(0, m_radius - inset);
        painter.drawRoundedRect(line, r, r);
    }
}
