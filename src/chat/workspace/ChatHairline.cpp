/*
 * Draws a rectangle at fractional coordinates inside a widget that can have only whole-pixel
 * geometry, and lets mouse events through to what lies beneath.
 */
#include "chat/workspace/ChatHairline.h"

#include "ui/VeltoUI.h"

#include <QPainter>

ChatHairline::ChatHairline(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ChatHairline::setLine(const QRectF &line)
{
    m_line = line;
    setGeometry(line.toAlignedRect());
    update();
}

void ChatHairline::paintEvent(QPaintEvent *)
{
    if (m_line.width() <= 0 || m_line.height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A line at y 47.5 of height 0.5 gets a widget at y 47 of height 1 and is painted at 0.5
    // within it.
    painter.fillRect(m_line.translated(-QPointF(geometry().topLeft())), VeltoUI::line().resolve(this));
}
