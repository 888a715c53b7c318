/*
 * Turns an SVG into a single-colour pixmap. paint() and scaledPixmap() resolve the colour and then
 * share tinted(), which returns the last pixmap if its inputs are unchanged and otherwise calls
 * render(). Clones share the renderer but start without a stored pixmap.
 */
#include "ui/GlyphIconEngine.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>
#include <cmath>

using namespace Qt::StringLiterals;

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

QPixmap GlyphIconEngine::tinted(QSize size, qreal dpr, const QColor &color, QIcon::Mode mode)
{
    if (!m_last.isNull() && size == m_lastSize && qFuzzyCompare(dpr, m_lastDpr) && color.rgba() == m_lastRgba
        && mode == m_lastMode)
        return m_last;
    QColor effective = color;
    // Disabled keeps 40% of the colour's own alpha: 0.5 becomes 0.2.
    if (mode == QIcon::Disabled)
        effective.setAlphaF(effective.alphaF() * 0.4f);
    m_last = QPixmap::fromImage(render(*m_renderer, size, dpr, effective));
    m_lastSize = size;
    m_lastDpr = dpr;
    // Stores the colour before dimming, because the check at the top compares the caller's colour;
    // the mode is compared separately.
    m_lastRgba = color.rgba();
    m_lastMode = mode;
    return m_last;
}

void GlyphIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State)
{
    if (!m_renderer || rect.isEmpty())
        return;
    const QPaintDevice *device = painter->device();
    // Only a widget can supply an appearance; for other paint devices the colour is resolved with
    // null.
    const QWidget *widget = device && device->devType() == QInternal::Widget ? static_cast<const QWidget *>(device) : nullptr;
    const qreal dpr = device ? device->devicePixelRatioF() : 1.0;
    const QColor color = m_color.resolve(widget);
    painter->drawPixmap(rect.topLeft(), tinted(rect.size(), dpr, color, mode));
}

QPixmap GlyphIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap GlyphIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    if (!m_renderer || size.isEmpty())
        return {};
    return tinted(size, scale, m_color.resolve(nullptr), mode);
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
