/*
 * Draws a soft shadow in a sibling widget kept just under its target. An event filter on the
 * target calls follow(), which matches parent, frame, stacking and visibility. Painting works in
 * two cached steps: mask() blurs a rounded rectangle as pure alpha, and paintEvent() tints it with
 * the colour resolved for the target. A changed pixel size or ratio rebuilds the mask; a changed
 * colour or mask rebuilds the tint.
 */
#include "chat/ChatShadow.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace {

// One pass of a box blur of the given radius along rows (or columns) of an 8-bit alpha image.
void boxBlur(QImage &image, int radius, bool horizontal)
{
    if (radius <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int window = 2 * radius + 1;
    // Results overwrite the image while the sliding sum still needs the old values, so each line
    // is copied first.
    std::vector<uchar> source(static_cast<size_t>(length));
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> uchar & {
            return horizontal ? image.scanLine(line)[i] : image.scanLine(i)[line];
        };
        for (int i = 0; i < length; ++i)
            source[size_t(i)] = at(i);
        // Outside the image the alpha is 0.
        int sum = 0;
        for (int i = 0; i <= radius && i < length; ++i)
            sum += source[size_t(i)];
        for (int i = 0; i < length; ++i) {
            // Adding half the window rounds to nearest. The divisor is the full window even at the
            // edges: with radius 1, the values 0, 255, 0 become 85, 85, 85.
            at(i) = uchar((sum + window / 2) / window);
            const int enter = i + radius + 1;
            const int leave = i - radius;
            if (enter < length)
                sum += source[size_t(enter)];
            if (leave >= 0)
                sum -= source[size_t(leave)];
        }
    }
}

} // namespace

ChatShadow *ChatShadow::attach(QWidget *target, const VeltoUI::Color &color, qreal radius, qreal blur, QPointF offset)
{
    if (!target)
        return nullptr;
    return new ChatShadow(target, color, radius, blur, offset);
}

ChatShadow::ChatShadow(QWidget *target, const VeltoUI::Color &color, qreal radius, qreal blur, QPointF offset)
    : QWidget(target->parentWidget()), m_target(target), m_color(color), m_radius(radius), m_blur(blur),
      m_offset(offset)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    // As a sibling, the shadow is not deleted along with the target by Qt's ownership, so it
    // removes itself.
    connect(target, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
    connect(Appearance::instance(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    follow();
}

ChatShadow::~ChatShadow()
{
    if (m_target)
        m_target->removeEventFilter(this);
}

// The larger offset counts on all four sides, so the frame grows evenly: blur 20 with offset (0,
// 4) gives 30 + 4 + 1 = 35.
int ChatShadow::reach() const
{
    // A Gaussian of sigma blur / 2 fades out within three sigmas.
    return qCeil(1.5 * m_blur + std::max(qAbs(m_offset.x()), qAbs(m_offset.y()))) + 1;
}

bool ChatShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatShadow::follow()
{
    QWidget *target = m_target;
    if (!target)
        return;
    QWidget *host = target->parentWidget();
    if (parentWidget() != host) {
        // Never a window of its own: without a host the shadow stays hidden.
        setParent(host);
    }
    if (!host) {
        hide();
        return;
    }
    const int r = reach();
    const QRect frame = target->geometry().adjusted(-r, -r, r, r);
    if (geometry() != frame)
        setGeometry(frame);
    // Stacking works only among siblings, so this has to follow the change of parent above.
    stackUnder(target);
    // Undoes the hiding that setParent() causes. isHidden() is the target's own flag, so a target
    // in a host not yet shown does not count as hidden.
    setVisible(!target->isHidden());
}

const QImage &ChatShadow::mask()
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (m_mask.size() == pixels && qFuzzyCompare(m_mask.devicePixelRatio(), dpr))
        return m_mask;
    QImage shape(pixels, QImage::Format_Alpha8);
    shape.fill(0);
    {
        // The inner scope ends the painter before the blur writes to the image's scan lines.
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(dpr, dpr);
        const int r = reach();
        QPainterPath path;
        // Takes off the margin that follow() added, which leaves the target's own size, moved by
        // the offset.
        const QRectF body(QPointF(r, r) + m_offset, QSizeF(width() - 2 * r, height() - 2 * r));
        path.addRoundedRect(body, m_radius, m_radius);
        painter.fillPath(path, Qt::black);
    }
    // Three box passes approximate a Gaussian of sigma blur / 2: sigma² = 3 (w² − 1) / 12.
    const qreal sigma = m_blur / 2 * dpr;
    // The formula solved for w = 2r + 1: blur 16 at ratio 1 gives sigma 8 and a radius of about
    // 7.52, rounded to 8.
    const int boxRadius = qMax(0, qRound((qSqrt(4 * sigma * sigma + 1) - 1) / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(shape, boxRadius, true);
        boxBlur(shape, boxRadius, false);
    }
    shape.setDevicePixelRatio(dpr);
    m_mask = shape;
    return m_mask;
}

void ChatShadow::paintEvent(QPaintEvent *)
{
    if (!m_target || width() <= 0 || height() <= 0)
        return;
    const QImage &alpha = mask();
    const QColor color = m_color.resolve(m_target.data());
    // The cache key also catches a mask rebuilt at the same size.
    if (m_tinted.size() != alpha.size() || m_tintedColor != color || m_tintedKey != alpha.cacheKey()) {
        QImage tinted(alpha.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.setDevicePixelRatio(alpha.devicePixelRatio());
        tinted.fill(color);
        QPainter composer(&tinted);
        // Keeps the fill in proportion to the mask: a colour of alpha 0.4 under a mask value of
        // one half ends at 0.2.
        composer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        composer.drawImage(QPointF(0, 0), alpha);
        composer.end();
        m_tinted = tinted;
        m_tintedColor = color;
        m_tintedKey = alpha.cacheKey();
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_tinted);
}
