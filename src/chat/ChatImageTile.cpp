#include "chat/ChatImageTile.h"

#include "chat/ChatImageCache.h"
#include "ui/PlainText.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoUI.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {
constexpr qreal radius = 9;
}

ChatImageTile::ChatImageTile(const MessageAttachment &attachment, std::function<void()> open,
                             std::function<void()> remove, QWidget *parent)
    : ChatFlippedView(parent)
{
    setPressAction(std::move(open));
    // A thumbnail: enough pixels for the largest tile, however large the photo.
    m_image = ChatImageCache::image(attachment, ChatImageCache::thumbnailPixels, Qt::KeepAspectRatioByExpanding);
    m_backdrop = backdropOf(m_image);
    VeltoUI::style(this, VeltoUI::paper(), radius, VeltoUI::line());

    if (remove) {
        m_removeControl = VeltoUI::button(QString(), u"xmark"_s, std::move(remove));
        m_removeControl->setParent(this);
        m_removeControl->setIcon(VeltoUI::icon(u"xmark"_s, 9, VeltoUI::muted()));
        m_removeControl->setIconSize(QSize(9, 9));
        VeltoUI::style(m_removeControl, VeltoUI::surface(), 8);
        m_removeControl->setToolTip(u"移除图片"_s);
        m_removeControl->setAccessibleName(u"移除图片"_s);
    }
    setToolTip(PlainText::toolTip(attachment.name));
    setAccessibleName(u"预览 "_s + attachment.name);
    setCursor(Qt::PointingHandCursor);
}

std::optional<QColor> ChatImageTile::backdropOf(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    // Square pictures need no backdrop: the centred crop already shows them whole.
    if (image.isNull() || w < 2 || h < 2 || w == h)
        return std::nullopt;
    const QRgb corner = image.pixel(0, 0);
    if (image.pixel(w - 1, 0) != corner || image.pixel(0, h - 1) != corner || image.pixel(w - 1, h - 1) != corner)
        return std::nullopt;
    return QColor::fromRgba(corner);
}

void ChatImageTile::layoutChildren()
{
    if (m_removeControl)
        m_removeControl->setGeometry(integral(width() - 20, 3, 17, 17));
}

// Returns a reference to the stored pixmap, which stays null for a picture that did not decode or
// a tile without area.
const QPixmap &ChatImageTile::rendered()
{
    const qreal dpr = devicePixelRatioF();
    // The work is done in device pixels to stay sharp: a 68 by 68 tile at ratio 2 gets a 136 by
    // 136 pixmap.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (!m_rendered.isNull() && m_rendered.size() == pixels)
        return m_rendered;
    m_rendered = QPixmap();
    if (m_image.isNull() || m_image.width() <= 0 || m_image.height() <= 0 || pixels.isEmpty())
        return m_rendered;

    QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(QPointF(0, 0), QSizeF(pixels));
    if (m_backdrop) {
        painter.fillRect(bounds, *m_backdrop);
        // The smaller ratio keeps the whole picture inside: 400 by 200 in 136 by 136 scales by
        // 0.34 to 136 by 68, leaving 34 pixels of backdrop above and below. A very thin picture
        // keeps at least one pixel.
        const qreal scale = std::min(bounds.width() / m_image.width(), bounds.height() / m_image.height());
        const QSize fitted = (QSizeF(m_image.size()) * scale).toSize().expandedTo(QSize(1, 1));
        const QImage scaled = m_image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QPointF origin = bounds.center() - QPointF(scaled.width() / 2.0, scaled.height() / 2.0);
        painter.drawImage(origin, scaled);
    } else {
        // A 300 by 200 picture gives the square of side 200 that starts at x 50. It is then
        // stretched to the tile's pixels, so its proportions rely on a square tile.
        const int side = std::min(m_image.width(), m_image.height());
        const QRect square((m_image.width() - side) / 2, (m_image.height() - side) / 2, side, side);
        const QImage crop = m_image.copy(square).scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(QPointF(0, 0), crop);
    }
    painter.end();

    // Cut to the tile's rounded shape, antialiased.
    QImage shaped(pixels, QImage::Format_ARGB32_Premultiplied);
    shaped.fill(Qt::transparent);
    QPainter cut(&shaped);
    cut.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius * dpr, radius * dpr);
    // The canvas serves as a brush, so its pixels stay in place while the path's edge is blended.
    cut.fillPath(shape, QBrush(canvas));
    cut.end();
    canvas = std::move(shaped);
    m_rendered = QPixmap::fromImage(std::move(canvas));
    // Set last, so that drawPixmap() shows the device pixels at the tile's logical size.
    m_rendered.setDevicePixelRatio(dpr);
    return m_rendered;
}

void ChatImageTile::paintEvent(QPaintEvent *)
{
    const QPixmap &picture = rendered();
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(QPointF(0, 0), picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());

    // The hairline border stays above the picture.
    const qreal inset = 0.5 / devicePixelRatioF();
    QPen pen(VeltoUI::line().resolve(this), 0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
}
