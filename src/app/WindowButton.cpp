#include "app/WindowButton.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

WindowButton::WindowButton(Kind kind, QWidget *parent) : QAbstractButton(parent), m_kind(kind)
{
    setFocusPolicy(Qt::TabFocus);
    switch (kind) {
    case Close:
        setAccessibleName(u"关闭"_s);
        break;
    case Minimize:
        setAccessibleName(u"最小化"_s);
        break;
    case Zoom:
        setAccessibleName(u"缩放"_s);
        break;
    }
    connect(this, &QAbstractButton::clicked, this, &WindowButton::perform);
}

void WindowButton::toggleZoom(QWidget *window)
{
    if (!window)
        return;
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

void WindowButton::perform()
{
    // window() is the button itself when it has no parent, so target is not null.
    QWidget *target = window();
    switch (m_kind) {
    case Close:
        target->close();
        break;
    case Minimize:
        target->showMinimized();
        break;
    case Zoom:
        toggleZoom(target);
        break;
    }
}

QRectF WindowButton::ringRect() const
{
    return QRectF(geometry()).adjusted(-2.5, -2.5, 2.5, 2.5);
}

void WindowButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    if (QWidget *parent = parentWidget())
        parent->update(ringRect().toAlignedRect().adjusted(-1, -1, 1, 1));
}

void WindowButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    if (QWidget *parent = parentWidget())
        parent->update(ringRect().toAlignedRect().adjusted(-1, -1, 1, 1));
}

void WindowButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void WindowButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void WindowButton::paintEvent(QPaintEvent *)
{
    // Both tables are indexed by m_kind and must keep the order of the enum: Close 0, Minimize 1,
    // Zoom 2.
    static const QColor fills[] = {QColor(0xFF5F57), QColor(0xFEBC2E), QColor(0x28C840)};
    static const QColor rims[] = {QColor(0xE14640), QColor(0xDFA023), QColor(0x1AAB29)};

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side leaves room for the rim: a 13 pixel button gets a circle 12
    // wide.
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = fills[m_kind];
    if (isDown())
        fill = fill.darker(115);
    painter.setPen(QPen(rims[m_kind], 0.5));
    painter.setBrush(fill);
    painter.drawEllipse(circle);

    if (!m_hovered)
        return;
    // The glyph: a cross, a bar or a plus, in a dark shade of the fill.
    const qreal side = circle.width();
    const QPointF c = circle.center();
    // For a 12 wide circle arm is 2.64 and the stroke 12 / 11 = 1.09; for a 9 wide one the stroke
    // would be 0.82 and is held at 1.
    const qreal arm = side * 0.22;
    painter.setPen(QPen(QColor(0, 0, 0, 150), std::max(1.0, side / 11.0), Qt::SolidLine, Qt::RoundCap));
    switch (m_kind) {
    case Close:
        painter.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
        painter.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
        break;
    case Minimize:
        painter.drawLine(c + QPointF(-arm * 1.3, 0), c + QPointF(arm * 1.3, 0));
        break;
    case Zoom:
        painter.drawLine(c + QPointF(-arm * 1.3, 0), c + QPointF(arm * 1.3, 0));
        painter.drawLine(c + QPointF(0, -arm * 1.3), c + QPointF(0, arm * 1.3));
        break;
    }
}
