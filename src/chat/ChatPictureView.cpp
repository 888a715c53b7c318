#include "chat/ChatPictureView.h"

#include <QPainter>

#include <algorithm>

ChatPictureView::ChatPictureView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChatPictureView::setPicture(const QImage &picture, QSize natural)
{
    m_picture = picture;
    m_natural = natural;
    m_scaled = QPixmap();
    update();
}

QSize ChatPictureView::pictureSize() const
{
    if (m_picture.isNull())
        return {};
    return m_natural.isValid() ? m_natural : m_picture.size();
}

void ChatPictureView::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSizeF source = m_picture.size();
    const qreal scale = std::min(width() / source.width(), height() / source.height());
    const QSizeF shown = source * scale;
    const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (shown * dpr).toSize();
    if (pixels.isEmpty())
        return;
    // Sizes are compared in device pixels: an area of 100 by 50 at ratio 2 needs a 200 by 100
    // pixmap.
    if (m_scaled.size() != pixels) {
        m_scaled = QPixmap::fromImage(m_picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(dpr);
    }
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), m_scaled);
}
