#include "ui/GlyphIconEngine.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The tinted pictures made of one glyph document, owned by the document.
class TintedPictures : public QObject
{
public:
    static QImage picture(QSvgRenderer &renderer, QSize size, qreal dpr, const QColor &color)
    {
        TintedPictures *kept = nullptr;
        for (QObject *child : renderer.children()) {
            if ((kept = dynamic_cast<TintedPictures *>(child)))
                break;
        }
        if (!kept)
            kept = new TintedPictures(&renderer);
        QList<Entry> &made = kept->m_made;
        const quint64 rgba = color.rgba64();
        for (qsizetype i = made.size() - 1; i >= 0; --i) {
            const Entry &entry = made.at(i);
            if (entry.size == size && qFuzzyCompare(entry.dpr, dpr) && entry.rgba == rgba)
                return entry.image;
        }
        if (made.size() >= perDocument)
            made.removeFirst();
        made.append({size, dpr, rgba, GlyphIconEngine::render(renderer, size, dpr, color)});
        return made.constLast().image;
    }

private:
    explicit TintedPictures(QSvgRenderer *renderer) : QObject(renderer) {}

    struct Entry
    {
        QSize size;
        qreal dpr;
        quint64 rgba;
        QImage image;
    };

    // A glyph is drawn at a few sizes, in a few colours per appearance; the oldest goes beyond that.
    static constexpr qsizetype perDocument = 16;

    QList<Entry> m_made;
};

} // namespace

GlyphIconEngine::GlyphIconEngine(std::shared_ptr<QSvgRenderer> renderer, QSize size, const VeltoUI::Color &color)
    : m_renderer(std::move(renderer)), m_size(size), m_color(color)
{
}

QImage GlyphIconEngine::render(QSvgRenderer &renderer, QSize size, qreal dpr, const QColor &color)
{
    // Rounds up so that a fractional scale cuts nothing off: 15 at 1.5 is 22.5, hence 23 device
    // pixels. The minimum of 1 keeps the image valid for an empty size.
    const QSize device(qMax(1, qCeil(size.width() * dpr)), qMax(1, qCeil(size.height() * dpr)));
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is changed and returned.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(device)));
        // SourceIn keeps the alpha already drawn and replaces its colour, so the SVG's own colours
        // do not show.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

QImage GlyphIconEngine::tinted(QSize size, qreal dpr, const QColor &color, QIcon::Mode mode) const
{
    QColor effective = color;
    if (mode == QIcon::Disabled)
        effective.setAlphaF(effective.alphaF() * 0.4f);
    return TintedPictures::picture(*m_renderer, size, dpr, effective);
}

void GlyphIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State)
{
    if (!m_renderer || rect.isEmpty())
        return;
    const QPaintDevice *device = painter->device();
    const QWidget *widget = device && device->devType() == QInternal::Widget ? static_cast<const QWidget *>(device) : nullptr;
    const qreal dpr = device ? device->devicePixelRatioF() : 1.0;
    const QColor color = m_color.resolve(widget);
    painter->drawImage(rect.topLeft(), tinted(rect.size(), dpr, color, mode));
}

QPixmap GlyphIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap GlyphIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    if (!m_renderer || size.isEmpty())
        return {};
    // QIcon::pixmap() asks for the device size (the logical size times `scale`).
    const QSize logical = scale > 1 ? QSize(qMax(1, qRound(size.width() / scale)), qMax(1, qRound(size.height() / scale)))
                                    : size;
    return QPixmap::fromImage(tinted(logical, scale, m_color.resolve(nullptr), mode));
}

QSize GlyphIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    return size;
}

QIconEngine *GlyphIconEngine::clone() const
{
    return new GlyphIconEngine(m_renderer, m_size, m_color);
}

QString GlyphIconEngine::key() const
{
    return u"VeltoGlyph"_s;
}

bool GlyphIconEngine::isNull()
{
    return !m_renderer;
}
