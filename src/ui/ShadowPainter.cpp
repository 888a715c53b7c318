#include "ui/ShadowPainter.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One pass of a box blur of the given radius along the rows of an 8-bit alpha image; outside the
// image the alpha is 0.
void blurRows(QImage &image, int radius)
{
    const int w = image.width();
    const int h = image.height();
    const int window = 2 * radius + 1;
    std::vector<uchar> source(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        uchar *row = image.scanLine(y);
        std::copy(row, row + w, source.begin());
        int sum = 0;
        for (int i = 0; i <= radius && i < w; ++i)
            sum += source[size_t(i)];
        for (int i = 0; i < w; ++i) {
            row[i] = uchar((sum + window / 2) / window);
            const int enter = i + radius + 1;
            const int leave = i - radius;
            if (enter < w)
                sum += source[size_t(enter)];
            if (leave >= 0)
                sum -= source[size_t(leave)];
        }
    }
}

// The same along the columns, walking the rows in order with one running sum per column.
void blurColumns(QImage &image, int radius)
{
    const int w = image.width();
    const int h = image.height();
    const int window = 2 * radius + 1;
    const qsizetype stride = image.bytesPerLine();
    std::vector<uchar> source(static_cast<size_t>(stride) * size_t(h));
    const uchar *bits = image.constBits();
    std::copy(bits, bits + source.size(), source.begin());
    auto sourceRow = [&](int y) { return source.data() + qsizetype(y) * stride; };
    std::vector<int> sums(static_cast<size_t>(w), 0);
    for (int y = 0; y <= radius && y < h; ++y) {
        const uchar *row = sourceRow(y);
        for (int x = 0; x < w; ++x)
            sums[size_t(x)] += row[x];
    }
    for (int y = 0; y < h; ++y) {
        uchar *out = image.scanLine(y);
        for (int x = 0; x < w; ++x)
            out[x] = uchar((sums[size_t(x)] + window / 2) / window);
        const int enter = y + radius + 1;
        const int leave = y - radius;
        if (enter < h) {
            const uchar *row = sourceRow(enter);
            for (int x = 0; x < w; ++x)
                sums[size_t(x)] += row[x];
        }
        if (leave >= 0) {
            const uchar *row = sourceRow(leave);
            for (int x = 0; x < w; ++x)
                sums[size_t(x)] -= row[x];
        }
    }
}

} // namespace

ShadowPainter::ShadowPainter(qreal radius, qreal blur, QPointF offset) : m_radius(radius), m_blur(blur), m_offset(offset)
{
}

int ShadowPainter::reach() const
{
    // A Gaussian of sigma blur / 2 fades out within three sigmas.
    return qCeil(1.5 * m_blur + std::max(qAbs(m_offset.x()), qAbs(m_offset.y()))) + 1;
}

QImage ShadowPainter::blurredShape(QSize logical, qreal dpr) const
{
    const QSize pixels = (QSizeF(logical) * dpr).toSize();
    QImage shape(pixels, QImage::Format_Alpha8);
    shape.fill(0);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(dpr, dpr);
        const int r = reach();
        QPainterPath path;
        const QRectF body(QPointF(r, r) + m_offset, QSizeF(logical.width() - 2 * r, logical.height() - 2 * r));
        path.addRoundedRect(body, m_radius, m_radius);
        painter.fillPath(path, Qt::black);
    }
    // Three box passes approximate a Gaussian of sigma blur / 2: sigma² = 3 (w² − 1) / 12.
    const qreal sigma = m_blur / 2 * dpr;
    const int boxRadius = qMax(0, qRound((qSqrt(4 * sigma * sigma + 1) - 1) / 2));
    if (boxRadius > 0) {
        for (int pass = 0; pass < 3; ++pass) {
            blurRows(shape, boxRadius);
            blurColumns(shape, boxRadius);
        }
    }
    shape.setDevicePixelRatio(dpr);
    return shape;
}

const QImage &ShadowPainter::mask(QSize area, qreal dpr)
{
    // Away from the corners, by more than the blur reaches, every row (and column) of the shadow is
    // the same: the shadow of a small shape with the same corners, its middle row and column
    // stretched, is the shadow of the large one. That small shadow serves every size and every
    // shadow alike. (At a fractional pixel ratio the far edges would fall on other pixel phases:
    // the whole is made.)
    QSize compact = area;
    if (qFuzzyCompare(dpr, std::round(dpr))) {
        const qreal sigma = m_blur / 2 * dpr;
        const int support = 3 * qCeil(sigma) + 2;
        const int corner = qCeil(reach() + qAbs(m_offset.x()) + qAbs(m_offset.y()) + m_radius + support / dpr) + 2;
        compact = QSize(std::min(area.width(), 2 * corner + 1), std::min(area.height(), 2 * corner + 1));
    }
    const QString key = QStringLiteral("%1x%2@%3 %4 %5 %6,%7")
                            .arg(compact.width())
                            .arg(compact.height())
                            .arg(dpr)
                            .arg(m_radius)
                            .arg(m_blur)
                            .arg(m_offset.x())
                            .arg(m_offset.y());
    if (key == m_maskKey)
        return m_mask;
    static QHash<QString, QImage> shadows;
    auto found = shadows.constFind(key);
    if (found == shadows.constEnd()) {
        if (shadows.size() >= 32)
            shadows.clear();
        found = shadows.insert(key, blurredShape(compact, dpr));
    }
    m_mask = *found;
    m_maskKey = key;
    return m_mask;
}

void ShadowPainter::paint(QPainter &painter, QSize area, qreal dpr, const QColor &color)
{
    if (area.isEmpty())
        return;
    const QImage &alpha = mask(area, dpr);
    if (m_tinted.size() != alpha.size() || m_tintedColor != color || m_tintedKey != alpha.cacheKey()) {
        QImage tinted(alpha.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.setDevicePixelRatio(alpha.devicePixelRatio());
        tinted.fill(color);
        QPainter composer(&tinted);
        composer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        composer.drawImage(QPointF(0, 0), alpha);
        composer.end();
        m_tinted = tinted;
        m_tintedColor = color;
        m_tintedKey = alpha.cacheKey();
    }
    // Corners as they are, the middle row and column stretched, in device pixels.
    const QSize pixels = (QSizeF(area) * dpr).toSize();
    struct Span
    {
        int to, length, from, fromLength;
    };
    auto spans = [](int whole, int small) {
        if (whole <= small)
            return QList<Span>{{0, whole, 0, whole}};
        const int first = small / 2;
        const int last = small - first - 1;
        return QList<Span>{{0, first, 0, first}, {first, whole - first - last, first, 1}, {whole - last, last, small - last, last}};
    };
    for (const Span &column : spans(pixels.width(), m_tinted.width())) {
        for (const Span &row : spans(pixels.height(), m_tinted.height())) {
            if (column.length <= 0 || row.length <= 0)
                continue;
            const QRectF target(column.to / dpr, row.to / dpr, column.length / dpr, row.length / dpr);
            painter.drawImage(target, m_tinted, QRectF(column.from, row.from, column.fromLength, row.fromLength));
        }
    }
}
