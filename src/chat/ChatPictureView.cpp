#include "chat/ChatPictureView.h"

#include <QPainter>

#include <algorithm>

ChatPictureView::ChatPictureView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChatPictureView::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void ChatPictureView::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSizeF source = m_picture.size();
    const qreal scale = std::min(width() / source.width(), height() / source.height());
    const QSizeF shown = source * scale;
    const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_picture);
}
