/*
 * Paints a gradient from a fully transparent to the full form of one colour. The setters store a
 * value and schedule a repaint; paintEvent resolves the colour and builds the gradient anew each
 * time.
 */
#include "chat/ChatFade.h"

#include <QLinearGradient>
#include <QPainter>

ChatFade::ChatFade(QWidget *parent) : QWidget(parent), m_color(VeltoUI::surface())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void ChatFade::setColor(const VeltoUI::Color &color)
{
    m_color = color;
    update();
}

void ChatFade::setVertical(bool vertical)
{
    m_vertical = vertical;
    update();
}

void ChatFade::setReversed(bool reversed)
{
    m_reversed = reversed;
    update();
}

void ChatFade::paintEvent(QPaintEvent *)
{
    if (width() <= 0 || height() <= 0)
        return;
    const QColor solid = m_color.resolve(this);
    if (!solid.isValid())
        return;
    QColor clear = solid;
    // Both ends share the same RGB, so only the opacity changes along the gradient.
    clear.setAlpha(0);

    // From the transparent end to the solid end.
    QPointF from(0, 0);
    // Vertical wins over reversed: with both set, the solid end stays at the bottom.
    QPointF to(width(), 0);
    if (m_vertical)
        to = QPointF(0, height());
    else if (m_reversed)
        std::swap(from, to);
    QLinearGradient gradient(from, to);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(1, solid);

    QPainter painter(this);
    painter.fillRect(rect(), gradient);
}
