#include "gallery/NativeGallery.h"

#include "gallery/GalleryError.h"
#include "model/PlatformError.h"
#include "ui/ResourceBundle.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace NativeGallery {

QCoro::Task<void> render(QString, MainWindow &, VeltoStore &)
{
    throw PlatformError(u"界面图库尚未实现，没有生成任何截图。"_s);
    co_return;
}

QByteArray reversedBrandPicture(const QByteArray &svg)
{
    // In this order, so the second pass never meets what the first one wrote.
    QByteArray text = svg;
    text.replace("#513BCC", "#E2F49C");
    text.replace("#F8F6EF", "#513BCC");
    return text;
}

MessageAttachment brandAttachment(bool dark)
{
    const QString path = ResourceBundle::file(u"brand-photo"_s, u"svg"_s);
    if (path.isEmpty())
        throw GalleryError(u"缺少品牌图。"_s);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(file.errorString());
    QByteArray svg = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PlatformError(file.errorString());
    if (dark)
        svg = reversedBrandPicture(svg);

    QSvgRenderer renderer(svg);
    const QSize size = renderer.defaultSize();
    if (!renderer.isValid() || size.isEmpty())
        throw GalleryError(u"品牌图不可读。"_s);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        throw GalleryError(u"无法生成示例附图。"_s);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || png.isEmpty())
        throw GalleryError(u"无法生成示例附图。"_s);

    MessageAttachment attachment;
    attachment.id = QUuid::createUuid();
    attachment.data = png;
    attachment.name = dark ? u"Velto 反白标识"_s : u"Velto 标准标识"_s;
    attachment.mimeType = u"image/png"_s;
    return attachment;
}

} // namespace NativeGallery
