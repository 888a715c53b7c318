#pragma once

#include "model/MessageAttachment.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QUuid>
#include <QWidget>

// Small pictures for tests of views and commands that take attachments, encoded or not, and
// pictures of what a view paints.
namespace TestPictures {

// `image` encoded in `format` ("PNG", "JPEG", "BMP", …).
inline QByteArray encoded(const QImage &image, const char *format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QByteArray png(const QImage &image) { return encoded(image, "PNG"); }

inline QImage filled(int w, int h, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// What `widget` and its children paint, on a transparent picture of its size.
inline QImage rendered(QWidget &widget, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image = filled(widget.width(), widget.height(), Qt::transparent, format);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

// A 6×4 picture of one colour in `format`.
inline QByteArray pictureBytes(const char *format, QColor colour = QColor(0x51, 0x3B, 0xCC))
{
    return encoded(filled(6, 4, colour), format);
}

// A disc of `ink` on a `ground` of `size`, as in a screenshot.
inline QImage disc(QColor ground, QColor ink, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(ground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(size.width() * 0.25, size.height() * 0.2, size.width() * 0.5, size.height() * 0.6));
    p.end();
    return image;
}

inline bool isPng(const QByteArray &bytes) { return bytes.startsWith("\x89PNG\r\n\x1a\n"); }

// A PNG attachment holding `data` under a fresh id.
inline MessageAttachment pngAttachment(const QByteArray &data, const QString &name)
{
    MessageAttachment a;
    a.id = QUuid::createUuid();
    a.data = data;
    a.name = name;
    a.mimeType = QStringLiteral("image/png");
    return a;
}

} // namespace TestPictures
